#pragma once
// The program's command line: parsed by a pure function into Options or one error line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace convoy::app {

// Headless runs with --until-level-end (or with no bound at all) stop here at the latest.
inline constexpr double kLevelEndCapSeconds = 600.0;
// The frame lengths --frame-dt accepts, in seconds.
inline constexpr double kMinFrameDt = 0.0001;
inline constexpr double kMaxFrameDt = 1.0;
// The longest --seconds: a day of run time. Past it a headless run would not end in any
// wait worth having.
inline constexpr double kMaxRunSeconds = 86400.0;

struct Options {
    bool help = false;
    bool checkScenes = false;
    bool headless = false;
    std::string scene = "Menu Scene";
    std::filesystem::path dataDir;  // empty: defaultDataDir()
    std::filesystem::path assets;   // empty: defaultAssetsDir()
    uint64_t seed = 1;
    double frameDt = 1.0 / 60.0;
    bool frameDtGiven = false;  // windowed runs then use fixed frames too, so they replay like headless ones
    std::optional<double> seconds;
    bool untilLevelEnd = false;
    double grace = 0.0;
    std::filesystem::path input;
    bool autoplay = false;
    bool keys = false;  // the level is steered with A and D instead of the on-screen joystick
    std::filesystem::path trace;
    std::filesystem::path dump;
    std::filesystem::path screenshot;
    bool stats = false;
    int windowWidth = 540, windowHeight = 960;  // pixels; the canvas scales to any shape
    std::string analyticsUrl;                   // empty: reports go to the data folder's file only
    std::filesystem::path record;               // write a replay of the run here
    bool noRecord = false;                      // a windowed session keeps no replay of itself
    std::filesystem::path replay;               // play this replay back
    bool window = false;                        // --replay in a window
};

struct ParseResult {
    std::optional<Options> options;    // set on success
    std::string error;                 // one line, set on failure
    std::vector<std::string> ignored;  // a page's parameters no option has, by name
};

// argv without the program name. Checks syntax and values only; files are opened later.
ParseResult parseArguments(std::span<const std::string_view> args);
ParseResult parseArguments(int argc, const char* const* argv);  // argv[0] is skipped

// A web page's query string ("?scene=Level%201&autoplay=1&seed=3&trace=1", the "?"
// optional) read as the same options with the same checks and error lines, except that a
// parameter no option has is left out and named in `ignored`: each key=value
// is "--key=value" (form-decoded), a flag's value is 1 or 0 (a bare key is 1), and trace=1
// traces into kQueryTraceFile (trace=0: no trace).
ParseResult parseQuery(std::string_view query);
// The one warning a page with such parameters prints: "ignoring the page parameters ... ".
std::string ignoredParametersLine(const std::vector<std::string>& names);
// A page's trace is read in the browser's console; kept nowhere else, a long session does not
// fill the page's memory with it.
inline constexpr const char* kQueryTraceFile = "/dev/null";

std::string helpText();

// $XDG_DATA_HOME/convoy-rush, else ~/.local/share/convoy-rush, else ./convoy-rush.
std::filesystem::path defaultDataDir();
// The nearest folder holding assets/ walking up from the executable's folder, else ./assets.
std::filesystem::path defaultAssetsDir();

}  // namespace convoy::app
