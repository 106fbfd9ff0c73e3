// Input scripts (JSON Lines) read, checked and played into the world. Needs nlohmann/json
// for parsing, the trace, Input and the type registry. Each line is parsed in steps (JSON,
// time, kind, the kind's value) into a ScriptLine; a regular file is checked whole on open
// and then read again a line at a time, a pipe is read as it comes with a time limit. The
// player holds only the next line due (or the lines given up front) and delivers each in
// the frame its time falls in, tracing it first.
#include "platform/app/input_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/app/hooks.h"
#include "platform/app/process.h"
#include "platform/core/json_writer.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/text.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

namespace convoy::app {

namespace {

using Json = nlohmann::ordered_json;

// Our own writer, so numbers print exactly as everywhere else in the trace. It stops once
// `out` reaches `limit` bytes: every level of nesting adds a byte, so that also bounds how
// deep it goes into a hostile value. True when all of it was written.
bool appendJson(std::string& out, const Json& v, size_t limit) {
    // Tested on entry as well as at the end, so nested values stop before writing more. Strings go
    // in whole and can carry `out` past the limit, which the last test catches: with a limit of
    // 48, a plain 60-character string writes 62 bytes and gives false.
    if (out.size() >= limit) return false;
    switch (v.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: json::appendNumber(out, v.get<int64_t>()); break;
        case Json::value_t::number_unsigned: {
            const uint64_t u = v.get<uint64_t>();
            // Values up to 9223372036854775807 fit the signed writer and print exactly; larger
            // ones go through double, which may round them.
            if (u <= uint64_t(std::numeric_limits<int64_t>::max())) json::appendNumber(out, int64_t(u));
            else json::appendNumber(out, double(u));
            break;
        }
        case Json::value_t::number_float: json::appendNumber(out, v.get<double>()); break;
        case Json::value_t::string: json::appendString(out, v.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                if (!appendJson(out, e, limit)) return false;
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [k, e] : v.items()) {
                if (!first) out.push_back(',');
                first = false;
                json::appendString(out, k);
                out.push_back(':');
                if (!appendJson(out, e, limit)) return false;
            }
            out.push_back('}');
            break;
        }
        default: out += "null"; break;
    }
    return out.size() <= limit;
}

// A value as a message shows it: its JSON, cut to a short excerpt.
std::string shown(const Json& v) {
    constexpr size_t kShown = 48;
    std::string text;
    // appendJson can stop with exactly 48 bytes written and the value unfinished. The smaller
    // limit of 45 lies below that length, so such a text still counts as too long.
    if (!appendJson(text, v, kShown)) return excerpt(text, kShown - 3);
    return excerpt(text, kShown);
}

std::string typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

// Names match exactly, case included, so "a" is refused. On false `out` keeps its value.
bool keyFromName(std::string_view name, Key& out) {
    if (name == "A") out = Key::A;
    else if (name == "D") out = Key::D;
    else if (name == "Escape") out = Key::Escape;
    else return false;
    return true;
}

// readKind casts an index into this table straight to ScriptLine::Kind and readAction indexes it
// back, so the table, the enum and the 5 in readKind's loop must change together.
const char* const kKinds[] = {"call", "tap", "press", "release", "stick"};  // in ScriptLine::Kind order

bool parseJson(const std::string& text, Json& j, std::string& reason) {
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // Keeps the message from "column" on. Each script line is parsed by itself, so the
        // library's line number says nothing about the file; takeLine puts the real position in
        // front.
        auto at = what.find("column");
        reason = "bad JSON (" + excerpt(at == std::string::npos ? what : what.substr(at), 120) + ")";
        return false;
    } catch (const Json::exception& e) {
        // A number past what a double holds (1e400) and the like.
        std::string what = e.what();
        // Cuts off the library's bracketed exception id; the 2 skips the "] " itself.
        auto at = what.find("] ");
        reason = "bad JSON (" + excerpt(at == std::string::npos ? what : what.substr(at + 2), 120) + ")";
        return false;
    }
    return true;
}

bool readTime(const Json& j, ScriptLine& line, std::string& reason) {
    if (!j.is_object()) {
        reason = "expected a JSON object, got " + typeName(j);
        return false;
    }
    // Must come before the lookup below, because operator[] on a const object requires the key to
    // exist.
    if (!j.contains("t")) {
        reason = "missing \"t\"";
        return false;
    }
    const Json& t = j["t"];
    // is_number() has to be first: get<double>() throws on other types, and only parseJson has a
    // catch. Whole numbers pass too, so 0 and 2 are fine while -0.5 is not.
    if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0) {
        reason = "\"t\" must be a number of seconds, zero or more";
        return false;
    }
    line.t = t.get<double>();
    return true;
}

