#pragma once
// Small components for the engine core's tests: each logs its hooks as "<label>.<hook>"
// into one shared log, and may run a test-supplied action in any hook.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/list.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace coretest {

inline std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// Only the events whose text contains `part`.
inline std::vector<std::string> eventsWith(const std::string& part) {
    std::vector<std::string> out;
    for (const auto& e : events())
        if (e.find(part) != std::string::npos) out.push_back(e);
    return out;
}

struct Hooked : convoy::Component {
    std::string label;
    std::function<void(Hooked&)> atCreate, atEnable, atDisable, atStart, atPhysics, atFrame, atLate, atDestroy;

    void note(const char* hook, const std::function<void(Hooked&)>& fn) {
        events().push_back(label + "." + hook);
        if (fn) fn(*this);
    }
    void onCreate() override { note("create", atCreate); }
    void onEnable() override { note("enable", atEnable); }
    void onDisable() override { note("disable", atDisable); }
    void onStart() override { note("start", atStart); }
    void onPhysicsTick() override { note("physics", atPhysics); }
    void onFrame() override { note("frame", atFrame); }
    void onLateFrame() override { note("late", atLate); }
    void onDestroy() override { note("destroy", atDestroy); }

    // Delayed-call targets.
    void Mark() { events().push_back(label + ".Mark"); }
    void Other() { events().push_back(label + ".Other"); }

    static void describe(convoy::TypeBuilder<Hooked>& t) {
        t.name("Hooked").field("label", &Hooked::label).method("Mark", &Hooked::Mark).method("Other", &Hooked::Other);
    }
};

// A Hooked labelled before it is added, so even its creation hook is logged with its label.
inline Hooked& addHooked(convoy::GameObject& o, const std::string& label) {
    auto h = std::make_unique<Hooked>();
    h->label = label;
    return static_cast<Hooked&>(o.addComponent(std::move(h), convoy::typeInfoOf<Hooked>()));
}

// An object named `name` carrying a Hooked labelled the same.
inline Hooked& hooked(convoy::World& w, const std::string& name, convoy::GameObject* parent = nullptr) {
    return addHooked(w.create(name, parent), name);
}

// Resets the log and quiets it for each test.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { events().clear(); }
    void TearDown() override { events().clear(); }
};

}  // namespace coretest
