#pragma once
// The --autoplay bot (the engine's autoplay driver): plays the player's car through the on-screen joystick's axes, as a
// player would. It knows the game only by what a player sees: the car tagged "Player", the
// people waiting (tag "Person"), the open assembly point (an active object tagged
// "AssemblyPoint") and how many passengers the car's train carries (read through the
// train component's field table, by name). The stick's up is the world's forward, so the
// stick is simply the flat direction to the target.
//
// Each frame, before the ticks: start the level once through its start control, then
//   - carrying passengers and a point is open: drive to the point, and circle inside it
//     (within circleRadius of its centre) so the car stays while the train unloads;
//   - its train is short (fewer than rammingBelow passengers) and a rival's trailer (tagged
//     with one of the train component's "enemyNames" followed by "Trailer") is within
//     rammingReach: drive into it, as a player cutting that train would;
//   - otherwise: drive at the nearest waiting person; one that it has chased for
//     giveUpSeconds without getting closer is left alone for a while;
//   - nobody to chase: circle about the middle of the map (the world origin).
#include <array>
#include <string>
#include <vector>

#include "platform/app/autoplay_driver.h"
#include "platform/core/handle.h"
#include "platform/core/tag.h"
#include "platform/math/math.h"

namespace convoy {
class World;
class GameObject;
struct FieldInfo;
}  // namespace convoy

namespace game {

class Autoplay : public convoy::app::AutoplayDriver {
public:
    float circleRadius = 2.5f;
    float giveUpSeconds = 4.0f;
    float ignoreSeconds = 8.0f;
    float startDelaySeconds = 0.5f;  // run seconds before it presses start
    int rammingBelow = 4;
    float rammingReach = 8.0f;

    // Sets Input's scripted stick for this frame.
    void steer(convoy::World& world, double runSeconds) override;

    // What it chose last (for tests and the trace).
    enum class Goal { None, Person, Point, Ram, Wander };
    Goal goal() const noexcept { return goal_; }
    convoy::Vec2 lastStick() const noexcept { return stick_; }

private:
    int passengersOf(convoy::GameObject& car);
    convoy::GameObject* nearestPerson(convoy::World& world, convoy::Vec3 from, double now);
    convoy::GameObject* nearestRivalTrailer(convoy::World& world, convoy::GameObject& car, convoy::Vec3 from);
    bool ignored(const convoy::Ref<convoy::GameObject>& r, double now) const;

    bool started_ = false;
    Goal goal_ = Goal::None;
    convoy::Vec2 stick_{};
    std::vector<convoy::GameObject*> people_;
    convoy::Ref<convoy::GameObject> chased_;
    float bestDistance_ = 0;
    double bestSince_ = 0;
    struct Ignored {
        convoy::Ref<convoy::GameObject> who;
        double until = 0;
    };
    std::array<Ignored, 16> ignored_{};
    int nextIgnored_ = 0;
    const convoy::FieldInfo* passengersField_ = nullptr;
    std::vector<convoy::TagId> rivalTrailerTags_;  // interned once from the train's enemyNames
    convoy::Ref<convoy::GameObject> rivalsOf_;     // the car they were read from (a new scene has a new car)
    std::vector<convoy::GameObject*> trailers_;
};

}  // namespace game
