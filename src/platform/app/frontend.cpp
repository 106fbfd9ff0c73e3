/*
 * Holds one factory for windowed runs and one for offscreen runs, each in a function-local static
 * built on first use, so registering works even during static initialisation. A slot nobody set
 * reads as an empty function, which callers must test.
 */
#include "platform/app/frontend.h"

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

}  // namespace convoy::app
