#include <gtest/gtest.h>

#include "platform/core/world.h"

using namespace convoy;

namespace {
std::vector<std::string> g_log;

struct Logger : Component {
    std::string label;
    void onCreate() override { g_log.push_back(label + ".create"); }
    void onEnable() override { g_log.push_back(label + ".enable"); }
    void onStart() override { g_log.push_back(label + ".start"); }
    void onPhysicsTick() override { g_log.push_back(label + ".physics"); }
    void onFrame() override { g_log.push_back(label + ".frame"); }
    void onLateFrame() override { g_log.push_back(label + ".late"); }
    void onDisable() override { g_log.push_back(label + ".disable"); }
    void onDestroy() override { g_log.push_back(label + ".destroy"); }
    static void describe(TypeBuilder<Logger>& t) { t.name("Logger").field("label", &Logger::label); }
};
}  // namespace

TEST(Lifecycle, SmokeCreatesAllBeforeStartingAny) {
    g_log.clear();
    World w;
    w.registerScene("Fixture", [](World& w) {
        w.create("A").addComponent<Logger>().label = "A";
        w.create("B").addComponent<Logger>().label = "B";
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    w.frame(0.02f);
    std::vector<std::string> expected = {"A.create", "A.enable", "B.create", "B.enable", "A.start", "B.start",
                                         "A.physics", "B.physics", "A.frame", "B.frame", "A.late", "B.late"};
    EXPECT_EQ(g_log, expected);
}
