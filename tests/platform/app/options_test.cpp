#include <gtest/gtest.h>

#include <vector>

#include "platform/app/options.h"
#include "platform/services/analytics_http.h"

using namespace convoy::app;

namespace {
ParseResult parse(std::vector<std::string_view> args) {
    return parseArguments(std::span<const std::string_view>(args));
}
}  // namespace

TEST(CommandLine, DefaultsWithoutArguments) {
    ParseResult r = parse({});
    // Fatal, because the next line reads through the optional; the error is printed as the reason.
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_EQ(o.scene, "Menu Scene");
    EXPECT_EQ(o.seed, 1u);
    EXPECT_DOUBLE_EQ(o.frameDt, 1.0 / 60.0);
    EXPECT_FALSE(o.headless);
    // Optional, so "not given" differs from a given zero, which the joined form --seconds=0
    // further down produces.
    EXPECT_FALSE(o.seconds);
    EXPECT_FALSE(o.untilLevelEnd);
    EXPECT_EQ(o.grace, 0.0);
    EXPECT_TRUE(o.dataDir.empty());
    EXPECT_TRUE(o.assets.empty());
    EXPECT_FALSE(o.help || o.checkScenes || o.autoplay || o.keys || o.stats);
}

TEST(CommandLine, EveryOptionIsRead) {
    ParseResult r = parse(
        {"--headless", "--scene", "Level 1",    "--data-dir", "/tmp/d",     "--assets", "/tmp/a",
         "--seed",     "42",      "--frame-dt", "0.02",       "--seconds",  "3.5",      "--until-level-end",
         "--grace",    "2",       "--input",    "in.jsonl",   "--autoplay", "--keys",   "--trace",
         "t.jsonl",    "--dump",  "d.json",     "--stats"});
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Level 1");
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.assets, "/tmp/a");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_DOUBLE_EQ(o.frameDt, 0.02);
    ASSERT_TRUE(o.seconds);
    EXPECT_DOUBLE_EQ(*o.seconds, 3.5);
    EXPECT_TRUE(o.untilLevelEnd);
    EXPECT_DOUBLE_EQ(o.grace, 2.0);
    EXPECT_EQ(o.input, "in.jsonl");
    EXPECT_TRUE(o.autoplay);
    EXPECT_TRUE(o.keys);
    EXPECT_EQ(o.trace, "t.jsonl");
    EXPECT_EQ(o.dump, "d.json");
    EXPECT_TRUE(o.stats);
}

// In the joined form the value is the rest of the same argument, so "Level 2" keeps its space.
TEST(CommandLine, ValuesMayBeJoinedWithEquals) {
    ParseResult r = parse({"--scene=Level 2", "--seed=7", "--seconds=0", "--screenshot=shot.png"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->scene, "Level 2");
    EXPECT_EQ(r.options->seed, 7u);
    // Zero is a valid length and is stored as a value, not treated as absent.
    EXPECT_EQ(*r.options->seconds, 0.0);
    EXPECT_EQ(r.options->screenshot, "shot.png");
}

TEST(CommandLine, SecondsTakeZeroToADay) {
    for (const char* s : {"0", "600", "86400"}) {
        ParseResult r = parse({"--seconds", s});
        ASSERT_TRUE(r.options) << s << ": " << r.error;
        EXPECT_EQ(*r.options->seconds, std::stod(s));
    }
}

TEST(CommandLine, AnalyticsUrlIsKeptAsGiven) {
    EXPECT_EQ(parse({}).options->analyticsUrl, "");
    // A constant of the build, so one and the same test covers both kinds: with a client the URL
    // is kept, without one it is refused.
    if (!convoy::analytics::kHttpSinkAvailable) {
        // The browser build has no HTTP client: a good URL is refused with one line.
        ParseResult r = parse({"--analytics-url", "http://127.0.0.1:9000/collect"});
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, convoy::analytics::kNoHttpSinkHere);
        return;
    }
    EXPECT_EQ(parse({"--analytics-url", "http://127.0.0.1:9000/collect"}).options->analyticsUrl,
              "http://127.0.0.1:9000/collect");
    // The value holds an equals sign of its own, in "k=1". Only the first one in the argument
    // separates name from value.
    EXPECT_EQ(parse({"--analytics-url=https://collector.example/v1?k=1"}).options->analyticsUrl,
              "https://collector.example/v1?k=1");
}

TEST(CommandLine, HelpAndCheckScenesAreFlags) {
    EXPECT_TRUE(parse({"--help"}).options->help);
    EXPECT_TRUE(parse({"-h"}).options->help);
    EXPECT_TRUE(parse({"--check-scenes", "--assets", "x"}).options->checkScenes);
}

