#include "platform/app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/core/text.h"
#include "platform/services/analytics_http.h"

namespace convoy::app {

namespace {

// strtod accepts things like "inf", "nan", hex and leading spaces; the command line takes
// plain decimal numbers only.
std::optional<double> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    double v = 0;
    const char* first = s.data();
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<uint64_t> parseUnsigned(std::string_view s) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

ParseResult fail(std::string message) { return ParseResult{std::nullopt, std::move(message)}; }

}  // namespace

ParseResult parseArguments(std::span<const std::string_view> args) {
    Options o;
    bool graceGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        if (arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg.starts_with("--")) {
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        } else {
            return fail("unexpected argument \"" + excerpt(arg) + "\" (see --help)");
        }
        const std::string name = excerpt(arg);

        auto flag = [&](bool& target) -> std::optional<ParseResult> {
            if (inlineValue) return fail(name + " takes no value");
            target = true;
            return std::nullopt;
        };
        // Fetches the option's value (inline "--x=v" or the next argument).
        std::string_view value;
        auto takeValue = [&]() -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size() || (args[i + 1].starts_with("--") && args[i + 1].size() > 2)) return false;
            value = args[++i];
            return true;
        };
        auto missing = [&] { return fail(name + " needs a value"); };
        auto needSeconds = [&](bool allowZero, double& out) -> std::optional<ParseResult> {
            if (!takeValue()) return missing();
            auto v = parseNumber(value);
            if (!v) return fail(name + " expects a number of seconds, got \"" + excerpt(value) + "\"");
            if (*v < 0 || (!allowZero && *v == 0))
                return fail(name + " must be " + (allowZero ? "zero or more" : "more than zero") + ", got " + excerpt(value));
            out = *v;
            return std::nullopt;
        };
        auto needPath = [&](std::filesystem::path& out) -> std::optional<ParseResult> {
            if (!takeValue()) return missing();
            if (value.empty()) return fail(name + " needs a non-empty path");
            out = std::filesystem::path(std::string(value));
            return std::nullopt;
        };

        std::optional<ParseResult> err;
        if (name == "--help" || name == "-h") err = flag(o.help);
        else if (name == "--check-scenes") err = flag(o.checkScenes);
        else if (name == "--headless") err = flag(o.headless);
        else if (name == "--until-level-end") err = flag(o.untilLevelEnd);
        else if (name == "--autoplay") err = flag(o.autoplay);
        else if (name == "--keys") err = flag(o.keys);
        else if (name == "--stats") err = flag(o.stats);
        else if (name == "--scene") {
            if (!takeValue()) return missing();
            if (value.empty()) return fail("--scene needs a scene name");
            o.scene = std::string(value);
        } else if (name == "--seed") {
            if (!takeValue()) return missing();
            auto v = parseUnsigned(value);
            if (!v) return fail("--seed expects a whole number from 0 to 18446744073709551615, got \"" + excerpt(value) + "\"");
            o.seed = *v;
        } else if (name == "--frame-dt") {
            err = needSeconds(false, o.frameDt);
            // Shorter frames than this round to nothing in the float clock and the run never
            // ends; longer ones would step past every bound at once.
            if (!err && !(o.frameDt >= kMinFrameDt && o.frameDt <= kMaxFrameDt))
                err = fail("--frame-dt must lie between 0.0001 and 1 seconds, got " + excerpt(value));
            o.frameDtGiven = true;
        }
        else if (name == "--seconds") {
            double s = 0;
            err = needSeconds(true, s);
            if (!err) o.seconds = s;
        } else if (name == "--grace") {
            err = needSeconds(true, o.grace);
            graceGiven = true;
        } else if (name == "--data-dir") err = needPath(o.dataDir);
        else if (name == "--assets") err = needPath(o.assets);
        else if (name == "--input") err = needPath(o.input);
        else if (name == "--trace") err = needPath(o.trace);
        else if (name == "--dump") err = needPath(o.dump);
        else if (name == "--screenshot") err = needPath(o.screenshot);
        else if (name == "--analytics-url") {
            if (!takeValue()) return missing();
            if (!analytics::validCollectorUrl(value))
                return fail("--analytics-url expects an http:// or https:// URL, got \"" + excerpt(value) + "\"");
            o.analyticsUrl = std::string(value);
        }
        else return fail("unknown option " + name + " (see --help)");
        if (err) return std::move(*err);
    }
    if (graceGiven && !o.untilLevelEnd) return fail("--grace only applies with --until-level-end");
    return ParseResult{std::move(o), {}};
}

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
  --seconds S         stop after S seconds of run time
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
  --stats             print frame timing figures at exit
  --analytics-url URL also send the analytics reports to this HTTP collector (JSON arrays
                      by POST, each report with a unique "id"); reports wait in the saved
                      progress file until the collector answers 2xx, across runs

Errors in arguments or files, and a trace, dump, screenshot, analytics file or standard
output that cannot be written, print one line and exit with status 2.
)";
}

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "convoy-rush";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "convoy-rush";
    return std::filesystem::path("convoy-rush");
}

std::filesystem::path defaultAssetsDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (std::filesystem::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (std::filesystem::is_directory(dir / "assets", ec)) return dir / "assets";
            if (dir == dir.root_path()) break;
        }
    }
    return std::filesystem::path("assets");
}

}  // namespace convoy::app
