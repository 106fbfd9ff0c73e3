#include "platform/render/render.h"

#include "platform/app/frontend.h"
#include "platform/app/hooks.h"
#include "platform/core/world.h"
#include "platform/render/showcase.h"
#include "platform/render/window.h"

#include <filesystem>

namespace convoy {

namespace {
class ShowcaseSource : public SceneSource {
public:
    bool has(std::string_view name) const override { return name == "Test Scene"; }
    std::unique_ptr<PreparedScene> prepare(std::string_view, std::string&) const override {
        struct Prepared : PreparedScene {
            bool build(World& w, std::string&) override {
                buildShowcaseScene(w);
                return true;
            }
        };
        return std::make_unique<Prepared>();
    }
};
}  // namespace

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
    // "Test Scene" from code until a scene-file source offers the data file of that name.
    app::addSceneSourceProvider([](const std::filesystem::path& assets) -> std::shared_ptr<SceneSource> {
        static bool asking = false;
        if (asking) return nullptr;
        asking = true;
        bool fromData = false;
        for (const auto& provider : app::sceneSourceProviders()) {
            auto source = provider(assets);
            if (source && source->has("Test Scene")) fromData = true;
        }
        asking = false;
        if (fromData) return nullptr;
        return std::make_shared<ShowcaseSource>();
    });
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