// The one kind key of the line ("arg" only beside "call").
bool readKind(const Json& j, ScriptLine& line, std::string& reason) {
    // Index of the kind key seen so far, -1 for none. The loop walks the keys present rather than
    // looking up the five kinds, so a misspelled field is an error instead of being ignored. A
    // line with both "tap" and "press" fails at the second one.
    int found = -1;
    for (const auto& [k, v] : j.items()) {
        if (k == "t" || k == "arg") continue;
        int kind = -1;
        for (int i = 0; i < 5; ++i)
            if (k == kKinds[i]) kind = i;
        if (kind < 0) {
            reason = "unknown field \"" + excerpt(k) + "\" (a line is one of call, tap, press, release, stick)";
            return false;
        }
        if (found >= 0) {
            reason = std::string("a line does one thing, got both \"") + kKinds[found] + "\" and \"" + k + "\"";
            return false;
        }
        found = kind;
    }
    if (found < 0) {
        reason = "unknown line kind (expected one of call, tap, press, release, stick)";
        return false;
    }
    // "arg" may stand before "call" in the line, so it can only be judged once the whole object
    // has been walked. Index 0 is "call".
    if (j.contains("arg") && found != 0) {
        reason = "\"arg\" belongs to a \"call\" line";
        return false;
    }
    line.kind = static_cast<ScriptLine::Kind>(found);
    return true;
}

// Whether the value is of the kind the hook takes is checked when the line is played: the
// hook is known only then.
bool readCallArg(const Json& a, ScriptLine& line, std::string& reason) {
    if (a.is_boolean()) line.arg = a.get<bool>();
    else if (a.is_number()) line.arg = numberArg(a.get<double>());
    else if (a.is_string()) line.arg = a.get<std::string>();
    else if (!a.is_null()) {
        reason = "\"arg\" must be a number, string or boolean, got " + typeName(a);
        return false;
    }
    return true;
}

bool readCall(const Json& j, const Json& v, ScriptLine& line, std::string& reason) {
    if (!v.is_string()) {
        reason = "\"call\" must be a string \"Type.Method\"";
        return false;
    }
    const std::string& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    // Exactly one dot with text on both sides: "Car.Stop" splits into "Car" and "Stop", while
    // ".Stop", "Car." and "A.B.C" are refused. Whether the type and method exist is only known at
    // delivery, in deliverCall.
    if (dot == std::string::npos || dot == 0 || dot + 1 == s.size() || s.find('.', dot + 1) != std::string::npos) {
        reason = "\"call\" must look like \"Type.Method\", got " + shown(v);
        return false;
    }
    line.type = s.substr(0, dot);
    line.method = s.substr(dot + 1);
    auto a = j.find("arg");
    return a == j.end() || readCallArg(*a, line, reason);
}

bool readStick(const Json& v, ScriptLine& line, std::string& reason) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
        reason = "\"stick\" must be two numbers [x, y]";
        return false;
    }
    const double x = v[0].get<double>(), y = v[1].get<double>();
    // Both ends are allowed, so 1 passes and 1.01 does not. The test runs on the doubles, before
    // they are narrowed to float, and its negated form also refuses a value that compares false
    // with everything.
    if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1)) {
        reason = "\"stick\" axes must lie in -1..1";
        return false;
    }
    line.stick = Vec2{float(x), float(y)};
    return true;
}

// The value under the line's kind key, checked for that kind.
bool readAction(const Json& j, ScriptLine& line, std::string& reason) {
    const char* kind = kKinds[int(line.kind)];
    // The key is sure to be there, because readKind took line.kind from it.
    const Json& v = j[kind];
    switch (line.kind) {
        case ScriptLine::Kind::Call: return readCall(j, v, line, reason);
        case ScriptLine::Kind::Tap:
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
                reason = "\"tap\" must name an object";
                return false;
            }
            line.object = v.get<std::string>();
            return true;
        case ScriptLine::Kind::Press:
        case ScriptLine::Kind::Release:
            // keyFromName stores line.key as part of the test, so nothing is left to do on
            // success.
            if (!v.is_string() || !keyFromName(v.get_ref<const std::string&>(), line.key)) {
                reason = std::string("\"") + kind + "\" takes a key \"A\", \"D\" or \"Escape\", got " + shown(v);
                return false;
            }
            return true;
        case ScriptLine::Kind::Stick: return readStick(v, line, reason);
    }
    return true;
}

