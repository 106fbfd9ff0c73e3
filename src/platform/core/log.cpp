/*
 * Routes each message to stderr or, during a capture, to a string in memory, steered by
 * process-wide flags that are not locked.
 */
#include "platform/core/log.h"

#include <cstdio>

namespace convoy::log {

namespace {
bool g_quiet = false;
bool g_capturing = false;
std::string g_captured;
}  // namespace

void write(Level level, std::string_view message) {
    // Capturing overrides quiet, so captured text includes Debug lines.
    if (level == Level::Debug && g_quiet && !g_capturing) return;
    const char* prefix = level == Level::Error ? "error: " : level == Level::Warning ? "warning: " : "";
    if (g_capturing) {
        g_captured.append(prefix).append(message).push_back('\n');
        return;
    }
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

void setQuiet(bool quiet) { g_quiet = quiet; }

void startCapture() {
    g_capturing = true;
    // stopCapture moves the text out, which leaves this string's content unspecified.
    g_captured.clear();
}

std::string stopCapture() {
    g_capturing = false;
    return std::move(g_captured);
}

}  // namespace convoy::log
