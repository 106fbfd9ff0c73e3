#include "platform/app/frontend.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#include <link.h>
#endif

namespace convoy::app {

namespace {
FrontendFactory& factorySlot() {
    static FrontendFactory f;
    return f;
}
FrontendFactory& offscreenSlot() {
    static FrontendFactory f;
    return f;
}
}  // namespace

bool HeadlessFrontend::screenshot(const std::filesystem::path& file, std::string* error) {
    if (error) *error = "cannot write the screenshot " + file.string() + ": a headless run draws nothing";
    return false;
}

void setWindowFrontendFactory(FrontendFactory factory) { factorySlot() = std::move(factory); }
const FrontendFactory& windowFrontendFactory() { return factorySlot(); }
void setOffscreenFrontendFactory(FrontendFactory factory) { offscreenSlot() = std::move(factory); }
const FrontendFactory& offscreenFrontendFactory() { return offscreenSlot(); }

void keepGraphicsDriverLoaded() {
#ifndef __EMSCRIPTEN__
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace convoy::app
