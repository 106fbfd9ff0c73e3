// The analytics front: stamps each report with the scene clock, writes its trace line and
// passes it to the sinks in the order they were added.
#include "platform/services/analytics.h"

#include "platform/core/json_writer.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

namespace convoy::analytics {

namespace {
// Turns the game's progress and event calls into reports and fans them out. The public calls that
// make reports each fill a Report and go through report(), which traces it before any sink sees
// it. Sinks are owned here, while the current front is only a borrowed pointer. poll() and close()
// pass straight to the sinks, and the destructor closes whatever was not closed by hand.
Analytics* g_current = nullptr;

Analytics& fallback() {
    static Analytics front;
    return front;
}

// Without a world the time is 0, so a report can be made before a scene exists.
double now() { return World::exists() ? World::current().timeExact() : 0.0; }
}  // namespace

std::string_view statusName(Status status) {
    switch (status) {
        case Status::Start: return "start";
        case Status::Complete: return "complete";
        case Status::None: break;
    }
    return "";
}

// Appends without clearing `out`. Optional fields bring their own leading comma, since "t" always
// precedes them. Score is tested for presence, not value: a score of 0 still ends the object with
// ,"score":0}.
void appendJson(std::string& out, const Report& r, std::string_view id) {
    out += '{';
    if (!id.empty()) {
        out += "\"id\":";
        json::appendString(out, id);
        out += ',';
    }
    out += "\"t\":";
    json::appendNumber(out, r.t);
    out += ",\"service\":";
    json::appendString(out, r.service);
    out += ",\"op\":";
    json::appendString(out, r.op);
    if (r.status != Status::None) {
        out += ",\"status\":";
        json::appendString(out, statusName(r.status));
    }
    if (!r.name.empty()) {
        out += ",\"name\":";
        json::appendString(out, r.name);
    }
    if (r.score) {
        out += ",\"score\":";
        json::appendNumber(out, int64_t(*r.score));
    }
    out += '}';
}

Analytics::~Analytics() { close(); }

Analytics& Analytics::current() { return g_current ? *g_current : fallback(); }
// Not owned: reset it before that front is destroyed, or current() returns a dangling reference.
void Analytics::setCurrent(Analytics* analytics) { g_current = analytics; }

void Analytics::addSink(std::unique_ptr<Sink> sink) {
    // Dropping null here lets the loops below call sinks unchecked.
    if (sink) sinks_.push_back(std::move(sink));
}

void Analytics::initialise() { report({now(), "progression", "init", Status::None, {}, std::nullopt}); }

void Analytics::progression(Status status, std::string_view name) {
    report({now(), "progression", "progress", status, name, std::nullopt});
}

void Analytics::progression(Status status, std::string_view name, int32_t score) {
    report({now(), "progression", "progress", status, name, score});
}

void Analytics::event(std::string_view name) { report({now(), "events", "event", Status::None, name, std::nullopt}); }

void Analytics::flush() { report({now(), "events", "flush", Status::None, {}, std::nullopt}); }

void Analytics::report(const Report& r) {
    {
        // Any op not named here is traced as a flush, so a new op needs its own branch.
        std::string_view type = r.op == "init"       ? "analytics.init"
                                : r.op == "progress" ? "analytics.progression"
                                : r.op == "event"    ? "analytics.event"
                                                     : "analytics.flush";
        Trace::Line line = traceEvent(type);
        line.field("service", r.service);
        if (r.status != Status::None) line.field("status", statusName(r.status));
        if (!r.name.empty()) line.field("name", r.name);
        if (r.score) line.field("score", int64_t(*r.score));
    }
    for (auto& sink : sinks_) sink->write(r);
}

void Analytics::poll() {
    for (auto& sink : sinks_) sink->poll();
}

void Analytics::close() {
    if (closed_) return;
    // Set first, so the destructor after an explicit close() does nothing.
    closed_ = true;
    for (auto& sink : sinks_) sink->close();
}

std::string Analytics::failure() const {
    for (const auto& sink : sinks_)
        if (std::string f = sink->failure(); !f.empty()) return f;
    return {};
}

}  // namespace convoy::analytics
