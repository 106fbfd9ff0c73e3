#pragma once
// The collector sink: with --analytics-url, every report is also sent to an HTTP collector.
// A report gets a unique id ("<run id>-<n>") and is written to the durable outbox
// (platform/store/outbox.h) before write() returns. A background thread POSTs the waiting
// reports in order, as JSON arrays of up to `batchSize` objects (each with its "id"); a 2xx
// answer removes them from the outbox, anything else (no connection, a timeout, 5xx, any
// other status) leaves them and the thread tries again after a back-off that doubles up to
// `maxRetrySeconds`. Reports left at exit (offline, or killed) are sent on the next run,
// so the collector sees each report at least once and drops repeats by id.
#include <memory>
#include <string>

#include "platform/services/analytics.h"

namespace convoy {
class Outbox;
}

namespace convoy::analytics {

struct HttpSinkSettings {
    std::string url;
    double firstRetrySeconds = 0.25;
    double maxRetrySeconds = 8.0;
    std::size_t batchSize = 64;
    long connectTimeoutMs = 1500;
    long requestTimeoutMs = 4000;
    // close() keeps delivering for at most this long, then leaves the rest to the next run.
    double closeWaitSeconds = 1.5;
};

// Why a build without an HTTP client (the browser's) refuses --analytics-url.
inline constexpr const char* kNoHttpSinkHere =
    "--analytics-url is not available in the browser build (the analytics.jsonl file still is)";
constexpr bool kHttpSinkAvailable =
#ifdef __EMSCRIPTEN__
    false;
#else
    true;
#endif

// True for an http:// or https:// URL with a host and no spaces or control characters.
bool validCollectorUrl(std::string_view url);

// The sink takes the outbox; the backlog it holds is sent first. Null with *error when the
// HTTP client cannot be set up.
std::unique_ptr<Sink> makeHttpSink(std::unique_ptr<Outbox> outbox, HttpSinkSettings settings,
                                   std::string* error = nullptr);

}  // namespace convoy::analytics
