#pragma once
// The GL driver keeps a few allocations to the end and is unloaded with the window, after
// which the leak checker cannot tell whose they were (it names the test program instead).
// Call keepGlDriverLoaded() once a context exists: every library loaded by then stays
// loaded, so those allocations keep the driver's name and its suppressions pass them over.
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#include <link.h>
#endif

namespace convoy::test {
inline void keepGlDriverLoaded() {
#ifndef __EMSCRIPTEN__
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}
}  // namespace convoy::test
