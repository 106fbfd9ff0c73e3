#pragma once
// The browser build's test programs run under node (ctest --preset web), where a test
// cannot start the convoy program as a child, fork, send signals or take file locks, open
// a window, a GPU or a sound device, or serve HTTP on loopback from a thread. Such a test
// starts with SKIP_UNDER_NODE(reason): skipped there with that one-line reason, run as
// before everywhere else.
#include <gtest/gtest.h>

namespace convoy::test::node {
inline constexpr const char* kProgram = "runs the convoy program as a child process";
inline constexpr const char* kProcesses = "forks or kills a child process";
inline constexpr const char* kLock = "emscripten's flock() takes no lock, so nothing refuses a second taker";
inline constexpr const char* kDevice = "needs a window, a GPU or a sound device";
inline constexpr const char* kHttp = "needs a loopback HTTP collector and the sender thread";
inline constexpr const char* kPipes = "needs pipes, FIFOs or endless devices read as they come";
inline constexpr const char* kCapture =
    "gtest's capture of standard output needs dup() of fd 1, which node's raw files refuse";
}  // namespace convoy::test::node

#ifdef __EMSCRIPTEN__
#define SKIP_UNDER_NODE(reason) GTEST_SKIP() << "under node: " << (reason)
#else
#define SKIP_UNDER_NODE(reason) static_cast<void>(0)
#endif
