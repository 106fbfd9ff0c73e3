#pragma once
// What a scene declares to be drawn: meshes from primitives, the camera, the sun, fog,
// and the follow-camera rig that keeps a target in view during play.
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"

namespace convoy {

// A flat-coloured mesh drawn at its object's transform: a primitive of `kind`, or the model
// file `model` names (a .glb under the assets folder, model.h), whose "Tint" parts `color`
// paints. A model that cannot be read draws as the primitive, and says so once.
// A `BlendShape` component on the same object (fields `weight` 0..100 and `fullScale`,
// the scale at full weight) squashes the mesh.
class MeshRenderer : public Component {
public:
    PrimitiveKind kind = PrimitiveKind::Box;
    Vec3 size{1, 1, 1};
    Color color{0.8f, 0.8f, 0.8f, 1.0f};
    bool castShadows = true;
    std::string model;  // e.g. "models/sport.glb"; empty: the primitive

    static void describe(TypeBuilder<MeshRenderer>& t);
    void onEnable() override;

    // The model drawn, or null for the primitive.
    const Model* shownModel() const noexcept { return model_; }
    // The unit mesh's box, before the size and the object's transform.
    Bounds meshBounds() const noexcept;
    // The mesh's model matrix: the object's transform times the size (and squash).
    Mat4 modelMatrix() const;
    Bounds worldBounds() const;

    // Renderer bookkeeping.
    bool registered_ = false;
    bool seen_ = false;  // has been in the main camera's view (onBecameVisible sent)

private:
    const Model* model_ = nullptr;  // read when enabled
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 400.0f;
    bool isMain = true;
    Color backgroundColor{0.55f, 0.75f, 0.92f, 1.0f};

    static void describe(TypeBuilder<Camera>& t);
    void onEnable() override;

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;

    bool registered_ = false;
};

// The sun. It shines along its object's forward axis.
class DirectionalLight : public Component {
public:
    Color color{1.0f, 0.97f, 0.9f, 1.0f};
    float intensity = 1.0f;
    bool shadows = true;

    static void describe(TypeBuilder<DirectionalLight>& t);
    void onEnable() override;
    Vec3 direction() const { return transform().forward(); }

    bool registered_ = false;
};

// Scene-wide look: fog and ambient light. The first active one counts.
class RenderSettings : public Component {
public:
    bool fog = true;
    Color fogColor{0.72f, 0.84f, 0.95f, 1.0f};
    float fogStart = 40.0f;
    float fogEnd = 140.0f;
    Color ambient{0.45f, 0.48f, 0.55f, 1.0f};

    static void describe(TypeBuilder<RenderSettings>& t);
    void onEnable() override;

    bool registered_ = false;
};

// Keeps `target` in view from `offset` (world axes), gliding with smooth time
// `smoothing` and looking at the target. Switching the component off leaves the camera
// wherever it is, for other components to take over.
class FollowCameraRig : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0, 12, -10};
    float smoothing = 0.15f;
    bool lookAtTarget = true;
    Vec3 lookOffset{0, 0, 2};  // point looked at, relative to the target, in world axes

    static void describe(TypeBuilder<FollowCameraRig>& t);
    void onStart() override;
    void onLateFrame() override;
    // Jumps to the follow position at once (scene start, teleports).
    void snap();

private:
    Vec3 velocity_{};
};

// The first active main camera in play, or null.
Camera* mainCamera(World& world);

}  // namespace convoy
