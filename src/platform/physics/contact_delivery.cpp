// Contact delivery: this step's solid and trigger events to the components that listen.
//
// Needs: physics_impl.h, the components' type information (which contact hooks a type
// overrides). How: the two event lists, each in key order, are merged (ends before beginnings
// for one key); each event goes to both sides, a side's audience being the components on its
// collider's object and on its body's object whose type overrides the hook. A side with no
// listener is passed over from a mask cached per collider record until the world's structure
// changes. Handlers may destroy, add or spawn: records are looked up afresh and an event whose
// collider is gone (or changed kind) is dropped. Data: pending, recipients in the records.
#include <algorithm>
#include <iterator>

#include "platform/core/log.h"
#include "platform/physics/physics_impl.h"

namespace convoy {

namespace {

using Pending = PhysicsWorld::Impl::Pending;

uint32_t hookOf(Pending::Type type) noexcept {
    switch (type) {
        case Pending::TriggerBegin: return kHookTriggerBegin;
        case Pending::TriggerEnd: return kHookTriggerEnd;
        case Pending::ContactBegin: return kHookContactBegin;
        case Pending::ContactStay: return kHookContactStay;
        case Pending::ContactEnd: return kHookContactEnd;
    }
    return 0;
}

bool isEnd(Pending::Type type) { return type == Pending::TriggerEnd || type == Pending::ContactEnd; }

void call(Component& target, Pending::Type type, const Contact& contact) {
    switch (type) {
        case Pending::TriggerBegin: target.onTriggerBegin(contact); break;
        case Pending::TriggerEnd: target.onTriggerEnd(contact); break;
        case Pending::ContactBegin: target.onContactBegin(contact); break;
        case Pending::ContactStay: target.onContactStay(contact); break;
        case Pending::ContactEnd: target.onContactEnd(contact); break;
    }
}

}  // namespace

// Both kinds of event in key order, ends before beginnings for one key.
void PhysicsWorld::Impl::mergeEvents() {
    pending.clear();
    // Most steps only one kind has events (people standing on the ground): they are the list.
    if (triggerEvents.empty() || solidEvents.empty()) {
        pending.swap(triggerEvents.empty() ? solidEvents : triggerEvents);
        return;
    }
    std::merge(solidEvents.begin(), solidEvents.end(), triggerEvents.begin(), triggerEvents.end(),
               std::back_inserter(pending), [](const Pending& x, const Pending& y) {
                   if (x.key != y.key) return x.key < y.key;
                   return isEnd(x.type) ? !isEnd(y.type) : false;
               });
}

void PhysicsWorld::Impl::deliverSide(Pending::Type type, int32_t self, int32_t other, Vec3 point, Vec3 normal) {
    const auto& me = colliders[size_t(self)];
    const auto& them = colliders[size_t(other)];
    const uint32_t hook = hookOf(type);
    // The audience: the collider's object and its body's object, those of their components that
    // listen for this event. Handlers may add components or spawn; this list stays the event's.
    recipients.clear();
    GameObject& own = me.c->gameObject();
    for (const auto& comp : own.components())
        if (comp->typeInfo().hooks & hook) recipients.push_back(comp.get());
    if (me.body >= 0) {
        GameObject& bodyObject = bodies[size_t(me.body)].rb->gameObject();
        if (&bodyObject != &own)
            for (const auto& comp : bodyObject.components())
                if (comp->typeInfo().hooks & hook) recipients.push_back(comp.get());
    }
    if (recipients.empty()) return;

    Contact contact;
    contact.ownCollider = me.c->ref();
    contact.otherCollider = them.c->ref();
    contact.other = them.c->gameObject().ref();
    contact.point = point;
    contact.normal = normal;
    contact.relativeVelocity = velocityOf(me) - velocityOf(them);
    for (size_t k = 0; k < recipients.size(); ++k) {
        Component* target = recipients[k];
        try {
            call(*target, type, contact);
        } catch (const std::exception& e) {
            log::error(target->typeInfo().name, " on \"", target->gameObject().name(), "\": contact event: ", e.what());
        }
    }
}

void PhysicsWorld::Impl::deliver() {
    auto live = [this](int32_t index, uint32_t serial) {
        const auto& r = colliders[size_t(index)];
        return r.inUse && r.serial == serial;
    };
    // Index loop: handlers never add to this list, but may register colliders (which can
    // reallocate the collider table, so records are looked up afresh for every side).
    // A side whose components do not listen for the event is passed over without looking at
    // them (most "continue" events: people standing on the ground).
    World* world = nullptr;
    for (size_t k = 0; k < pending.size(); ++k) {
        const Pending e = pending[k];
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
        if (!world) world = &colliders[size_t(e.a)].c->gameObject().world();
        const uint32_t hook = hookOf(e.type);
        if (listenersOf(colliders[size_t(e.a)], world->structureVersion()) & hook)
            deliverSide(e.type, e.a, e.b, e.point, e.normal);
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
        if (listenersOf(colliders[size_t(e.b)], world->structureVersion()) & hook)
            deliverSide(e.type, e.b, e.a, e.point, -e.normal);
    }
}

}  // namespace convoy
