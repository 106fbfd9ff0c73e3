#include "driving/autoplay.h"

#include "game/tags.h"

#include <cmath>

#include "platform/core/input.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/core/world.h"

namespace game {

using namespace convoy;

namespace {
Vec2 flat(Vec3 v) { return {v.x, v.z}; }

Vec2 unit(Vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 1e-5f ? Vec2{v.x / len, v.y / len} : Vec2{0, 1};
}

float flatDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Orbit the centre clockwise: mostly along the tangent, drawn in when outside the radius.
Vec2 circleAbout(Vec3 car, Vec3 centre, float radius) {
    const Vec2 out = unit(flat(car - centre));
    const Vec2 tangent{out.y, -out.x};
    const float d = flatDistance(car, centre);
    const float pull = d > radius ? 1.0f : 0.3f;
    return unit(Vec2{tangent.x - out.x * pull, tangent.y - out.y * pull});
}
}  // namespace

int Autoplay::passengersOf(GameObject& car) {
    Component* train = car.getComponentByTypeName("PlayerActions");
    if (!train) return 0;
    if (!passengersField_ || passengersField_ != train->typeInfo().field("Passengers"))
        passengersField_ = train->typeInfo().field("Passengers");
    const FieldInfo* f = passengersField_;
    if (!f || !f->listSize || !f->address) return 0;
    return static_cast<int>(f->listSize(f->address(*train)));
}

GameObject* Autoplay::nearestRivalTrailer(World& world, GameObject& car, Vec3 from) {
    if (rivalsOf_ != car.ref()) {
        rivalsOf_ = car.ref();
        rivalTrailerTags_.clear();
        Component* train = car.getComponentByTypeName("PlayerActions");
        const FieldInfo* f = train ? train->typeInfo().field("enemyNames") : nullptr;
        if (f && f->kind == FieldKind::List && f->elementKind == FieldKind::String && f->listSize && f->listElement &&
            f->address) {
            void* list = f->address(*train);
            for (size_t i = 0; i < f->listSize(list); ++i)
                rivalTrailerTags_.push_back(convoy::TagId(*static_cast<const std::string*>(f->listElement(list, i)) +
                                                          std::string(tags::kTrailerSuffix)));
        }
    }
    GameObject* best = nullptr;
    float bestD = rammingReach;
    for (const convoy::TagId tag : rivalTrailerTags_) {
        trailers_.clear();
        world.findAllWithTag(tag, trailers_);
        for (GameObject* t : trailers_) {
            const float d = flatDistance(t->transform().position(), from);
            if (d < bestD) {
                best = t;
                bestD = d;
            }
        }
    }
    return best;
}

bool Autoplay::ignored(const Ref<GameObject>& r, double now) const {
    for (const Ignored& i : ignored_)
        if (i.who == r && now < i.until) return true;
    return false;
}

GameObject* Autoplay::nearestPerson(World& world, Vec3 from, double now) {
    people_.clear();
    world.findAllWithTag(tags::Person, people_);
    GameObject* best = nullptr;
    float bestD = 0;
    for (GameObject* p : people_) {
        if (ignored(p->ref(), now)) continue;
        const float d = flatDistance(p->transform().position(), from);
        if (!best || d < bestD) {
            best = p;
            bestD = d;
        }
    }
    return best;
}

void Autoplay::steer(World& world, double runSeconds) {
    Input& input = Input::instance();
    if (!started_ && runSeconds >= startDelaySeconds) {
        started_ = true;
        // The level's start control, as a player's first tap.
        Binding{"UIManager", "IsPlayingTrue", {}}.invoke();
    }
    GameObject* car = world.findWithTag(tags::Player);
    if (!car) {
        goal_ = Goal::None;
        input.setScriptedStick(std::nullopt);
        return;
    }
    const Vec3 pos = car->transform().position();
    const double now = runSeconds;

    GameObject* point = world.findWithTag(tags::AssemblyPoint);
    if (point && passengersOf(*car) > 0) {
        goal_ = Goal::Point;
        const Vec3 centre = point->transform().position();
        stick_ = flatDistance(pos, centre) > circleRadius * 1.5f ? unit(flat(centre - pos))
                                                                 : circleAbout(pos, centre, circleRadius);
    } else if (GameObject* trailer = passengersOf(*car) < rammingBelow ? nearestRivalTrailer(world, *car, pos)
                                                                       : nullptr) {
        goal_ = Goal::Ram;
        stick_ = unit(flat(trailer->transform().position() - pos));
    } else if (GameObject* person = nearestPerson(world, pos, now)) {
        goal_ = Goal::Person;
        const float d = flatDistance(person->transform().position(), pos);
        if (person->ref() != chased_) {
            chased_ = person->ref();
            bestDistance_ = d;
            bestSince_ = now;
        } else if (d < bestDistance_ - 0.25f) {
            bestDistance_ = d;
            bestSince_ = now;
        } else if (now - bestSince_ > giveUpSeconds) {
            ignored_[size_t(nextIgnored_)] = {chased_, now + ignoreSeconds};
            nextIgnored_ = (nextIgnored_ + 1) % int(ignored_.size());
            chased_ = {};
        }
        stick_ = unit(flat(person->transform().position() - pos));
    } else {
        goal_ = Goal::Wander;
        stick_ = circleAbout(pos, Vec3{0, 0, 0}, 12.0f);
    }
    input.setScriptedStick(stick_);
}

}  // namespace game
