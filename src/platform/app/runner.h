#pragma once
// The main loop and everything around it: the store, the trace, the input script, the
// frontend, the world and its start scene; at exit the dump, the screenshot and the figures.
// Tests drive it in-process: start() with a prepareWorld that registers code-built scenes,
// then run() (or frame() by frame), then finish().
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/autoplay_driver.h"
#include "platform/app/frontend.h"
#include "platform/app/input_script.h"
#include "platform/app/options.h"
#include "platform/app/replay.h"

namespace convoy {
class World;
class Store;
class FolderLock;
namespace analytics {
class Analytics;
}
}  // namespace convoy

namespace convoy::app {

class Runner {
public:
    explicit Runner(Options options);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Everything before the first frame. `prepareWorld` runs on the new world before the
    // start scene loads. False and one error line when something is wrong (empty when the
    // world has already reported it: a scene file that cannot be read).
    bool start(std::string& error, const std::function<void(World&)>& prepareWorld = {});
    // Before start(): the run plays this replay's frames and input instead of the frontend's.
    void setReplay(ReplayReader* reader) { replay_ = reader; }

    // One frame: --frame-dt long when headless, the real time since the last one in a window,
    // the recorded length when playing a replay.
    void frame();
    void frame(double seconds);
    // The next windowed frame counts from now: time the page spent put away is not played.
    void skipElapsedTime() { lastFrame_ = std::chrono::steady_clock::now(); }
    // A bound (--seconds, the level end plus grace, the headless cap) was reached, or the
    // window was closed.
    bool done() const;
    void run();  // frames until done()
    bool stoppedAtCap() const noexcept { return stoppedAtCap_; }

    // The dump, the screenshot, the figures, the trace closed. False and one error line.
    bool finish(std::string& error);

    // A page records its own replay outside the data folder (the browser's storage takes a copy
    // of that folder at every save) and copies it in here, at the moments the page chooses.
    // Natively the replay is written in place and this does nothing. The file being recorded,
    // empty when the session records no replay of itself.
    void keepReplay();
    const std::filesystem::path& keptRecordingFile() const noexcept { return recordingFile_; }

    World& world() { return *world_; }
    Store& store() { return *store_; }
    const Options& options() const noexcept { return options_; }
    double runSeconds() const noexcept { return runSeconds_; }
    bool untilLevelEnd() const noexcept;
    // "frames: N" and the frame-time figures, one per line.
    std::string statsText() const;

private:
    Options options_;
    std::filesystem::path assets_, dataDir_;
    std::unique_ptr<FolderLock> lock_;  // held until after the store is closed
    std::unique_ptr<Store> store_;
    bool unsavedShown_ = false;
    std::unique_ptr<analytics::Analytics> analytics_;
    std::unique_ptr<Frontend> frontend_;
    std::unique_ptr<World> world_;
    ScriptPlayer script_;
    std::unique_ptr<AutoplayDriver> autoplay_;  // --autoplay
    bool ownsTrace_ = false;
    bool quit_ = false;
    mutable bool stoppedAtCap_ = false;
    double runSeconds_ = 0;
    uint64_t frames_ = 0;
    bool uniformFrames_ = true;
    std::vector<double> frameMs_;
    std::chrono::steady_clock::time_point lastFrame_{};
    bool fixedFrames() const;
    bool started_ = false;
    // --record: the replay written as the run goes.
    std::unique_ptr<ReplayRecorder> recorder_;
    bool keptRecording_ = false;                        // the session's own, in the data folder
    std::filesystem::path recordingFile_, keptReplay_;  // being written, and its place in the data folder
    // --replay: where frames come from, the one being played, the input it has built up.
    ReplayReader* replay_ = nullptr;
    ReplayFrame replayFrame_;
    size_t replayLoads_ = 0;  // of replayFrame_.loaded, those the run has made so far
    Input replayInput_;
    bool replayEnded_ = false;
    std::string replayFailure_;
    void nextReplayFrame();
    void checkReplayLoad(const std::string& scene);

    // The steps of start(), in order.
    bool findFolders(std::string& error);
    bool checkOutputTargets(std::string& error);
    bool takeDataFolder(std::string& error);
    bool openInputScript(std::string& error);
    bool openOutputs(std::string& error);
    bool openStore(std::string& error);
    bool openRecording(std::string& error);
    bool openAnalytics(std::string& error);
    bool openFrontend(std::string& error);
    void makeWorld(const std::function<void(World&)>& prepareWorld);
    bool loadStartScene(std::string& error);
};

// Parsed options to exit status: 0, or 2 with one line on stderr.
int runProgram(const Options& options, const std::function<void(World&)>& prepareWorld = {});

// --check-scenes: the data library's checks over every scene and template.
int checkScenes(const Options& options);

// Flushes standard output; false and one error line when what was printed did not get out.
bool flushStandardOutput(std::string& error);

// One error line "convoy: <message>" to stderr (nothing for an empty message).
void printError(const std::string& message);

}  // namespace convoy::app
