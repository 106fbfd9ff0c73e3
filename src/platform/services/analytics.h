#pragma once
// The game's two analytics services (progression and events) behind one front. The game
// calls the front; the front writes every report as an "analytics.*" trace line and hands
// it to each sink: the JSON Lines file of the data folder (analytics_file.h) and, when the
// run was given a collector, the HTTP outbox (analytics_http.h). Reports are made on the
// main thread; a sink that works in the background keeps that work to itself and never
// blocks the call.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convoy::analytics {

enum class Status : uint8_t { None, Start, Complete };
std::string_view statusName(Status status);  // "", "start", "complete"

// One report. The views live only for the call that hands the report over.
struct Report {
    double t = 0;              // scaled seconds since the scene started, as in the trace
    std::string_view service;  // "progression" or "events"
    std::string_view op;       // "init", "progress", "event" or "flush"
    Status status = Status::None;
    std::string_view name;  // progression or event name; empty for init and flush
    std::optional<int32_t> score;
};

// {"t":..,"service":..,"op":..[,"status":..][,"name":..][,"score":..]}, with "id" first when
// `id` is not empty. No newline.
void appendJson(std::string& out, const Report& report, std::string_view id = {});

class Sink {
public:
    virtual ~Sink() = default;
    // Takes the report before the call returns (a durable sink has stored it by then).
    virtual void write(const Report& report) = 0;
    // Once per frame on the main thread: background results are taken in here.
    virtual void poll() {}
    // End of the run: finish what can be finished within a short bound.
    virtual void close() {}
    // One line on why reports were lost (a write or the close failed); empty while none were.
    virtual std::string failure() const { return {}; }
};

class Analytics {
public:
    Analytics() = default;
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // The front the game's components use. Without one set, a front with no sinks (the
    // reports still reach the trace); setCurrent(nullptr) returns to it.
    static Analytics& current();
    static void setCurrent(Analytics* analytics);

    void addSink(std::unique_ptr<Sink> sink);
    std::size_t sinkCount() const noexcept { return sinks_.size(); }

    // Progression service.
    void initialise();
    void progression(Status status, std::string_view name);
    void progression(Status status, std::string_view name, int32_t score);
    // Event service.
    void event(std::string_view name);
    void flush();  // send the buffered events now

    void poll();
    void close();
    // The first sink's failure line, empty when every report went out.
    std::string failure() const;

private:
    void report(const Report& r);
    std::vector<std::unique_ptr<Sink>> sinks_;
    bool closed_ = false;
};

}  // namespace convoy::analytics
