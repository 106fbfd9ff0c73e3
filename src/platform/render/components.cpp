// The render components (components.h): field tables, registration with the renderer on
// enable, model matrices and bounds, and the follow-camera rig's motion. Needs the renderer
// (render_system.h); no data beyond the components' own fields.
#include "platform/render/components.h"

#include "platform/core/world.h"
#include "platform/render/render_system.h"

namespace convoy {

// --- MeshRenderer -------------------------------------------------------------------------

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.name("MeshRenderer")
        .field("kind", &MeshRenderer::kind, primitiveKindNames())
        .field("size", &MeshRenderer::size)
        .field("color", &MeshRenderer::color)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("model", &MeshRenderer::model)
        .checkFile(&modelPathProblem);
}

void MeshRenderer::onEnable() {
    model_ = model.empty() ? nullptr : libraryModel(model);
    world().system<RenderSystem>().add(*this);
}

Bounds MeshRenderer::meshBounds() const noexcept {
    if (model_) return model_->bounds;
    const Vec3 h = primitiveHalfExtents(kind, Vec3::one());
    return {-h, h};
}

namespace {
// The squash of a BlendShape component on the object (the animation library's, read
// through its field table): weight 0..100 blends the scale from one to `fullScale`.
Vec3 squashScale(const GameObject& o) {
    // Found by type name, so this file needs no header from the animation library. A missing or
    // switched-off component means scale one, leaving the mesh at its plain size.
    Component* c = o.getComponentByTypeName("BlendShape");
    if (!c || !c->enabled()) return Vec3::one();
    // The field is read through a raw address below, so its kind is checked first: casting another
    // type to float would read unrelated bytes.
    const FieldInfo* wf = c->typeInfo().field("weight");
    if (!wf || wf->kind != FieldKind::Float) return Vec3::one();
    // Weights outside 0..100 are held to the ends, so 150 squashes like 100 and t stays within
    // 0..1.
    const float t = clamp(*static_cast<const float*>(wf->address(*c)), 0.0f, 100.0f) / 100.0f;
    if (t <= 0.0f) return Vec3::one();
    // Used when the component has no Vec3 field called `fullScale`.
    Vec3 full{1.25f, 0.5f, 1.25f};
    if (const FieldInfo* ff = c->typeInfo().field("fullScale"); ff && ff->kind == FieldKind::Vec3)
        full = *static_cast<const Vec3*>(ff->address(*c));
    // t is already limited above. With the default full scale, weight 50 gives (1.125, 0.75,
    // 1.125).
    return lerpUnclamped(Vec3::one(), full, t);
}
}  // namespace

// Size and squash multiply per axis and apply in the object's local axes, before its rotation. A
// size of (2, 1, 4) squashed by (1.125, 0.75, 1.125) is drawn as (2.25, 0.75, 4.5).
Mat4 MeshRenderer::modelMatrix() const {
    const Vec3 s = scale(size, squashScale(gameObject()));
    return transform().localToWorld() * Mat4::trs(Vec3{}, Quat::identity(), s);
}

Bounds MeshRenderer::worldBounds() const {
    // The model matrix already carries the size, so the unit mesh's box applies.
    return transformBounds(modelMatrix(), meshBounds());
}

// --- Camera -------------------------------------------------------------------------------

void Camera::describe(TypeBuilder<Camera>& t) {
    // The clip planes are listed as `near` and `far`, unlike their members, so lookups by field
    // name must use the short forms.
    t.name("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("near", &Camera::nearClip)
        .field("far", &Camera::farClip)
        .field("isMain", &Camera::isMain)
        .field("backgroundColor", &Camera::backgroundColor);
}

void Camera::onEnable() { world().system<RenderSystem>().add(*this); }

// Looks at a point one unit ahead and takes the transform's own up axis, so a rolled camera keeps
// its roll.
Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Vec3 p = t.position();
    return Mat4::lookAt(p, p + t.forward(), t.up());
}

// Keeps 0 < near < far whatever the fields hold, since equal planes or a zero near plane break the
// depth mapping. Near 0 and far 0 become 0.001 and 0.011.
Mat4 Camera::projectionMatrix(float aspect) const {
    const float n = nearClip > 0.001f ? nearClip : 0.001f;
    const float f = farClip > n + 0.01f ? farClip : n + 0.01f;
    // At 180 degrees the tangent of the half angle has no finite value, and at 0 the view has no
    // height.
    return Mat4::perspective(clamp(fieldOfView, 1.0f, 179.0f), aspect, n, f);
}

// A world without a RenderSystem gives null here, so callers must test the result.
Camera* mainCamera(World& world) {
    if (auto* rs = world.findSystem<RenderSystem>()) return rs->currentCamera();
    return nullptr;
}

// --- DirectionalLight, RenderSettings --------------------------------------------------------

void DirectionalLight::describe(TypeBuilder<DirectionalLight>& t) {
    t.name("DirectionalLight")
        .field("color", &DirectionalLight::color)
        .field("intensity", &DirectionalLight::intensity)
        .field("shadows", &DirectionalLight::shadows);
}

void DirectionalLight::onEnable() { world().system<RenderSystem>().add(*this); }

void RenderSettings::describe(TypeBuilder<RenderSettings>& t) {
    t.name("RenderSettings")
        .field("fog", &RenderSettings::fog)
        .field("fogColor", &RenderSettings::fogColor)
        .field("fogStart", &RenderSettings::fogStart)
        .field("fogEnd", &RenderSettings::fogEnd)
        .field("ambient", &RenderSettings::ambient);
}

void RenderSettings::onEnable() { world().system<RenderSystem>().add(*this); }

// --- FollowCameraRig ------------------------------------------------------------------------

void FollowCameraRig::describe(TypeBuilder<FollowCameraRig>& t) {
    t.name("FollowCameraRig")
        .field("target", &FollowCameraRig::target)
        .field("offset", &FollowCameraRig::offset)
        .field("smoothing", &FollowCameraRig::smoothing)
        .field("lookAtTarget", &FollowCameraRig::lookAtTarget)
        .field("lookOffset", &FollowCameraRig::lookOffset);
}

// Starts at the follow position instead of gliding there from where the scene placed the camera.
void FollowCameraRig::onStart() { snap(); }

void FollowCameraRig::snap() {
    GameObject* t = target.get();
    if (!t) return;
    const Vec3 goal = t->transform().position() + offset;
    transform().setPosition(goal);
    // Speed gathered before the jump would otherwise carry the next smoothed frame past the goal.
    velocity_ = Vec3{};
    // Aimed after the move, because the direction depends on where the camera now stands.
    if (lookAtTarget) transform().lookAt(t->transform().position() + lookOffset);
}

void FollowCameraRig::onLateFrame() {
    GameObject* t = target.get();
    if (!t) return;
    const float dt = world().deltaTime();
    // Without a positive smooth time there is nothing to ease over, so the camera is placed
    // exactly each frame.
    if (smoothing <= 0.0f) {
        snap();
        return;
    }
    const Vec3 goal = t->transform().position() + offset;
    // velocity_ carries the glide's speed from one frame to the next. A target at (5, 0, 20) with
    // the default offset gives the goal (5, 12, 10).
    transform().setPosition(smoothDamp(transform().position(), goal, velocity_, smoothing, dt));
    // Only the position is eased; the aim goes straight to the target's current place.
    if (lookAtTarget) transform().lookAt(t->transform().position() + lookOffset);
}

}  // namespace convoy