// Every field but "t", as JSON text for the trace. Checked already: plain values, or the
// stick's two numbers.
void keepFields(const Json& j, ScriptLine& line) {
    // The ordered JSON type keeps the fields in the order they were written, so the trace shows
    // them that way. A null "arg" is kept as well.
    for (const auto& [k, val] : j.items()) {
        if (k == "t") continue;
        std::string text;
        appendJson(text, val, std::numeric_limits<size_t>::max());
        line.fields.emplace_back(k, std::move(text));
    }
}

// Parses one non-empty line; false and a reason (without the position) on failure.
bool parseLine(const std::string& text, ScriptLine& line, std::string& reason) {
    Json j;
    if (!parseJson(text, j, reason)) return false;
    // The order of the steps matters: readTime proves that the value is an object, readKind then
    // walks its keys and sets line.kind, and readAction switches on that kind.
    if (!readTime(j, line, reason)) return false;
    if (!readKind(j, line, reason)) return false;
    if (!readAction(j, line, reason)) return false;
    keepFields(j, line);
    return true;
}

void writeFields(Trace::Line& out, const ScriptLine& line) {
    out.field("at", line.t);
    // The values are JSON text already, so they go in raw; written as strings they would be quoted
    // a second time.
    for (const auto& [k, v] : line.fields) out.raw(k, v);
}

}  // namespace

namespace {

// One raw line of a script, numbered from 1: blank lines are skipped; t may not go back.
// Returns 1 for a line put in `out`, 0 for a blank one, -1 on an error.
int takeLine(std::string_view raw, int number, std::string_view fileName, double& lastT, bool& any, ScriptLine& out,
             std::string& error) {
    const std::string where = excerpt(fileName, 200) + ":" + std::to_string(number) + ": ";
    // Tested before parsing, so the JSON parser gets no line above the limit. readRaw relies on
    // this test to turn down the overlong lines it cuts short.
    if (raw.size() > kMaxScriptLineBytes) {
        error = where + "the line is longer than " + std::to_string(kMaxScriptLineBytes) + " bytes";
        return -1;
    }
    // Lets files with CRLF line ends through. It comes before the blank test, so a line holding
    // just "\r" counts as blank.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.find_first_not_of(" \t") == std::string_view::npos) return 0;
    out = ScriptLine{};
    out.lineNumber = number;
    std::string reason;
    if (!parseLine(std::string(raw), out, reason)) {
        error = where + reason;
        return -1;
    }
    // Equal times are allowed and play in file order: 1.5 after 1.5 passes, 1.4 after 1.5 fails.
    // deliverDue stops at the first line not yet due, so it depends on this order.
    if (any && out.t < lastT) {
        std::string a, b;
        json::appendNumber(a, out.t);
        json::appendNumber(b, lastT);
        error = where + "t goes backwards (" + a + " after " + b + ")";
        return -1;
    }
    lastT = out.t;
    any = true;
    return 1;
}

}  // namespace

bool parseInputScript(std::string_view text, std::string_view fileName, std::vector<ScriptLine>& out,
                      std::string& error) {
    out.clear();
    int number = 0;
    double lastT = 0;
    bool any = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ScriptLine line;
        const int r = takeLine(raw, ++number, fileName, lastT, any, line, error);
        // `out` still holds the lines before the bad one, so callers must go by the result.
        if (r < 0) return false;
        if (r > 0) out.push_back(std::move(line));
    }
    return true;
}

bool loadInputScript(const std::filesystem::path& file, std::vector<ScriptLine>& out, std::string& error) {
    out.clear();
    ScriptStream stream;
    if (!stream.open(file, error)) return false;
    ScriptLine line;
    while (stream.next(line, error)) out.push_back(std::move(line));
    // next() returns false both at the end and on a failure; the error text tells them apart.
    return error.empty();
}

// --- reading a script as a stream ----------------------------------------------------------------

ScriptStream::~ScriptStream() {
    // open() can fail after the descriptor exists, on a directory or a bad line, and leaves
    // closing it to this destructor.
    if (fd_ >= 0) ::close(fd_);
}

