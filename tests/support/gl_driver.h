#pragma once
// The GL driver keeps a few allocations to the end and is unloaded with the window, after
// which the leak checker cannot tell whose they were (it names the test program instead).
// Call keepGlDriverLoaded() once a context exists, as the program does for its own windows.
#include "platform/app/frontend.h"

namespace convoy::test {
inline void keepGlDriverLoaded() { app::keepGraphicsDriverLoaded(); }
}  // namespace convoy::test
