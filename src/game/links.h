#pragma once
// The game's one door to presentation and physics services (animators, particles, sound,
// texts, colliders, bodies). Components never talk to those engine parts directly, so a
// missing service or a missing object is simply skipped, and tests can watch every call.
#include <string_view>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace game {

class Links {
public:
    virtual ~Links() = default;

    // Animator on the given object.
    virtual void setAnimBool(convoy::GameObject& animatorObject, std::string_view param, bool value) {}
    virtual void setAnimTrigger(convoy::GameObject& animatorObject, std::string_view param) {}

    // Particle effect on the given object.
    virtual bool particlesPlaying(convoy::GameObject& effect) { return false; }
    virtual void playParticles(convoy::GameObject& effect) {}
    virtual void stopParticles(convoy::GameObject& effect) {}

    // Audio source on the given object.
    virtual bool soundPlaying(convoy::GameObject& source) { return false; }
    virtual float soundPitch(convoy::GameObject& source) { return 1.0f; }
    virtual void setSoundPitch(convoy::GameObject& source, float pitch) {}
    virtual void playSound(convoy::GameObject& source) {}

    // The first text on the object or among its children.
    virtual void setText(convoy::GameObject& textObject, std::string_view text) {}
    // Colour of the text or image on the object.
    virtual void setColour(convoy::GameObject& widget, convoy::Color colour) {}

    // A collider component (any kind), or the box collider on an object's root.
    virtual void setColliderTrigger(convoy::Component& collider, bool trigger) {}
    virtual void setBoxColliderTrigger(convoy::GameObject& object, bool trigger) {}
    // The rigid body on the object.
    virtual void setBodyKinematic(convoy::GameObject& object, bool kinematic) {}
    virtual void setBodyGravity(convoy::GameObject& object, bool gravity) {}
};

// The links in use; never null. Tests install their own with setLinks (nullptr restores the default).
Links& links();
void setLinks(Links* links);

}  // namespace game
