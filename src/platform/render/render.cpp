// The render folder's registration (render.h): its component types, the SDL window and hidden
// window frontends for the app, and the showcase scene. No data of its own.
#include "platform/render/render.h"

#include "platform/app/frontend.h"
#include "platform/app/hooks.h"
#include "platform/core/world.h"
#include "platform/render/showcase.h"
#include "platform/render/window.h"

#include <filesystem>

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
    reg.add<ShowcaseDriver>();
    app::setWindowFrontendFactory([](int width, int height) -> std::unique_ptr<app::Frontend> {
        return std::make_unique<SdlWindowFrontend>(width, height);
    });
    app::setOffscreenFrontendFactory([](int width, int height) -> std::unique_ptr<app::Frontend> {
        std::string error;
        auto frontend = makeOffscreenFrontend(width, height, &error);
        if (!frontend) throw std::runtime_error(error);
        return frontend;
    });
}

}  // namespace convoy
