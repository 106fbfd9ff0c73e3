// The vibration front: the player's setting and a missing device both silence it, and a
// long request is cut to a short pulse.
#include <gtest/gtest.h>

#include <vector>

#include "platform/services/app_settings.h"
#include "platform/services/haptics.h"
#include "platform/store/store.h"

using namespace convoy;

namespace {

std::vector<int32_t> g_pulses;
void recordPulse(int32_t ms) { g_pulses.push_back(ms); }

struct Haptics : ::testing::Test {
    std::unique_ptr<Store> store = Store::inMemory();
    void SetUp() override {
        g_pulses.clear();
        Store::setCurrent(store.get());
        haptics::setDevice(&recordPulse);
    }
    void TearDown() override {
        haptics::setDevice(nullptr);
        Store::setCurrent(nullptr);
    }
};

}  // namespace

TEST_F(Haptics, PulsesWhileTheSettingIsOnWhichItIsByDefault) {
    haptics::pulse(40);
    settings::setVibrationOn(*store, false);
    haptics::pulse(40);
    settings::setVibrationOn(*store, true);
    haptics::pulse(25);
    EXPECT_EQ(g_pulses, (std::vector<int32_t>{40, 25}));
}

TEST_F(Haptics, LongRequestsAreCutAndEmptyOnesDropped) {
    for (int32_t ms : {0, -5, 1, haptics::kMaxPulseMs, haptics::kMaxPulseMs + 1, 60000}) haptics::pulse(ms);
    EXPECT_EQ(g_pulses, (std::vector<int32_t>{1, haptics::kMaxPulseMs, haptics::kMaxPulseMs, haptics::kMaxPulseMs}));
}

TEST_F(Haptics, NoDeviceNoVibration) {
    haptics::setDevice(nullptr);
    haptics::pulse(40);
    EXPECT_TRUE(g_pulses.empty());
}
