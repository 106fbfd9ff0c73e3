#pragma once
// What a contact event tells a component about the other side.
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace convoy {

struct Contact {
    Ref<Component> otherCollider;
    Ref<GameObject> other;       // the other collider's object
    Ref<Component> ownCollider;  // the collider on this side
    Vec3 point{};
    Vec3 normal{};
    Vec3 relativeVelocity{};
};

}  // namespace convoy
