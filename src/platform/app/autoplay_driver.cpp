#include "platform/app/autoplay_driver.h"

namespace convoy::app {

namespace {
AutoplayDriverFactory& factory() {
    static AutoplayDriverFactory f;
    return f;
}
}  // namespace

void setAutoplayDriverFactory(AutoplayDriverFactory f) { factory() = std::move(f); }

std::unique_ptr<AutoplayDriver> makeAutoplayDriver() { return factory() ? factory()() : nullptr; }

}  // namespace convoy::app
