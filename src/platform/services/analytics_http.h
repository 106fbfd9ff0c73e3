#pragma once
// The collector sink: with --analytics-url, every report is also sent to an HTTP collector.
// A report gets a unique id ("<run id>-<n>") and is written to the durable outbox
// (platform/store/outbox.h) before write() returns. A background thread POSTs the waiting
// reports in order, as JSON arrays of up to `batchSize` objects (each with its "id"). What
// an answer does is answerTo()'s rule: a 2xx removes the batch from the outbox; a refused
// batch is split until the report the collector refuses stands alone, and that one is
// dropped with one line; anything else leaves the batch, and the thread tries again after a
// back-off that doubles up to `maxRetrySeconds`. The outbox keeps at most `outboxLimit`
// reports, dropping the oldest with one line giving the count. Reports left at exit
// (offline, or killed) are sent on the next run, so the collector sees each report at least
// once and drops repeats by id.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    // close() keeps delivering for at most this long, whatever the collector does, then
    // leaves the rest to the next run. A failing collector keeps its back-off there: one
    // last try at most, and only if one falls due in that time.
    double closeWaitSeconds = 1.5;
    std::size_t outboxLimit = 10000;
};

// What the sender does with a collector's answer (an HTTP status; 0 when none came).
enum class Answer : uint8_t {
    Delivered,  // 2xx: out of the outbox
    Retry,      // 408, 429, 5xx, no answer and anything unexpected: kept, tried again later
    Refused,    // any other 4xx: the collector will never take it as it is
};
Answer answerTo(long status);

// The URL as it may be printed: user information (a password) replaced by "***".
std::string maskedUrl(std::string_view url);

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