// Both ends belong to the range. The error table below tries the values just outside, 0.00009 and
// 1.5.
TEST(CommandLine, FrameLengthsAtTheEdgesOfTheRangeAreAccepted) {
    EXPECT_DOUBLE_EQ(parse({"--frame-dt", "0.0001"}).options->frameDt, 0.0001);
    EXPECT_DOUBLE_EQ(parse({"--frame-dt", "1"}).options->frameDt, 1.0);
}

TEST(CommandLine, WindowSizeIsWidthByHeightInPixels) {
    const Options plain = *parse({}).options;
    EXPECT_EQ(plain.windowWidth, 540);
    EXPECT_EQ(plain.windowHeight, 960);
    const Options phone = *parse({"--window-size", "360x800"}).options;
    EXPECT_EQ(phone.windowWidth, 360);
    EXPECT_EQ(phone.windowHeight, 800);
    const Options edges = *parse({"--window-size=64x8192"}).options;
    EXPECT_EQ(edges.windowWidth, 64);
    EXPECT_EQ(edges.windowHeight, 8192);
}

TEST(CommandLine, AReplayTakesItsOutputsAndAWindow) {
    const Options o =
        *parse({"--replay", "r.jsonl", "--window", "--trace", "t", "--dump", "d", "--record", "again"}).options;
    EXPECT_EQ(o.replay, "r.jsonl");
    EXPECT_TRUE(o.window);
    EXPECT_EQ(o.trace, "t");
    EXPECT_EQ(o.dump, "d");
    EXPECT_EQ(o.record, "again");
    EXPECT_EQ(parse({"--headless", "--record", "run.jsonl"}).options->record, "run.jsonl");
}

// The upper value is 2 to the power of 64 minus 1, the largest that fits. It would not survive a
// detour through a double, which has only 53 bits of precision.
TEST(CommandLine, SeedTakesTheWholeUnsignedRange) {
    EXPECT_EQ(parse({"--seed", "0"}).options->seed, 0u);
    EXPECT_EQ(parse({"--seed", "18446744073709551615"}).options->seed, 18446744073709551615ull);
}

struct BadArguments {
    // Views, not copies: the text must outlive the table, which the string literals used there do.
    std::vector<std::string_view> args;
    std::string message;
};

class CommandLineErrors : public testing::TestWithParam<BadArguments> {};

