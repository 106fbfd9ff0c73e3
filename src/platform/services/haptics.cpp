#include "platform/services/haptics.h"

#include <algorithm>

#include "platform/services/app_settings.h"
#include "platform/store/store.h"

namespace convoy::haptics {

namespace {
Device g_device = nullptr;
}

void setDevice(Device device) noexcept { g_device = device; }

void pulse(int32_t milliseconds) {
    if (!g_device || milliseconds <= 0 || !settings::vibrationOn(Store::current())) return;
    g_device(std::min(milliseconds, kMaxPulseMs));
}

}  // namespace convoy::haptics
