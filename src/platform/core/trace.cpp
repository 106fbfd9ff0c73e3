/*
 * Formats each event into one shared buffer and sends it to a file or to memory. event() writes
 * the opening fields and returns a Line whose field() calls append to that buffer; when the Line
 * ends, its destructor calls finish(), which closes the object and sends it. Because the buffer is
 * shared, one Line must end before the next event() begins. A write error stops the trace through
 * fail(), and close() reports it later.
 */
#include "platform/core/trace.h"

#include <cerrno>
#include <cstring>

#include "platform/core/json_writer.h"
#include "platform/core/world.h"

namespace convoy {

Trace& Trace::instance() {
    static Trace trace;
    return trace;
}

bool Trace::open(const std::filesystem::path& file, std::string* error) {
    close();
    // Cleared after close(), which may itself record a failure of the previous file.
    failure_.clear();
    file_ = std::fopen(file.c_str(), "w");
    if (!file_) {
        if (error) *error = "cannot write the trace file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    enabled_ = true;
    return true;
}

void Trace::captureToMemory() {
    close();
    toMemory_ = true;
    enabled_ = true;
    memory_.clear();
}

bool Trace::close() {
    // The first failure is kept, so a close error never replaces an earlier write error. After
    // fail() the file is already null and only the verdict is left to return.
    if (file_ && std::fclose(file_) != 0 && failure_.empty()) failure_ = std::strerror(errno);
    file_ = nullptr;
    enabled_ = false;
    toMemory_ = false;
    return failure_.empty();
}

void Trace::fail() {
    // finish() zeroes errno before it writes, so zero here means the library gave no reason.
    if (failure_.empty()) failure_ = errno ? std::strerror(errno) : "write error";
    // The rest of the run goes on untraced; the failure is reported when the trace closes.
    std::fclose(file_);
    file_ = nullptr;
    enabled_ = false;
}

Trace::Line Trace::event(std::string_view type) {
    // A Line without a trace ignores its fields and sends nothing, so callers need no check of
    // their own.
    if (!enabled_) return Line(nullptr);
    line_.clear();
    line_ += "{\"t\":";
    // Without a world the line still carries time 0, frame 0 and an empty scene name.
    const bool haveWorld = World::exists();
    json::appendNumber(line_, haveWorld ? World::current().timeExact() : 0.0);
    line_ += ",\"frame\":";
    json::appendNumber(line_, int64_t(haveWorld ? World::current().frameCount() : 0));
    line_ += ",\"scene\":";
    json::appendString(line_, haveWorld ? World::current().sceneName() : std::string());
    line_ += ",\"type\":";
    json::appendString(line_, type);
    return Line(this);
}

void Trace::finish() {
    line_ += "}\n";
    if (toMemory_) {
        memory_ += line_;
    } else if (file_) {
        errno = 0;
        // Flushing each line makes a write error show up at the line that met it, not many lines
        // later.
        if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || std::fflush(file_) != 0) fail();
    }
    // The view drops the final newline and points into line_, so it holds only until the next
    // event.
    if (mirror_) mirror_(std::string_view(line_).substr(0, line_.size() - 1));
}

Trace::Line::~Line() {
    if (trace_) trace_->finish();
}

// The comma can come first unconditionally because event() has already written four fields.
static void key(std::string& out, std::string_view k) {
    out.push_back(',');
    json::appendString(out, k);
    out.push_back(':');
}

Trace::Line& Trace::Line::field(std::string_view k, std::string_view value) {
    if (trace_) {
        key(trace_->line_, k);
        json::appendString(trace_->line_, value);
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, int64_t value) {
    if (trace_) {
        key(trace_->line_, k);
        json::appendNumber(trace_->line_, value);
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, double value) {
    if (trace_) {
        key(trace_->line_, k);
        json::appendNumber(trace_->line_, value);
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, float value) {
    if (trace_) {
        key(trace_->line_, k);
        json::appendNumber(trace_->line_, value);
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, bool value) {
    if (trace_) {
        key(trace_->line_, k);
        trace_->line_ += value ? "true" : "false";
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, Vec3 value) {
    if (trace_) {
        key(trace_->line_, k);
        json::appendVec3(trace_->line_, value);
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, const std::vector<int>& values) {
    if (trace_) {
        key(trace_->line_, k);
        trace_->line_.push_back('[');
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) trace_->line_.push_back(',');
            json::appendNumber(trace_->line_, int64_t(values[i]));
        }
        trace_->line_.push_back(']');
    }
    return *this;
}
Trace::Line& Trace::Line::field(std::string_view k, const std::vector<std::string>& values) {
    if (trace_) {
        key(trace_->line_, k);
        trace_->line_.push_back('[');
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) trace_->line_.push_back(',');
            json::appendString(trace_->line_, values[i]);
        }
        trace_->line_.push_back(']');
    }
    return *this;
}
// The text is appended as it stands, so it must be one complete JSON value without line breaks, or
// the line is no longer one object.
Trace::Line& Trace::Line::raw(std::string_view k, std::string_view jsonText) {
    if (trace_) {
        key(trace_->line_, k);
        trace_->line_ += jsonText;
    }
    return *this;
}

}  // namespace convoy