bool ScriptStream::open(const std::filesystem::path& file, std::string& error) {
    name_ = file.string();
    const std::string shownName = excerpt(name_, 200);
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly for ever.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot read the input script " + shownName + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the answer is about the very file
    // that will be read.
    if (::fstat(fd_, &st) != 0) {
        error = "cannot read the input script " + shownName + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read the input script " + shownName + ": it is a directory";
        return false;
    }
    // Pipes, terminals and devices cannot be read twice, so their lines are checked only as they
    // are played.
    stream_ = !S_ISREG(st.st_mode);
    if (stream_) return true;
    // A file is checked whole now, one line in memory at a time, then read again as it plays.
    ScriptLine line;
    while (next(line, error)) {
    }
    if (!error.empty()) return false;
    rewind();
    return true;
}

// The reader's state has to go back together with the file offset. If lastT_ kept the 30 of a
// script's last line, its first line would be refused as going backwards; if eof_ stayed set, the
// second reading would end at once.
void ScriptStream::rewind() {
    ::lseek(fd_, 0, SEEK_SET);
    buffer_.clear();
    start_ = 0;
    eof_ = false;
    number_ = 0;
    lastT_ = 0;
    any_ = false;
}

bool ScriptStream::fill(std::string& error) {
    const std::string shownName = excerpt(name_, 200);
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    constexpr size_t kChunk = 64 * 1024;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(waitSeconds_));
    for (;;) {
        if (stream_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) {
                // Asked to stop: the script ends here rather than after the wait.
                if (stopRequested()) {
                    error.clear();
                    return false;
                }
                continue;
            }
            if (ready == 0) {
                char wait[32];
                std::snprintf(wait, sizeof wait, "%g", waitSeconds_);
                error = shownName + ":" + std::to_string(number_ + 1) + ": no complete line came within " + wait + " s";
                return false;
            }
        }
        const size_t had = buffer_.size();
        buffer_.resize(had + kChunk);
        const ssize_t n = ::read(fd_, buffer_.data() + had, kChunk);
        buffer_.resize(had + static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0) return true;
        if (n == 0) {
            eof_ = true;
            return true;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        error = "cannot read the input script " + shownName + ": " + std::strerror(errno);
        return false;
    }
}

ScriptStream::Read ScriptStream::readRaw(std::string& line, std::string& error) {
    size_t searched = start_;
    for (;;) {
        const size_t nl = buffer_.find('\n', searched);
        if (nl != std::string::npos) {
            line.assign(buffer_, start_, nl - start_);
            start_ = nl + 1;
            return Read::Line;
        }
        // The one byte copied beyond the limit is what makes takeLine refuse the line. Cut to
        // exactly the limit, it would go on to the parser as if it were complete.
        if (buffer_.size() - start_ > kMaxScriptLineBytes) {
            // Too long already: no need to read the rest of it (it may never end: /dev/zero).
            line.assign(buffer_, start_, kMaxScriptLineBytes + 1);
            start_ = buffer_.size();
            return Read::Line;
        }
        if (eof_) {
            // A last line without a newline still counts; only an empty rest is the end.
            if (start_ == buffer_.size()) return Read::End;
            line.assign(buffer_, start_, std::string::npos);
            start_ = buffer_.size();
            return Read::Line;
        }
        // Bytes already searched hold no newline, so the next search starts where new data will
        // begin. fill() removes start_ bytes from the front: with 150 in the buffer and start_ at
        // 100, that is position 50.
        searched = buffer_.size() - start_;
        if (!fill(error)) return Read::Failed;
    }
}

bool ScriptStream::next(ScriptLine& out, std::string& error) {
    // Cleared first, because callers read an empty error after false as a normal end.
    error.clear();
    if (fd_ < 0) return false;
    std::string raw;
    for (;;) {
        switch (readRaw(raw, error)) {
            case Read::End: return false;
            case Read::Failed: return false;
            case Read::Line: break;
        }
        const int r = takeLine(raw, ++number_, name_, lastT_, any_, out, error);
        if (r < 0) return false;
        if (r > 0) return true;
    }
}

// --- playing ---------------------------------------------------------------------------------------

