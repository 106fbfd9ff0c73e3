#pragma once
// Replays: a run written down as it goes, so it can be played again frame for frame.
// JSON Lines: a header, then per frame its length and the input as it reached the game,
// in the input script's words:
//   {"replay":1,"build":"...","scene":"Menu Scene","seed":1,"frameDt":0.0166..,"screen":[540,960],
//    "options":{...},"store":{"money":120,...}}
//   {"frame":1,"dt":0.016667}
//   {"t":0.35,"pointer":[270,120],"down":true}     the pointer (window pixels, y up)
//   {"t":0.35,"press":"D"} / {"t":0.5,"release":"D"}
//   {"t":0.35,"held":"Escape","down":true}        a key held or let go between frames, so
//                                                 with no press or release this frame
//   {"t":0.35,"screen":[540,960]} / {"t":0.35,"insets":[0,0,40,20]}
//   {"t":0.35,"scripted":true,"tap":"Next"}       a line of the run's own input script
//   {"t":0.40,"loaded":"Level 1"}                 a scene the run loaded in that frame (checked)
// Each frame goes to the file in one write once it has run, so a run killed at any point
// leaves every frame before the one it was in.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/input_script.h"
#include "platform/app/options.h"
#include "platform/core/input.h"
#include "platform/store/store.h"

namespace convoy::app {

inline constexpr int kReplayFormatVersion = 1;

// The same for every build of the same sources and assets; a replay made by another is refused.
const char* buildId();

struct ReplayHeader {
    int version = kReplayFormatVersion;
    std::string build;
    // The options that shape the run (scene, seed, frame length, bounds, bot, keys, screen size).
    Options options;
    std::vector<std::pair<std::string, StoreValue>> store;
};

// What the game sees of the player in one frame, besides the scripted stick.
struct InputState {
    bool keys[static_cast<int>(Key::Count)] = {};
    bool pressed[static_cast<int>(Key::Count)] = {};
    bool released[static_cast<int>(Key::Count)] = {};
    PointerState pointer;
    Vec2 screen{};
    ScreenInsets insets;
    static InputState of(const Input& input);
};

class ReplayRecorder {
public:
    ReplayRecorder() = default;
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Creates the file and writes the header. False and one error line.
    bool open(const std::filesystem::path& file, const ReplayHeader& header, std::string& error);
    bool isOpen() const noexcept { return fd_ >= 0; }
    // The file stops growing at this size; the frames in it still play.
    void setByteLimit(uintmax_t bytes) noexcept { limit_ = bytes; }
    // Inside the frame's beforeTicks, once the window's events are in: the frame and its input.
    void beginFrame(uint64_t frame, double dt, double runSeconds, const Input& input);
    void scripted(const ScriptLine& line);
    void loaded(const std::string& scene);
    // After the frame: its lines go out in one write.
    void endFrame();
    // Set when a write failed; the run plays on without its replay.
    const std::string& failure() const noexcept { return failure_; }

private:
    void startLine();
    void writeKeys(const InputState& now);
    void writePointer(const InputState& now);
    void writeScreen(const InputState& now);
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    bool inFrame_ = false;
    uintmax_t written_ = 0, limit_ = UINTMAX_MAX;
    double t_ = 0;
    InputState last_;
    std::string failure_;
};

// One recorded frame as the reader hands it over. Vectors keep their room from frame to frame.
struct ReplayFrame {
    uint64_t index = 0;
    double dt = 0;
    struct Event {
        enum class Kind { Held, Press, Release, Pointer, Screen, Insets } kind = Kind::Press;
        Key key = Key::A;
        bool down = false;
        Vec2 point{};
        ScreenInsets insets;
    };
    std::vector<Event> input;
    std::vector<ScriptLine> scripted;
    std::vector<std::string> loaded;
};

class ReplayReader {
public:
    // Opens the file and checks its header (format, build). False and one error line.
    bool open(const std::filesystem::path& file, std::string& error);
    const ReplayHeader& header() const noexcept { return header_; }
    // The next frame; false at the end (error empty) or on a damaged line (one line in error).
    bool next(ReplayFrame& out, std::string& error);
    uint64_t framesRead() const noexcept { return framesRead_; }

private:
    bool readLine(std::string& line, std::string& error);
    bool readFrameLine(ReplayFrame& out, std::string& error);
    bool readFrameInput(ReplayFrame& out, std::string& error);
    std::string where() const;
    std::ifstream in_;
    std::string name_;
    int lineNumber_ = 0;
    std::string ahead_;
    bool haveAhead_ = false;
    std::string pending_;  // the failure met reading past the last frame handed over
    uint64_t framesRead_ = 0;
    ReplayHeader header_;
};

// Writes the recorded input of one frame into `input` (which holds the previous frame's state
// with this frame's edges cleared), as the window would have.
void applyRecordedInput(const ReplayFrame& frame, Input& input);

}  // namespace convoy::app
