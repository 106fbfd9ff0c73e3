#include "platform/app/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace convoy::app {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

#ifndef __EMSCRIPTEN__
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];

void requestStop(int) { g_stopRequested = 1; }
#endif

}  // namespace

void reopenClosedStandardStreams() {
#ifndef __EMSCRIPTEN__
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the lower ones are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
#endif
}

void ignoreBrokenPipes() {
#ifndef __EMSCRIPTEN__
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

StopSignals::StopSignals() {
    g_stopRequested = 0;
#ifndef __EMSCRIPTEN__
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way go on; only waits (poll) come back early.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &action, &g_before[i]);
#endif
}

StopSignals::~StopSignals() {
#ifndef __EMSCRIPTEN__
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &g_before[i], nullptr);
#endif
}

bool stopRequested() noexcept { return g_stopRequested != 0; }

}  // namespace convoy::app
