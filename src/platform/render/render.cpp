#include "platform/render/render.h"

namespace convoy {

void registerRenderTypes() {
    auto& reg = TypeRegistry::instance();
    reg.add<MeshRenderer>();
    reg.add<Camera>();
    reg.add<DirectionalLight>();
    reg.add<RenderSettings>();
    reg.add<FollowCameraRig>();
    reg.add<ParticleSystem>();
    reg.add<TrailRenderer>();
}

}  // namespace convoy
