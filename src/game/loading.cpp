// Loading screen: fades in while the next scene is read in the background, lets the engine
// switch to it once the screen is opaque, then fades out and hides itself. Alphas stay
// within 0..1, so a slow read does not leave the screen over the new scene for longer than
// its fade-out. A scene that cannot be loaded (the engine has logged why) hides the screen
// at once and leaves the player where they were.
#include "game/loading.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/data/scene_files.h"

using namespace convoy;

namespace game {

namespace {

float addAlpha(Color& c, float delta) {
    c.a = std::clamp(c.a + delta, 0.0f, 1.0f);
    return c.a;
}

}  // namespace

void Loading::describe(TypeBuilder<Loading>& t) {
    t.name("Loading")
        .field("panel", &Loading::panel)
        .field("yazi", &Loading::yazi)
        .field("loadingSprites", &Loading::loadingSprites)
        .field("yuklemeBittiMi", &Loading::yuklemeBittiMi)
        .field("animasyonHizi", &Loading::animasyonHizi);
}

std::shared_ptr<const AsyncSceneLoad> Loading::LoadLevel(const std::string& levelAdi) {
    World& w = World::current();
    Loading* screen = instance.get();
    if (!screen) {
        if (GameObject* copy = spawnResource(w, kLoadingResource)) {
            screen = copy->getComponentInChildren<Loading>(true);
            if (screen) {
                instance = screen;
                w.keepAcrossLoads(*copy);
            } else {
                log::error("the resource \"", kLoadingResource, "\" has no Loading component");
                w.destroy(*copy);
            }
        }
    }
    if (!screen) {
        // Without its screen the game still goes on to the scene.
        return w.loadSceneAsync(levelAdi);
    }
    screen->gameObject().setActive(true);
    traceEvent("loading.show").field("name", levelAdi);
    screen->loadingIslemi = w.loadSceneAsync(levelAdi);
    screen->loadingIslemi->allowActivation = false;
    return screen->loadingIslemi;
}

bool Loading::isShown() {
    const Loading* screen = instance.get();
    return screen && screen->gameObject().activeInHierarchy();
}

void Loading::onCreate() {
    if (Image* p = panel.get()) p->color.a = 0;
    if (Text* y = yazi.get()) y->color.a = 0;
    if (Image* s = loadingSprites.get()) s->color.a = 0;
}

void Loading::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void Loading::hide() {
    if (loadingIslemi)
        traceEvent("loading.hide").field("name", loadingIslemi->sceneName).field("loaded", !loadingIslemi->failed);
    loadingIslemi.reset();
    gameObject().setActive(false);
}

void Loading::onFrame() {
    AsyncSceneLoad* op = loadingIslemi.get();
    if (!op) return;
    if (op->failed) {
        // The scene is not there or could not be built: nothing to wait for.
        if (Image* p = panel.get()) p->color.a = 0;
        if (Text* y = yazi.get()) y->color.a = 0;
        if (Image* s = loadingSprites.get()) s->color.a = 0;
        hide();
        return;
    }
    Text* y = yazi.get();
    Image* p = panel.get();
    Image* s = loadingSprites.get();
    if (y) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Loading... %%%ld", std::lround(double(op->progress) * 100.0));
        if (text_ != buf) {
            text_ = buf;
            y->text = text_;
        }
    }
    const float dt = Time::unscaledDeltaTime();
    float last = 0;
    if (op->isDone) {
        if (p) last = addAlpha(p->color, -animasyonHizi * 1.5f * dt);
        if (y) last = addAlpha(y->color, -animasyonHizi * 2.0f * dt);
        if (s) last = addAlpha(s->color, -animasyonHizi * 2.0f * dt);
        if (last <= 0) {
            op->allowActivation = true;
            hide();
        }
    } else {
        if (p) last = addAlpha(p->color, animasyonHizi * dt);
        if (y) last = addAlpha(y->color, animasyonHizi * dt);
        if (s) last = addAlpha(s->color, animasyonHizi * dt);
        if (last >= 1) op->allowActivation = true;
    }
}

}  // namespace game
