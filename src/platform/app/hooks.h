#pragma once
// Where the other libraries plug into the program. The app depends only on core, store
// and data; everything else reaches it through these registration points, which are set
// from registerGame() (src/program), directly or through a library's own register
// function (a library may link convoy_app for that; the app never links it back).
//
//   scene files      addSceneSourceProvider(fn): fn(assetsDir) makes a SceneSource that
//                    every run's World gets (after the code scenes), in registration order.
//   buttons          setTapHandler(fn): an input script's {"tap":"Name"} calls fn(object);
//                    fn returns false when the object has no button to press.
//   level end        levelEnded(): the game calls it once when a level is over; it writes
//                    the "level.end" trace line (add fields to it) and lets
//                    --until-level-end stop the run.
//   frame figures    reportFrameStat(name, value): a library adds one figure per frame
//                    (e.g. "draw calls"); --stats prints its median and 95th percentile.
//   run settings     runInfo(): headless or windowed, autoplay, the asset and data folders.
//   notice           notice(): a line the UI pass draws on top while it is set.
//   the bot          setAutoplayDriverFactory(fn) in autoplay_driver.h: --autoplay runs make
//                    one driver with fn and let it steer each frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/trace.h"

namespace convoy {
class GameObject;
class SceneSource;
}  // namespace convoy

namespace convoy::app {

// --- scene sources --------------------------------------------------------------------------
using SceneSourceProvider = std::function<std::shared_ptr<SceneSource>(const std::filesystem::path& assets)>;
void addSceneSourceProvider(SceneSourceProvider provider);
const std::vector<SceneSourceProvider>& sceneSourceProviders();
void clearSceneSourceProviders();  // tests

// --- taps -------------------------------------------------------------------------------------
using TapHandler = std::function<bool(GameObject&)>;
void setTapHandler(TapHandler handler);  // an empty function removes it
const TapHandler& tapHandler();

// --- level end --------------------------------------------------------------------------------
// Marks the level as ended (the first call counts) and starts the "level.end" trace line:
//   convoy::app::levelEnded().field("playerScore", score);
Trace::Line levelEnded();
struct LevelEndMark {
    uint64_t frame = 0;     // the world's frame count when it was reported
    double runSeconds = 0;  // unscaled run time then
};
const std::optional<LevelEndMark>& levelEndMark();
void resetLevelEnd();  // a new run

// --- frame figures ----------------------------------------------------------------------------
// Cheap when --stats is off; call at most once per frame per name.
void reportFrameStat(std::string_view name, double value);
bool statsEnabled();

// --- run settings -----------------------------------------------------------------------------
struct RunInfo {
    bool headless = true;
    bool autoplay = false;  // a bot drives the player's car
    std::filesystem::path assets;
    std::filesystem::path dataDir;
    bool keyboardSteering = false;  // --keys: the levels' cars take the A/D scheme
    // False in a headless run that writes no picture: what only drawing reads (trails) is
    // not kept up.
    bool framesDrawn = true;
};
const RunInfo& runInfo();

// --- notice -----------------------------------------------------------------------------------
// One short line the window shows on top of the game while it is set ("" when none): the
// runner's word that progress could not be saved. The UI pass draws it.
const std::string& notice();

// --- used by the runner -------------------------------------------------------------------------
namespace detail {
void setRunInfo(RunInfo info);
void setStatsEnabled(bool on);
struct FrameStat {
    std::string name;
    std::vector<double> values;
};
std::vector<FrameStat>& frameStats();
void setRunClock(const double* runSeconds);  // the runner's unscaled run time, for level-end marks
void setNotice(std::string text);
}  // namespace detail

}  // namespace convoy::app
