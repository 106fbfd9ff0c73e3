#pragma once
#include <gtest/gtest.h>

#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace uitest {

using namespace convoy;

inline GameObject& uiObject(World& w, const char* name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                            Vec2 size, Vec2 position) {
    GameObject& o = w.create(name, parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.sizeDelta = size;
    rt.anchoredPosition = position;
    return o;
}

// A world with one canvas on a screen of the given size.
struct UiFixture : ::testing::Test {
    World world;
    GameObject* canvas = nullptr;

    void SetUp() override {
        Input::instance().reset();
        Input::instance().setScreenSize({540, 960});
        registerUiTypes();
        canvas = &world.create("Canvas");
        canvas->addComponent<Canvas>();
    }
    void TearDown() override { Input::instance().reset(); }

    // One frame with the pointer at `p` (down or up), as the app would write it.
    void frame(bool down, Vec2 p) {
        Input::instance().beginFrame();
        Input::instance().setPointer(down, p);
        world.frame(1.0f / 60.0f);
    }
    void click(Vec2 p) {
        frame(true, p);
        frame(false, p);
    }
};

inline void expectRect(const Rect& r, Vec2 min, Vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

}  // namespace uitest