bool ScriptPlayer::prime(std::string& error) {
    // Set even when the read fails, so deliverDue does not read a second time. Calling this before
    // the first frame lets the caller see a bad first line early; otherwise deliverDue does it and
    // keeps the error in failure_.
    primed_ = true;
    if (!stream_) return true;
    haveAhead_ = stream_->next(ahead_, error);
    return error.empty();
}

void ScriptPlayer::advance() {
    // Counts lines that were rejected as well, since deliver() does not report back.
    ++delivered_;
    if (!stream_) {
        ++next_;
        return;
    }
    std::string error;
    // On a pipe this can hold up the frame until the next line has come or the wait runs out.
    haveAhead_ = stream_->next(ahead_, error);
    if (!error.empty()) failure_ = error;
}

void ScriptPlayer::deliverDue(double runSeconds, World& world) {
    if (!primed_) {
        std::string error;
        if (!prime(error)) failure_ = error;
    }
    // Frame lengths add up in float; a line due at exactly a frame boundary still lands there.
    constexpr double kSlack = 1e-6;
    while (failure_.empty() && hasNext()) {
        const ScriptLine& line = stream_ ? ahead_ : lines_[next_];
        if (line.t > runSeconds + kSlack) break;
        if (onDeliver_) onDeliver_(line);
        deliver(line, world);
        advance();
    }
}

namespace {

void traceRejected(const ScriptLine& line, const std::string& reason) {
    auto out = traceEvent("input.error");
    writeFields(out, line);
    out.field("reason", reason);
}

void traceDelivered(const ScriptLine& line) {
    auto out = traceEvent("input");
    writeFields(out, line);
}

// The "arg" as the script wrote it, cut short for a message; "" when there is none.
std::string givenArg(const ScriptLine& line) {
    for (const auto& [k, v] : line.fields)
        if (k == "arg") return v == "null" ? std::string() : excerpt(v, 48);
    return {};
}

void deliverCall(const ScriptLine& line, World& world) {
    Component* target = world.findFirstComponent(line.type);
    if (!target) {
        if (!TypeRegistry::instance().find(line.type))
            traceRejected(line, "unknown component type \"" + line.type + "\"");
        else traceRejected(line, "no active " + line.type + " in the scene");
        return;
    }
    const MethodInfo* hook = target->typeInfo().method(line.method);
    if (!hook) {
        traceRejected(line, line.type + " has no hook \"" + line.method + "\"");
        return;
    }
    if (const std::string why = hookArgMismatch(*hook, line.arg, givenArg(line)); !why.empty()) {
        traceRejected(line, line.type + "." + line.method + " " + why);
        return;
    }
    traceDelivered(line);
    Binding{line.type, line.method, line.arg}.invoke();
}

void deliverTap(const ScriptLine& line, World& world) {
    GameObject* object = world.find(line.object);
    if (!object) {
        traceRejected(line, "no active object named \"" + line.object + "\"");
        return;
    }
    const TapHandler& handler = tapHandler();
    if (!handler) {
        traceRejected(line, "\"" + line.object + "\" has no button (no button library is registered)");
        return;
    }
    // Traced before the press, so what the button does follows it in the trace.
    traceDelivered(line);
    bool pressed = false;
    try {
        pressed = handler(*object);
    } catch (const std::exception& e) {
        log::error("tap on ", line.object, ": ", e.what());
        // A throwing handler counts as a press, so the error is logged without also tracing that
        // there is no button.
        pressed = true;
    }
    // The "input" event is already out by now, so an object without a button leaves both events in
    // the trace.
    if (!pressed) traceRejected(line, "\"" + line.object + "\" has no button");
}

}  // namespace

void ScriptPlayer::deliver(const ScriptLine& line, World& world) {
    Input& input = Input::instance();
    switch (line.kind) {
        case ScriptLine::Kind::Call: deliverCall(line, world); return;
        case ScriptLine::Kind::Tap: deliverTap(line, world); return;
        case ScriptLine::Kind::Press:
        case ScriptLine::Kind::Release:
            traceDelivered(line);
            input.setKey(line.key, line.kind == ScriptLine::Kind::Press);
            return;
        case ScriptLine::Kind::Stick:
            traceDelivered(line);
            // [0, 0] takes the scripted stick away instead of holding it at the centre; [0.5, 0]
            // sets it, and it is not reset here until another stick line comes.
            if (line.stick.x == 0 && line.stick.y == 0) input.setScriptedStick(std::nullopt);
            else input.setScriptedStick(line.stick);
            return;
    }
}

}  // namespace convoy::app
