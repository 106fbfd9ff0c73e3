// Bullet's side of the physics world: what bullet_adapter.h declares. Needs Bullet 3.24 (see the
// header for what is assumed of it). The capsule-box test answers in closed form through
// shape_overlap.h and writes Bullet's manifold; the motion steps are Bullet's own, with the
// branches this game never takes left out.
#include "platform/physics/bullet_adapter.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world.h"
#include "platform/physics/shape_overlap.h"

namespace convoy::physics_detail {

namespace {

// Our own pair tests keep one manifold of their own, with no time of impact.
class OwnManifoldAlgorithm : public btActivatingCollisionAlgorithm {
public:
    OwnManifoldAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                         const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1),
          manifold_(m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject())) {}
    ~OwnManifoldAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_) out.push_back(manifold_);
    }

protected:
    btPersistentManifold* manifold_;
};

// Capsule (or sphere-ended segment) against a box by closest points, much cheaper than the
// general convex test for the common case of people standing on the ground or against walls.
class CapsuleBoxAlgorithm : public OwnManifoldAlgorithm {
public:
    // The manifold runs capsule first, whichever way round the pair came.
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                        const btCollisionObjectWrapper* w1, bool swapped)
        : OwnManifoldAlgorithm(ci, swapped ? w1 : w0, swapped ? w0 : w1), swapped_(swapped) {}

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        const btCollisionObjectWrapper* capW = swapped_ ? w1 : w0;
        const btCollisionObjectWrapper* boxW = swapped_ ? w0 : w1;
        const auto* cap = static_cast<const btCapsuleShape*>(capW->getCollisionShape());
        const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
        result->setPersistentManifold(manifold_);

        ShapePose round, block;
        round.type = ShapePose::Type::Capsule;
        round.pos = cv(capW->getWorldTransform().getOrigin());
        round.rot = cq(capW->getWorldTransform().getRotation());
        round.radius = cap->getRadius();
        round.halfSegment = cap->getHalfHeight();
        round.axis = cap->getUpAxis();
        round.place();
        block.pos = cv(boxW->getWorldTransform().getOrigin());
        block.rot = cq(boxW->getWorldTransform().getRotation());
        block.half = cv(box->getHalfExtentsWithMargin());
        block.place();
        ShapeContact touch;
        Vec3 onBox;
        if (roundOnBox(round, block, manifold_->getContactBreakingThreshold(), touch, onBox) &&
            touch.depth < manifold_->getContactBreakingThreshold())
            result->addContactPoint(bt(touch.normal), bt(onBox), touch.depth);
        if (manifold_->getNumContacts()) result->refreshContactPoints();
    }

private:
    bool swapped_;
};

}  // namespace

float dampingFor(float drag) {
    if (!(drag > 0.0f)) return 0.0f;
    const float perStep = 1.0f / (1.0f + drag * World::kFixedStep);
    return clamp01(1.0f - std::pow(perStep, 1.0f / World::kFixedStep));
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!a->isActive() && !b->isActive()) return false;
    return a->checkCollideWith(b) && b->checkCollideWith(a);
}

btCollisionAlgorithm* CapsuleBoxCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                     const btCollisionObjectWrapper* w0,
                                                                     const btCollisionObjectWrapper* w1) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
    return new (mem) CapsuleBoxAlgorithm(ci, w0, w1, m_swapped);
}

void DynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
        applyDamping(*body, dt);
        advance(*body, dt, body->getInterpolationWorldTransform());
    }
}

void DynamicsWorld::integrateTransforms(btScalar dt) {
    btTransform next;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1);
        if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
        advance(*body, dt, next);
        body->proceedToTransform(next);
    }
}

BulletWorld::BulletWorld() {
    boxCapsule.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
    world.setForceUpdateAllAabbs(false);
    // Moving boxes are stretched along their motion (by their own half size), so a walking
    // person is re-filed in the broadphase every dozen steps instead of every other one.
    broadphase.setVelocityPrediction(1);
    // Discrete steps only (no body has a CCD threshold): boxes need not cover the motion.
    world.getDispatchInfo().m_useContinuous = false;
    world.getSolverInfo().m_numIterations = 6;
}

}  // namespace convoy::physics_detail
