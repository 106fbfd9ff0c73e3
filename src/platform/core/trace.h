#pragma once
// The trace: one JSON object per line for everything worth replaying or checking.
// Every line has t (scaled seconds since the scene started), frame, scene and type.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace convoy {

class Trace {
public:
    static Trace& instance();

    bool open(const std::filesystem::path& file, std::string* error = nullptr);
    void captureToMemory();  // for tests: lines kept in memory, read with captured()
    const std::string& captured() const { return memory_; }
    // Closes the file; false when it, or any line written to it, failed (see failure()).
    bool close();
    bool enabled() const noexcept { return enabled_; }
    // Why the trace file could not be written ("No space left on device"), empty while every
    // line has gone out. After a failure no more lines are written.
    const std::string& failure() const noexcept { return failure_; }

    class Line {
    public:
        ~Line();
        Line(Line&&) = delete;
        Line& field(std::string_view key, std::string_view value);
        Line& field(std::string_view key, const char* value) { return field(key, std::string_view(value)); }
        Line& field(std::string_view key, const std::string& value) { return field(key, std::string_view(value)); }
        Line& field(std::string_view key, int value) { return field(key, int64_t(value)); }
        Line& field(std::string_view key, int64_t value);
        Line& field(std::string_view key, uint64_t value) { return field(key, int64_t(value)); }
        Line& field(std::string_view key, double value);
        Line& field(std::string_view key, float value);
        Line& field(std::string_view key, bool value);
        Line& field(std::string_view key, Vec3 value);
        Line& field(std::string_view key, const std::vector<int>& values);
        Line& field(std::string_view key, const std::vector<std::string>& values);
        Line& raw(std::string_view key, std::string_view json);  // an already-formed JSON value

    private:
        friend class Trace;
        explicit Line(Trace* trace) : trace_(trace) {}
        Trace* trace_;  // null when tracing is off
    };

    // Starts a line of the given type; it is written when the Line goes out of scope.
    Line event(std::string_view type);

    // Also hands every line, without its newline, to `mirror` as it is written (the browser
    // build's console); null stops that. A plain function, so tracing allocates nothing more.
    void setMirror(void (*mirror)(std::string_view line)) noexcept { mirror_ = mirror; }

private:
    void finish();
    bool enabled_ = false;
    bool toMemory_ = false;
    std::FILE* file_ = nullptr;
    void (*mirror_)(std::string_view) = nullptr;
    std::string line_;
    std::string memory_;
    std::string failure_;
    void fail();
};

inline Trace::Line traceEvent(std::string_view type) { return Trace::instance().event(type); }

}  // namespace convoy
