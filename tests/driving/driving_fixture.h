#pragma once
#include <gtest/gtest.h>

#include "driving/player_controller.h"
#include "driving/wheel_trail.h"
#include "game/fixtures.h"
#include "game/game_manager.h"
#include "platform/core/contact.h"
#include "platform/core/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/joystick.h"

namespace drivingtest {

// Headings read back in 0..360; compares two of them across the wrap.
inline float headingGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

// A contact report as the physics world sends it, for tests that must fix the order of
// several reports within one step (the world's own order is not part of the rules).
inline convoy::Contact contactWith(convoy::GameObject& other) {
    convoy::Contact c;
    c.other = other.ref();
    return c;
}

// A level with the five cars and a game manager; the player's car carries the controller,
// its surface component, two front wheels, a steering handle and one joystick.
struct DrivingLevel : ::testing::Test {
    gametest::FreshStore store;
    convoy::World w;
    convoy::GameObject* car = nullptr;
    game::PlayerController* pc = nullptr;
    game::WheelTrail* trail = nullptr;
    game::GameManager* gm = nullptr;

    void SetUp() override {
        convoy::Input::instance().reset();
        w.registerScene("Driving Fixture", [](convoy::World& w) {
            convoy::GameObject& car = gametest::addCars(w);
            car.addComponent<game::WheelTrail>();
            auto& pc = car.addComponent<game::PlayerController>();
            convoy::GameObject& left = w.create("LeftWheel", &car);
            left.transform().setLocalPosition({-0.8f, 0.3f, 1.0f});
            convoy::GameObject& right = w.create("RightWheel", &car);
            right.transform().setLocalPosition({0.8f, 0.3f, 1.0f});
            pc.leftWheel = left.ref();
            pc.rightWheel = right.ref();
            convoy::GameObject& handle = w.create("Handle");
            handle.transform().setLocalPosition({0, 5, 7});
            pc._handle = handle.ref();
            convoy::GameObject& stick = w.create("Joystick");
            auto& j = stick.addComponent<convoy::Joystick>();
            j.kind = convoy::JoystickKind::Floating;
            pc._joystickFloating = convoy::Ref<convoy::Joystick>(&j);
            w.create("GameManager").addComponent<game::GameManager>();
        });
        ASSERT_TRUE(w.loadScene("Driving Fixture"));
        car = w.find("PlayerCar");
        pc = car->getComponent<game::PlayerController>();
        trail = car->getComponent<game::WheelTrail>();
        gm = game::GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
    }
    void TearDown() override { convoy::Input::instance().reset(); }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) w.frame(0.02f);
    }
    void stick(float h, float v) { convoy::Input::instance().setScriptedStick(convoy::Vec2{h, v}); }
    convoy::Transform& wheel(bool left) { return (left ? pc->leftWheel : pc->rightWheel)->transform(); }
    float heading() const { return car->transform().eulerAngles().y; }

    // The car's own body made dynamic (the fixture's cars are kinematic), with a car-sized box.
    convoy::Rigidbody& dynamicCarBody(bool gravity) {
        auto* rb = car->getComponent<convoy::Rigidbody>();
        rb->isKinematic = false;
        rb->useGravity = gravity;
        rb->freezeRotation = true;
        car->getComponent<convoy::BoxCollider>()->size = {1.6f, 1, 3};
        return *rb;
    }

    // A static box with a tag; the physics world sees it at once.
    convoy::GameObject& box(const std::string& tag, convoy::Vec3 pos, convoy::Vec3 size) {
        convoy::GameObject& o = w.create(tag + "Box");
        o.setTag(tag);
        o.transform().setPosition(pos);
        o.addComponent<convoy::BoxCollider>().size = size;
        w.system<convoy::PhysicsWorld>().syncTransforms();
        return o;
    }
};

}  // namespace drivingtest
