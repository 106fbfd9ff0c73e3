#pragma once
// Scripted input: JSON Lines read before the run and delivered in each frame's beforeTicks
// once their time (seconds of unscaled run time) has come, in file order.
//   {"t":0.5,"call":"Type.Method","arg":...}   a control hook on the first active component of that type
//   {"t":1,"tap":"ObjectName"}                 press the button on the first active object of that name
//   {"t":1,"press":"D"} / {"t":2,"release":"D"}  keys "A", "D", "Escape"
//   {"t":1,"stick":[0.5,1]}                    joystick axes, held until changed; [0,0] lets go
// Every delivered line goes to the trace as "input" (the line's fields, its t as "at");
// a line whose object, type or hook is not there goes as "input.error" with the reason
// instead (a tap on an object the tap handler finds no button on: "input", then "input.error").
#include <cstddef>
#include <filesystem>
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

// False and one error line "<name>:<line>: <reason>" on a malformed script.
bool parseInputScript(std::string_view text, std::string_view fileName, std::vector<ScriptLine>& out,
                      std::string& error);
bool loadInputScript(const std::filesystem::path& file, std::vector<ScriptLine>& out, std::string& error);

class ScriptPlayer {
public:
    ScriptPlayer() = default;
    explicit ScriptPlayer(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}
    // Delivers every line whose t has come by `runSeconds`. Call inside beforeTicks.
    void deliverDue(double runSeconds, World& world);
    bool finished() const noexcept { return next_ >= lines_.size(); }
    size_t delivered() const noexcept { return next_; }

private:
    void deliver(const ScriptLine& line, World& world);
    std::vector<ScriptLine> lines_;
    size_t next_ = 0;
};

}  // namespace convoy::app
