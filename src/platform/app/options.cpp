// The command line, read into Options. Needs nothing beyond the standard library and the
// collector URL check. A reader walks the arguments one option at a time and each option's
// step checks and stores its value; the first bad argument stops parsing with one line that
// names it. A page's query string is read by the same steps, each key=value pair as
// "--key=value", with flags as 1 or 0. The result is a plain Options value; nothing is kept here.
#include "platform/app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/core/number_chars.h"
#include "platform/core/text.h"
#include "platform/services/analytics_http.h"

namespace convoy::app {

namespace {

// strtod accepts things like "inf", "nan", hex and leading spaces; the command line takes
// plain decimal numbers only.
std::optional<double> parseNumber(std::string_view s) {
    // The whole string must be one number: an empty string, an odd character, leftover text or a
    // value that is not finite gives nullopt, and the caller words the error.
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    // std::from_chars accepts a minus but no leading plus, so a plus is stepped over first and
    // "+0.5" reads as 0.5.
    double v = 0;
    const char* first = s.data();
    if (*first == '+') ++first;
    auto [ptr, ec] = convoy::fromChars(first, s.data() + s.size(), v);
    // The character check alone lets "1.5.2" through; parsing stops at the second dot, short of
    // the end, and the pointer comparison rejects it.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Unsigned from_chars takes no sign or leading space, so "-1" fails instead of wrapping round.
// "12x" stops before the end and 18446744073709551616 is out of range; both give nullopt.
std::optional<uint64_t> parseUnsigned(std::string_view s) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

ParseResult fail(std::string message) { return ParseResult{std::nullopt, std::move(message), {}}; }

using Step = std::optional<ParseResult>;  // set when parsing stops with an error

// Walks the arguments one option at a time; the option's value is inline ("--x=v") or the
// next argument.
class OptionReader {
public:
    // `fromQuery`: the arguments are a page's key=value pairs; a flag's value is 1 or 0, and
    // a value never comes from the next pair.
    explicit OptionReader(std::span<const std::string_view> args, bool fromQuery = false)
        : args_(args), fromQuery_(fromQuery) {}

    bool fromQuery() const { return fromQuery_; }
    bool hasInlineValue() const { return inlineValue_.has_value(); }

    // Must be true before next() is called, as next() indexes args_ without a check of its own.
    bool more() const { return i_ < args_.size(); }

    // Takes the next option's name; the error when it is not an option.
    Step next() {
        // The argument is consumed even when it turns out to be bad, and the inline value is
        // cleared so that one option's "=value" cannot be taken by the option after it.
        std::string_view arg = args_[i_++];
        inlineValue_.reset();
        if (arg == "-h") {
            name_ = "-h";
            return std::nullopt;
        }
        if (!arg.starts_with("--")) return fail("unexpected argument \"" + excerpt(arg) + "\" (see --help)");
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            inlineValue_ = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        name_ = excerpt(arg);
        return std::nullopt;
    }

    const std::string& name() const { return name_; }
    std::string_view value() const { return value_; }

    // Puts the option's value into value_, an inline one first. An inline value may be empty
    // ("--scene="), and that still returns true, so steps that need some text check for it
    // themselves.
    bool takeValue() {
        if (inlineValue_) {
            value_ = *inlineValue_;
            return true;
        }
        if (fromQuery_) return false;
        // The next argument is refused when it looks like another option: "--dump --stats" reports
        // a missing value rather than writing to a file called "--stats". A single dash passes, so
        // "--grace -1" gets as far as the range check and its clearer message, and a bare "--"
        // counts as a value.
        if (i_ >= args_.size() || (args_[i_].starts_with("--") && args_[i_].size() > 2)) return false;
        value_ = args_[i_++];
        return true;
    }

    ParseResult missing() const { return fail(name_ + " needs a value"); }

    // From a query, "keys=0" stores false and a bare "keys" falls through to true. On the command
    // line a flag can only be switched on, and "--keys=1" is an error.
    Step flag(bool& target) const {
        if (fromQuery_ && inlineValue_) {
            if (*inlineValue_ != "1" && *inlineValue_ != "0")
                return fail(name_ + " takes 1 or 0, got \"" + excerpt(*inlineValue_) + "\"");
            target = *inlineValue_ == "1";
            return std::nullopt;
        }
        if (inlineValue_) return fail(name_ + " takes no value");
        target = true;
        return std::nullopt;
    }

    Step seconds(bool allowZero, double& out) {
        if (!takeValue()) return missing();
        auto v = parseNumber(value_);
        if (!v) return fail(name_ + " expects a number of seconds, got \"" + excerpt(value_) + "\"");
        if (*v < 0 || (!allowZero && *v == 0))
            return fail(name_ + " must be " + (allowZero ? "zero or more" : "more than zero") + ", got " +
                        excerpt(value_));
        out = *v;
        return std::nullopt;
    }

    // An empty path is refused because in Options it means "not given": "--dump=" would otherwise
    // quietly write no dump.
    Step path(std::filesystem::path& out) {
        if (!takeValue()) return missing();
        if (value_.empty()) return fail(name_ + " needs a non-empty path");
        out = std::filesystem::path(std::string(value_));
        return std::nullopt;
    }

private:
    // Views of the caller's strings, as are inlineValue_ and value_; those strings must outlive
    // the reader.
    std::span<const std::string_view> args_;
    bool fromQuery_ = false;
    size_t i_ = 0;
    std::string name_;
    // Unset means there was no "=", which differs from a set but empty value.
    std::optional<std::string_view> inlineValue_;
    std::string_view value_;
};

// Only emptiness is checked here; whether the scene exists is found out in Runner::loadStartScene,
// once there is a world to ask.
Step readSceneName(OptionReader& r, Options& o) {
    if (!r.takeValue()) return r.missing();
    if (r.value().empty()) return fail("--scene needs a scene name");
    o.scene = std::string(r.value());
    return std::nullopt;
}

Step readSeed(OptionReader& r, Options& o) {
    if (!r.takeValue()) return r.missing();
    auto v = parseUnsigned(r.value());
    if (!v)
        return fail("--seed expects a whole number from 0 to 18446744073709551615, got \"" + excerpt(r.value()) + "\"");
    o.seed = *v;
    return std::nullopt;
}

// seconds() has already stored the value when the range is checked: 0.00005 is more than zero, so
// it passes there and is refused here. The stored value does no harm, since parseWith drops the
// Options on an error.
Step readFrameDt(OptionReader& r, Options& o) {
    Step err = r.seconds(false, o.frameDt);
    // Shorter frames than this round to nothing in the float clock and the run never
    // ends; longer ones would step past every bound at once.
    if (!err && !(o.frameDt >= kMinFrameDt && o.frameDt <= kMaxFrameDt))
        err = fail("--frame-dt must lie between 0.0001 and 1 seconds, got " + excerpt(r.value()));
    // A separate flag, because a given length may equal the default; Runner::fixedFrames() looks
    // at this and not at the number.
    o.frameDtGiven = true;
    return err;
}

Step readRunSeconds(OptionReader& r, Options& o) {
    double s = 0;
    Step err = r.seconds(true, s);
    if (!err && s > kMaxRunSeconds) err = fail("--seconds must be 86400 or less, got " + excerpt(r.value()));
    if (!err) o.seconds = s;
    return err;
}

// "WIDTH" "x" "HEIGHT" in pixels, each 64 to 8192: a phone's screen in points, or a picture's size.
Step readWindowSize(OptionReader& r, Options& o) {
    if (!r.takeValue()) return r.missing();
    const std::string_view v = r.value();
    const size_t x = v.find('x');
    auto w = x == std::string_view::npos ? std::nullopt : parseUnsigned(v.substr(0, x));
    auto h = x == std::string_view::npos ? std::nullopt : parseUnsigned(v.substr(x + 1));
    if (!w || !h || *w < 64 || *w > 8192 || *h < 64 || *h > 8192)
        return fail("--window-size expects WIDTHxHEIGHT in pixels, each 64 to 8192, got \"" + excerpt(v) + "\"");
    o.windowWidth = static_cast<int>(*w);
    o.windowHeight = static_cast<int>(*h);
    return std::nullopt;
}

Step readAnalyticsUrl(OptionReader& r, Options& o) {
    if (!r.takeValue()) return r.missing();
    if (!analytics::validCollectorUrl(r.value()))
        return fail("--analytics-url expects an http:// or https:// URL, got \"" +
                    excerpt(analytics::maskedUrl(r.value())) + "\"");
    if (!analytics::kHttpSinkAvailable) return fail(analytics::kNoHttpSinkHere);
    o.analyticsUrl = std::string(r.value());
    return std::nullopt;
}

// One option by name: flags, then those with a value. `unknown` is set when no option has
// that name.
Step readOption(OptionReader& r, Options& o, bool& graceGiven, bool& unknown) {
    const std::string& name = r.name();
    if (name == "--help" || name == "-h") return r.flag(o.help);
    if (name == "--check-scenes") return r.flag(o.checkScenes);
    if (name == "--headless") return r.flag(o.headless);
    if (name == "--until-level-end") return r.flag(o.untilLevelEnd);
    if (name == "--autoplay") return r.flag(o.autoplay);
    if (name == "--keys") return r.flag(o.keys);
    if (name == "--stats") return r.flag(o.stats);
    if (name == "--window") return r.flag(o.window);
    if (name == "--record") return r.path(o.record);
    if (name == "--no-record") return r.flag(o.noRecord);
    if (name == "--replay") return r.path(o.replay);
    if (name == "--scene") return readSceneName(r, o);
    if (name == "--seed") return readSeed(r, o);
    if (name == "--frame-dt") return readFrameDt(r, o);
    if (name == "--seconds") return readRunSeconds(r, o);
    if (name == "--grace") {
        graceGiven = true;
        return r.seconds(true, o.grace);
    }
    if (name == "--data-dir") return r.path(o.dataDir);
    if (name == "--assets") return r.path(o.assets);
    if (name == "--input") return r.path(o.input);
    if (name == "--trace") {
        // On a page, trace=1 is the switch (the lines also go to the console), trace=0 none.
        if (r.fromQuery() && r.hasInlineValue() && r.takeValue() && (r.value() == "1" || r.value() == "0")) {
            o.trace = r.value() == "1" ? std::filesystem::path(kQueryTraceFile) : std::filesystem::path();
            return std::nullopt;
        }
        return r.path(o.trace);
    }
    if (name == "--dump") return r.path(o.dump);
    if (name == "--screenshot") return r.path(o.screenshot);
    if (name == "--analytics-url") return readAnalyticsUrl(r, o);
    if (name == "--window-size") {
        if (r.fromQuery()) return fail("window-size has no use on a page: the canvas takes the browser's window");
        return readWindowSize(r, o);
    }
    unknown = true;
    return fail("unknown option " + name + " (see --help)");
}

}  // namespace

namespace {

// Gives 0 to 15, or -1 for a character that is not a hex digit; 'B' gives 11.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding as browsers do it: "+" is a space, %XX a byte; a "%" not followed by two hex
// digits stays as it is.
std::string decodeQueryPart(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound i + 2 < size keeps both digits inside the string, so a trailing "%4" is copied
        // as it is. "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not looked at
        // again: "%2541" becomes "%41".
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A replay carries the options that shape its run; only these go with it.
bool goesWithReplay(const std::string& name) {
    for (const char* n :
         {"--replay", "--window", "--trace", "--dump", "--screenshot", "--stats", "--assets", "--record"})
        if (name == n) return true;
    return false;
}

ParseResult parseWith(OptionReader& reader) {
    Options o;
    bool graceGiven = false;
    std::vector<std::string> ignored;
    std::string notWithReplay, window;
    while (reader.more()) {
        if (Step err = reader.next()) return std::move(*err);
        if (!goesWithReplay(reader.name()) && notWithReplay.empty()) notWithReplay = reader.name();
        if (reader.name() == "--window") window = reader.name();
        bool unknown = false;
        if (Step err = readOption(reader, o, graceGiven, unknown)) {
            // A shared link carries the sharer's own parameters (utm_source, fbclid...): a
            // page plays on without them, while a command line's typo still stops it.
            if (!(unknown && reader.fromQuery())) return std::move(*err);
            ignored.push_back(reader.name().substr(2));
        }
    }
    if (graceGiven && !o.untilLevelEnd) return fail("--grace only applies with --until-level-end");
    if (!o.replay.empty() && !notWithReplay.empty())
        return fail(notWithReplay + " does not go with --replay: the replay carries the options of its run");
    if (o.replay.empty() && !window.empty()) return fail("--window only applies with --replay");
    if (o.noRecord && !o.record.empty()) return fail("--no-record does not go with --record");
    return ParseResult{std::move(o), {}, std::move(ignored)};
}

}  // namespace

ParseResult parseArguments(std::span<const std::string_view> args) {
    OptionReader reader(args);
    return parseWith(reader);
}

ParseResult parseQuery(std::string_view query) {
    if (query.starts_with('?')) query.remove_prefix(1);
    std::vector<std::string> pairs;
    while (!query.empty()) {
        // Pairs are split before decoding, so "%26" inside a value becomes a plain "&" without
        // starting a new pair. "scene=Level%201&autoplay=1" turns into "--scene=Level 1" and
        // "--autoplay=1".
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Doubled or trailing "&" leaves empty pairs, which are skipped rather than read as an
        // option named "--".
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string arg = "--";
        arg += decodeQueryPart(pair.substr(0, eq));
        if (eq != std::string_view::npos) {
            arg += '=';
            arg += decodeQueryPart(pair.substr(eq + 1));
        }
        pairs.push_back(std::move(arg));
    }
    // The views are made only once `pairs` is complete: a push_back that reallocates moves the
    // strings, and views of short ones would dangle.
    std::vector<std::string_view> args(pairs.begin(), pairs.end());
    OptionReader reader(args, true);
    return parseWith(reader);
}

std::string ignoredParametersLine(const std::vector<std::string>& names) {
    std::string line = "ignoring page parameters the game does not know:";
    for (size_t i = 0; i < names.size(); ++i) line += (i ? ", " : " ") + excerpt(names[i]);
    return line;
}

// The views point into argv just for this call; Options holds its own copies.
ParseResult parseArguments(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseArguments(std::span<const std::string_view>(args));
}

std::string helpText() {
    return R"(Convoy Rush: pick people up, grow your train, deliver them, ram the rivals.

usage:
  convoy [options]              play from "Menu Scene" in a window
  convoy --headless [options]   the same simulation with no window, no GPU and silent audio
  convoy --replay FILE [--window] [--trace F] [--dump F]
                                play a replay back (headless, or in a window), from the saved
                                progress it recorded, in a temporary data folder of its own
  convoy --check-scenes         load every scene and template, report every error, non-zero exit on any
  convoy --help                 this text

options:
  --scene NAME        start scene (default "Menu Scene")
  --data-dir DIR      where the saved progress and analytics files live
                      (default $XDG_DATA_HOME/convoy-rush, else ~/.local/share/convoy-rush)
  --assets DIR        where scenes, templates and resources are read from
                      (default: the assets/ folder next to the program or above it, else ./assets)
  --seed N            random seed (default 1); the same seed and input give the same run
  --frame-dt S        frame length in seconds, 0.0001 to 1 (default 1/60); a windowed
                      run given it uses fixed frames too, and then replays exactly as a
                      headless one
  --seconds S         stop after S seconds of run time, 0 to 86400
  --until-level-end   stop on the first frame after the level has ended, plus --grace S
                      (default 0); headless runs stop after 600 s of run time at the latest,
                      and a headless run given neither bound runs this way
  --input FILE        scripted input, JSON Lines:
                        {"t":0.5,"call":"Type.Method","arg":1}  a control hook
                        {"t":1,"tap":"ObjectName"}             press that object's button
                        {"t":1,"press":"D"} {"t":2,"release":"D"}  keys A, D, Escape
                        {"t":1,"stick":[0.5,1]}                joystick axes; [0,0] lets go
                      t is in seconds of unscaled run time, in file order; lines are read
                      as they come due, each at most 64 KiB, and a pipe that sends no
                      line for 10 s stops the run
  --autoplay          a bot drives the player's car
  --keys              steer the player's car with A and D for the whole level, in place
                      of the on-screen joystick
  --trace FILE        JSON Lines of what happened
  --dump FILE         the whole state at exit as JSON
  --screenshot FILE   write a PNG of the last frame at exit (a headless run draws into a
                      hidden window for it, so it needs a display)
  --stats             print frame figures at exit (median and p95): frame ms, and for the
                      shadow and the lit pass draw calls, triangles and fragments shaded
                      per screen pixel (overdraw; where the OpenGL driver counts them)
  --window-size WxH   the window's (or a headless run's screen) size in pixels, each 64
                      to 8192 (default 540x960); the interface scales to its shape
  --record FILE       write a replay of the run as it goes: a header (build, start scene,
                      seed, the options that shape the run, the saved progress at start),
                      then every frame's length and the input that reached the game
  --no-record         a windowed session keeps no replay of itself (by default the last
                      5 are kept in the data folder's replays/, at most 64 MiB in all)
  --analytics-url URL also send the analytics reports to this HTTP collector (JSON arrays
                      by POST, each report with a unique "id"); reports wait in the saved
                      progress file until the collector takes (2xx) or refuses (4xx) them,
                      across runs

Errors in arguments or files, and a trace, dump, screenshot, analytics file or standard
output that cannot be written, print one line and exit with status 2. So does a trace,
dump or screenshot that names the saved progress or its journals, convoy.lock, the
analytics file, the input script, a file in the assets folder or the program (through
links too), or the same file as another of them; nothing is written then.
SIGINT, SIGTERM and SIGHUP end a run as closing its window does: the frame finishes,
saves still owed are tried once more, the trace and dump are written, and the status is
0, or 2 when progress could not be saved.
)";
}

// A variable that is set but empty counts as unset; otherwise an empty HOME would give a path
// relative to the current folder.
std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "convoy-rush";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "convoy-rush";
    return std::filesystem::path("convoy-rush");
}

std::filesystem::path defaultAssetsDir() {
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program; where it cannot be read, ec is set
    // and the walk is skipped.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/game/bin/convoy this tries /opt/game/bin/assets, /opt/game/assets, /opt/assets
        // and then /assets. The ec overload makes a folder that cannot be examined count as having
        // none, instead of throwing.
        for (std::filesystem::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (std::filesystem::is_directory(dir / "assets", ec)) return dir / "assets";
            // The root's parent_path() is the root itself, so without this stop the loop would
            // never end.
            if (dir == dir.root_path()) break;
        }
    }
    // Returned without checking that it exists; Runner::openFolders checks only a folder given by
    // "--assets".
    return std::filesystem::path("assets");
}

}  // namespace convoy::app