TEST_P(CommandLineErrors, GiveOneClearLine) {
    const BadArguments& c = GetParam();
    ParseResult r = parse(c.args);
    // A failure leaves no options at all, so a caller cannot go on with half-read ones.
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.error, c.message);
    // Matters most for the seed "1\n2", whose newline must come back as a backslash and an "n" for
    // the message to stay on one line.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        BadArguments{{"--bogus"}, "unknown option --bogus (see --help)"},
        BadArguments{{"Level 1"}, "unexpected argument \"Level 1\" (see --help)"},
        BadArguments{{"--scene"}, "--scene needs a value"},
        BadArguments{{"--scene", "--headless"}, "--scene needs a value"},
        BadArguments{{"--scene="}, "--scene needs a scene name"},
        BadArguments{{"--seed", "x"}, "--seed expects a whole number from 0 to 18446744073709551615, got \"x\""},
        BadArguments{{"--seed", "-1"}, "--seed expects a whole number from 0 to 18446744073709551615, got \"-1\""},
        BadArguments{{"--seed", "1.5"}, "--seed expects a whole number from 0 to 18446744073709551615, got \"1.5\""},
        BadArguments{{"--seed", "99999999999999999999"},
                     "--seed expects a whole number from 0 to 18446744073709551615, got \"99999999999999999999\""},
        BadArguments{{"--seconds", "-1"}, "--seconds must be zero or more, got -1"},
        BadArguments{{"--seconds", "ten"}, "--seconds expects a number of seconds, got \"ten\""},
        BadArguments{{"--seconds", "inf"}, "--seconds expects a number of seconds, got \"inf\""},
        BadArguments{{"--seconds", "nan"}, "--seconds expects a number of seconds, got \"nan\""},
        BadArguments{{"--seconds", "1e999"}, "--seconds expects a number of seconds, got \"1e999\""},
        BadArguments{{"--seconds"}, "--seconds needs a value"},
        // A bound no run reaches would never end a headless run.
        BadArguments{{"--seconds", "1e308"}, "--seconds must be 86400 or less, got 1e308"},
        BadArguments{{"--seconds=86400.5"}, "--seconds must be 86400 or less, got 86400.5"},
        BadArguments{{"--frame-dt", "0"}, "--frame-dt must be more than zero, got 0"},
        BadArguments{{"--window-size", "360"},
                     "--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"360\""},
        BadArguments{{"--window-size", "360x"},
                     "--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"360x\""},
        BadArguments{{"--window-size", "63x800"},
                     "--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"63x800\""},
        BadArguments{{"--window-size", "360x8193"},
                     "--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"360x8193\""},
        BadArguments{{"--window-size", "-360x800"},
                     "--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"-360x800\""},
        BadArguments{{"--window-size"}, "--window-size needs a value"},
        BadArguments{{"--frame-dt", "-0.5"}, "--frame-dt must be more than zero, got -0.5"},
        BadArguments{{"--frame-dt", ""}, "--frame-dt expects a number of seconds, got \"\""},
        // Outside what the float frame clock can step: a run that never ends, or one frame.
        BadArguments{{"--frame-dt", "0.00009"}, "--frame-dt must lie between 0.0001 and 1 seconds, got 0.00009"},
        BadArguments{{"--frame-dt", "1e-300"}, "--frame-dt must lie between 0.0001 and 1 seconds, got 1e-300"},
        BadArguments{{"--frame-dt", "1.5"}, "--frame-dt must lie between 0.0001 and 1 seconds, got 1.5"},
        BadArguments{{"--frame-dt=1e300"}, "--frame-dt must lie between 0.0001 and 1 seconds, got 1e300"},
        // What came from outside is echoed as a short excerpt.
        BadArguments{
            {std::string_view("--xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")},
            "unknown option --xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (see --help)"},
        BadArguments{{"--seed", "1\n2"}, "--seed expects a whole number from 0 to 18446744073709551615, got \"1\\n2\""},
        BadArguments{{"--until-level-end", "--grace", "-2"}, "--grace must be zero or more, got -2"},
        BadArguments{{"--grace", "1"}, "--grace only applies with --until-level-end"},
        BadArguments{{"--window"}, "--window only applies with --replay"},
        BadArguments{{"--replay"}, "--replay needs a value"},
        BadArguments{{"--record="}, "--record needs a non-empty path"},
        BadArguments{{"--replay", "r.jsonl", "--seed", "2"},
                     "--seed does not go with --replay: the replay carries the options of its run"},
        BadArguments{{"--headless", "--replay", "r.jsonl"},
                     "--headless does not go with --replay: the replay carries the options of its run"},
        BadArguments{{"--headless=yes"}, "--headless takes no value"},
        BadArguments{{"--input"}, "--input needs a value"},
        BadArguments{{"--trace="}, "--trace needs a non-empty path"}, BadArguments{{"--dump"}, "--dump needs a value"},
        BadArguments{{"--data-dir"}, "--data-dir needs a value"},
        BadArguments{{"--analytics-url"}, "--analytics-url needs a value"},
        BadArguments{{"--analytics-url", "ftp://host/x"},
                     "--analytics-url expects an http:// or https:// URL, got \"ftp://host/x\""},
        BadArguments{{"--analytics-url=http://"},
                     "--analytics-url expects an http:// or https:// URL, got \"http://\""},
        BadArguments{{"--analytics-url", "ftp://ann:hunter2@host/x"},
                     "--analytics-url expects an http:// or https:// URL, got \"ftp://***@host/x\""}));

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = helpText();
    for (const char* option :
         {"--scene", "--data-dir",     "--assets",   "--seed", "--frame-dt", "--seconds",       "--until-level-end",
          "--grace", "--input",        "--autoplay", "--keys", "--trace",    "--dump",          "--screenshot",
          "--stats", "--check-scenes", "--headless", "--help", "600 s",      "--analytics-url", "--window-size"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, DefaultDataDirFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied before the variable is changed, because the pointer from getenv may no longer be
    // valid after setenv.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-here", 1);
    // XDG_DATA_HOME comes first, and the program's own folder name is added to it.
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/tmp/xdg-here/convoy-rush"));
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // HOME may be missing or empty where the tests run; the fallback can then not be predicted and
    // is left out.
    if (home && *home) {
        EXPECT_EQ(defaultDataDir(), std::filesystem::path(home) / ".local/share/convoy-rush");
    }
    // Restored only if it was set before. Otherwise the unsetenv above has already left it as it
    // was found.
    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

// --- a page's query string ---------------------------------------------------------------------

TEST(PageQuery, TheIssuesExampleReadsAsItsCommandLine) {
    // The leading "?" is dropped, "%20" becomes a space, autoplay=1 acts as the bare flag, and
    // trace=1 stands for a fixed file name.
    ParseResult q = parseQuery("?scene=Level%201&autoplay=1&seed=3&trace=1");
    // The expected options come from the command line parser itself, so the two ways in cannot
    // drift apart unnoticed.
    ParseResult c = parse({"--scene", "Level 1", "--autoplay", "--seed", "3", "--trace", kQueryTraceFile});
    ASSERT_TRUE(q.options) << q.error;
    ASSERT_TRUE(c.options) << c.error;
    EXPECT_EQ(q.options->scene, c.options->scene);
    EXPECT_EQ(q.options->autoplay, c.options->autoplay);
    EXPECT_EQ(q.options->seed, c.options->seed);
    EXPECT_EQ(q.options->trace, c.options->trace);
    EXPECT_FALSE(q.options->headless);
}

TEST(PageQuery, FormDecodingFlagsAsOneOrZeroAndTheTraceSwitch) {
    struct Case {
        const char* query;
        std::string scene;
        bool autoplay;
        std::string trace;
    };
    for (const Case& c :
         {Case{"", "Menu Scene", false, ""}, Case{"?", "Menu Scene", false, ""},
          Case{"scene=Level+2&&autoplay", "Level 2", true, ""}, Case{"?autoplay=0&trace=0", "Menu Scene", false, ""},
          Case{"?autoplay=1&autoplay=0", "Menu Scene", false, ""},
          Case{"?scene=Car%20Select&trace=t.jsonl", "Car Select", false, "t.jsonl"},
          // A "%" without two hex digits is kept, as browsers keep it.
          Case{"?scene=100%25%zz%4", "100%%zz%4", false, ""}, Case{"?sc%65ne=Level%203", "Level 3", false, ""}}) {
        ParseResult r = parseQuery(c.query);
        ASSERT_TRUE(r.options) << c.query << ": " << r.error;
        EXPECT_EQ(r.options->scene, c.scene) << c.query;
        EXPECT_EQ(r.options->autoplay, c.autoplay) << c.query;
        EXPECT_EQ(r.options->trace, c.trace) << c.query;
    }
}

TEST(PageQuery, BadParametersGiveTheCommandLinesLine) {
    struct Case {
        const char* query;
        const char* message;
    };
    for (const Case& c :
         {Case{"?seed=x", "--seed expects a whole number from 0 to 18446744073709551615, got \"x\""},
          Case{"?seed", "--seed needs a value"},
          // A value never comes from the next pair, as it may from the next argument.
          Case{"?scene&Level%201", "--scene needs a value"}, Case{"?scene=", "--scene needs a scene name"},
          Case{"?autoplay=yes", "--autoplay takes 1 or 0, got \"yes\""},
          Case{"?grace=1", "--grace only applies with --until-level-end"},
          Case{"?frame-dt=5", "--frame-dt must lie between 0.0001 and 1 seconds, got 5"},
          Case{"?window-size=360x800", "window-size has no use on a page: the canvas takes the browser's window"},
          Case{"?trace=", "--trace needs a non-empty path"},
          // An unknown parameter beside a bad known one leaves the known one's line.
          Case{"?utm_source=share&seed=abc",
               "--seed expects a whole number from 0 to 18446744073709551615, got \"abc\""}}) {
        ParseResult r = parseQuery(c.query);
        EXPECT_FALSE(r.options) << c.query;
        EXPECT_EQ(r.error, c.message) << c.query;
    }
}

TEST(PageQuery, ParametersNoOptionHasAreIgnoredAndNamed) {
    struct Case {
        const char* query;
        std::string scene;
        std::vector<std::string> ignored;
    };
    for (const Case& c :
         {Case{"?utm_source=share", "Menu Scene", {"utm_source"}},
          Case{"?scene=Level%201&fbclid=IwAR0x&utm_medium", "Level 1", {"fbclid", "utm_medium"}},
          Case{"?bogus=1&scene=Level%202", "Level 2", {"bogus"}}, Case{"?scene=Level%201", "Level 1", {}}}) {
        ParseResult r = parseQuery(c.query);
        ASSERT_TRUE(r.options) << c.query << ": " << r.error;
        EXPECT_EQ(r.options->scene, c.scene) << c.query;
        EXPECT_EQ(r.ignored, c.ignored) << c.query;
    }
    EXPECT_EQ(ignoredParametersLine({"utm_source", "fbclid"}),
              "ignoring page parameters the game does not know: utm_source, fbclid");
}

TEST(CommandLine, AnUnknownOptionStillStopsTheRun) {
    ParseResult r = parse({"--utm_source=share"});
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.error, "unknown option --utm_source (see --help)");
    EXPECT_TRUE(r.ignored.empty());
}
