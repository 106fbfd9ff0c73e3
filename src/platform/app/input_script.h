#pragma once
// Scripted input: JSON Lines, read a line at a time and delivered in each frame's beforeTicks
// once their time (seconds of unscaled run time) has come, in file order.
//   {"t":0.5,"call":"Type.Method","arg":...}   a control hook on the first active component of that type
//   {"t":1,"tap":"ObjectName"}                 press the button on the first active object of that name
//   {"t":1,"press":"D"} / {"t":2,"release":"D"}  keys "A", "D", "Escape"
//   {"t":1,"stick":[0.5,1]}                    joystick axes, held until changed; [0,0] lets go
// Every delivered line goes to the trace as "input" (the line's fields, its t as "at");
// a line whose object, type or hook is not there, or whose argument is not of the kind the
// hook takes, goes as "input.error" with the reason
// instead (a tap on an object the tap handler finds no button on: "input", then "input.error").
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/value.h"

namespace convoy {
class World;
}

namespace convoy::app {

struct ScriptLine {
    enum class Kind { Call, Tap, Press, Release, Stick };
    int lineNumber = 0;
    double t = 0;
    Kind kind = Kind::Call;
    std::string type, method;  // call
    Arg arg;                   // call
    std::string object;        // tap
    Key key = Key::A;          // press, release
    Vec2 stick{};              // stick
    // The line's fields other than t, as (key, JSON text), for the trace.
    std::vector<std::pair<std::string, std::string>> fields;
};

// The longest line a script may hold, and how long a script that is a pipe or another stream
// may keep the run waiting for its next line.
inline constexpr size_t kMaxScriptLineBytes = 64 * 1024;
inline constexpr double kScriptStreamWaitSeconds = 10.0;

// False and one error line "<name>:<line>: <reason>" on a malformed script.
bool parseInputScript(std::string_view text, std::string_view fileName, std::vector<ScriptLine>& out,
                      std::string& error);
bool loadInputScript(const std::filesystem::path& file, std::vector<ScriptLine>& out, std::string& error);

// A script file read a line at a time, so its size never becomes the program's memory. A
// regular file is checked whole when opened (a broken line stops the start, as before any
// frame); a pipe, a FIFO or a device is read as its lines come due, and one that sends no
// complete line for kScriptStreamWaitSeconds is an error rather than a hang.
class ScriptStream {
public:
    // `waitSeconds`: how long a stream may go without a complete line.
    explicit ScriptStream(double waitSeconds = kScriptStreamWaitSeconds) : waitSeconds_(waitSeconds) {}
    ~ScriptStream();
    ScriptStream(const ScriptStream&) = delete;
    ScriptStream& operator=(const ScriptStream&) = delete;

    bool open(const std::filesystem::path& file, std::string& error);
    // The next line into `out`; false at the end (error empty) or on a failure (one line in error).
    bool next(ScriptLine& out, std::string& error);

private:
    enum class Read { Line, End, Failed };
    Read readRaw(std::string& line, std::string& error);
    bool fill(std::string& error);
    void rewind();
    double waitSeconds_;
    int fd_ = -1;
    bool stream_ = false;
    std::string name_;
    std::string buffer_;
    size_t start_ = 0;
    bool eof_ = false;
    int number_ = 0;
    double lastT_ = 0;
    bool any_ = false;
};

class ScriptPlayer {
public:
    ScriptPlayer() = default;
    explicit ScriptPlayer(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}
    explicit ScriptPlayer(std::unique_ptr<ScriptStream> stream) : stream_(std::move(stream)) {}
    // Reads a stream's first line, so a script broken from its start stops the run before it
    // begins. False and one error line.
    bool prime(std::string& error);
    // Delivers every line whose t has come by `runSeconds`. Call inside beforeTicks.
    void deliverDue(double runSeconds, World& world);
    // Called with each line as it is delivered (a replay being recorded writes it down).
    void setOnDeliver(std::function<void(const ScriptLine&)> fn) { onDeliver_ = std::move(fn); }
    // Delivers one line now, as its time had come (a replay's recorded script lines).
    void deliverNow(const ScriptLine& line, World& world) {
        if (onDeliver_) onDeliver_(line);
        deliver(line, world);
    }
    bool finished() const noexcept { return !hasNext() || !failure_.empty(); }
    size_t delivered() const noexcept { return delivered_; }
    // Set when a stream turned out broken or stopped sending during the run.
    const std::string& failure() const noexcept { return failure_; }

private:
    bool hasNext() const noexcept { return stream_ ? haveAhead_ : next_ < lines_.size(); }
    void advance();
    void deliver(const ScriptLine& line, World& world);
    std::vector<ScriptLine> lines_;
    size_t next_ = 0;
    std::unique_ptr<ScriptStream> stream_;
    ScriptLine ahead_;
    bool haveAhead_ = false;
    bool primed_ = false;
    size_t delivered_ = 0;
    std::string failure_;
    std::function<void(const ScriptLine&)> onDeliver_;
};

}  // namespace convoy::app
