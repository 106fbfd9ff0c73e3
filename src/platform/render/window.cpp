// The SDL window frontend (window.h): an OpenGL 3.3 core or ES 3.0 context, SDL events into
// Input (the left mouse button or the first finger as the pointer, keys), the frame drawn
// into the frame target and copied on endFrame, or straight into a shown window when no
// frame will be read back (runs without a screenshot), screenshots. Needs SDL2 and libepoxy
// (the browser's GLES 3 headers under emscripten). Data: the window and context handles.
#include "platform/render/window.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/render/gpu.h"
#include "platform/render/pixel_ratio.h"
#include "platform/store/store.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page's side of the canvas: SDL sizes the drawing buffer by the device pixel ratio it
// is given (web/convoy_library.js asks convoy_pixel_ratio for it), and the safe-area insets
// (the page's --safe-* properties, from env(safe-area-inset-*)) are read where they fall on
// the canvas, in CSS pixels.
extern "C" EMSCRIPTEN_KEEPALIVE float convoy_pixel_ratio(float deviceRatio, float cssWidth, float cssHeight) {
    return convoy::drawingPixelRatio(deviceRatio, cssWidth, cssHeight,
                                     convoy::settings::quality(convoy::Store::current()));
}

EM_JS(void, convoy_canvas_insets, (float* out), {
    var c = Module.convoy || (Module.convoy = {});
    // Read again only after a resize (a phone turned, the bars shown or hidden): reading them
    // makes the browser lay the page out.
    if (!c.insetsWatched) {
        c.insetsWatched = true;
        window.addEventListener("resize", function() { c.insets = null; });
    }
    if (!c.insets) {
        var canvas = Module.canvas;
        var probe = document.getElementById("safe-area");
        var box = canvas ? canvas.getBoundingClientRect() : null;
        var s = probe ? getComputedStyle(probe) : null;
        var v = [0, 0, 0, 0];
        if (box && s) {
            // How far each edge of the safe area reaches into the canvas.
            var vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
            v[0] = Math.max(0, parseFloat(s.paddingLeft) - box.left) || 0;
            v[1] = Math.max(0, box.right - (vw - parseFloat(s.paddingRight))) || 0;
            v[2] = Math.max(0, parseFloat(s.paddingTop) - box.top) || 0;
            v[3] = Math.max(0, box.bottom - (vh - parseFloat(s.paddingBottom))) || 0;
        }
        c.insets = {left : v[0], right : v[1], top : v[2], bottom : v[3]};
    }
    HEAPF32[out >> 2] = c.insets.left;
    HEAPF32[(out >> 2) + 1] = c.insets.right;
    HEAPF32[(out >> 2) + 2] = c.insets.top;
    HEAPF32[(out >> 2) + 3] = c.insets.bottom;
});

// SDL reads the ratio again on a resize: a changed quality setting redraws at its ratio.
EM_JS(void, convoy_ask_for_resize, (), { window.dispatchEvent(new Event("resize")); });
#endif

namespace convoy {

namespace {
const char* contextName(gpu::Api api) { return api == gpu::Api::Es ? "OpenGL ES 3.0" : "OpenGL 3.3 core"; }

// The context we got is the one asked for, at least at the version asked for.
bool contextIsUsable(gpu::Api api) {
#ifdef __EMSCRIPTEN__
    (void)api;
    return true;  // SDL gives WebGL2 or no context at all
#else
    if (api == gpu::Api::Es) return !epoxy_is_desktop_gl() && epoxy_gl_version() >= 30;
    return epoxy_is_desktop_gl() && epoxy_gl_version() >= 33;
#endif
}

// Whether the window's framebuffer can take the passes directly (they need depth and stencil).
bool windowHasDepthAndStencil() {
    int depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    return depth >= 24 && stencil >= 8;
}
}  // namespace

SdlWindowFrontend::SdlWindowFrontend(int width, int height, bool hidden, gpu::Api api) : hidden_(hidden) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, api == gpu::Api::Es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        api == gpu::Api::Es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A hidden window's frames are drawn into our own target; a shown one draws straight into
    // its own framebuffer (see showFramesOnly), which then needs the target's depth and stencil.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, hidden ? 0 : 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, hidden ? 0 : 8);
    // The frame target is blitted to the window, which ES allows only into a single-sampled one.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
#ifdef __EMSCRIPTEN__
    // An opaque canvas: the page behind must not show through where a frame's alpha is below one.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
#endif
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= hidden ? SDL_WINDOW_HIDDEN : (SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    window_ = SDL_CreateWindow("Convoy Rush", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        std::string e = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open a window: " + e);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::string e = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error(std::string("no ") + contextName(api) + " context: " + e);
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (!contextIsUsable(api)) {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error(std::string(contextName(api)) + " is not available");
    }
    // The driver's threads exist once there is a context.
    rasteriser_ = spreadRasteriserThreads();
    // Timing runs measure the work, not the display's refresh.
    SDL_GL_SetSwapInterval(hidden || app::statsEnabled() ? 0 : 1);
    updateSizes();
    gpu::setContextReady(true, {drawableW_, drawableH_}, {windowW_, windowH_}, api);
    gpu::bindFrameTarget();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

SdlWindowFrontend::~SdlWindowFrontend() {
    gpu::setContextReady(false, {}, {});
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindowFrontend::updateSizes() {
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    if (drawableW_ <= 0 || drawableH_ <= 0) {
        drawableW_ = windowW_;
        drawableH_ = windowH_;
    }
    gpu::setSizes({drawableW_, drawableH_}, {windowW_, windowH_});
}

#ifdef __EMSCRIPTEN__
void SdlWindowFrontend::followPage() {
    const settings::Quality quality = settings::quality(Store::current());
    if (quality != quality_) {
        if (quality_) convoy_ask_for_resize();
        quality_ = quality;
    }
    float css[4];
    convoy_canvas_insets(css);
    const float sx = windowW_ > 0 ? static_cast<float>(drawableW_) / static_cast<float>(windowW_) : 1.0f;
    const float sy = windowH_ > 0 ? static_cast<float>(drawableH_) / static_cast<float>(windowH_) : 1.0f;
    Input::instance().setSafeInsets({css[0] * sx, css[1] * sx, css[2] * sy, css[3] * sy});
}
#endif

Vec2 SdlWindowFrontend::size() const { return {static_cast<float>(drawableW_), static_cast<float>(drawableH_)}; }

Vec2 windowPointToScreen(Vec2 p, int windowW, int windowH, int drawableW, int drawableH) noexcept {
    const float sx = windowW > 0 ? static_cast<float>(drawableW) / static_cast<float>(windowW) : 1.0f;
    const float sy = windowH > 0 ? static_cast<float>(drawableH) / static_cast<float>(windowH) : 1.0f;
    return {p.x * sx, static_cast<float>(drawableH) - p.y * sy};
}

std::optional<Key> keyForScancode(int scancode) noexcept {
    switch (scancode) {
        case SDL_SCANCODE_A: return Key::A;
        case SDL_SCANCODE_D: return Key::D;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK: return Key::Escape;
        default: return std::nullopt;
    }
}

void SdlWindowFrontend::pointerEvent(bool down, float x, float y) {
    Input::instance().setPointer(down, windowPointToScreen({x, y}, windowW_, windowH_, drawableW_, drawableH_));
}

bool SdlWindowFrontend::pumpEvents() {
    // A frame with nothing to draw (no 3D, no UI) shows black, not stale pixels; the
    // target keeps the last frame until here, for screenshots.
    gpu::bindFrameTarget();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    bool open = true;
    Input& input = Input::instance();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    updateSizes();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                if (const auto k = keyForScancode(e.key.keysym.scancode)) input.setKey(*k, e.type == SDL_KEYDOWN);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches arrive as finger events below; skip SDL's mouse copies of them.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
                pointerEvent(mouseDown_, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || activeFinger_ >= 0) break;
                pointerEvent(mouseDown_, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // The first finger down is the pointer until it lifts.
                if (e.type == SDL_FINGERDOWN && activeFinger_ < 0)
                    activeFinger_ = static_cast<long long>(e.tfinger.fingerId);
                if (static_cast<long long>(e.tfinger.fingerId) != activeFinger_) break;
                const bool down = e.type != SDL_FINGERUP;
                if (!down) activeFinger_ = -1;
                pointerEvent(down, e.tfinger.x * static_cast<float>(windowW_),
                             e.tfinger.y * static_cast<float>(windowH_));
                break;
            }
            default: break;
        }
    }
#ifdef __EMSCRIPTEN__
    followPage();
#endif
    return open;
}

void SdlWindowFrontend::endFrame() {
    if (app::statsEnabled()) app::reportFrameStat("draw calls", gpu::drawCallsThisFrame());
    gpu::presentFrameTarget();
    SDL_GL_SwapWindow(window_);
    gpu::endFrameCounters();
}

std::string SdlWindowFrontend::statsNote() const {
    if (rasteriser_.threads == 0) return {};
    return "rasteriser threads: " + std::to_string(rasteriser_.threads) +
           (rasteriser_.pinned ? ", each held to one core" : ", placed by the kernel");
}

void SdlWindowFrontend::showFramesOnly() {
    if (hidden_ || gpu::drawsToWindow() || !windowHasDepthAndStencil()) return;
    gpu::setDrawToWindow(true);
    gpu::bindFrameTarget();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool SdlWindowFrontend::screenshot(const std::filesystem::path& file, std::string* error) {
    std::string why;
    if (!gpu::writeScreenshot(file.string(), &why)) {
        if (error) *error = "cannot write the screenshot " + file.string() + ": " + why;
        return false;
    }
    return true;
}

std::unique_ptr<app::Frontend> makeOffscreenFrontend(int width, int height, std::string* error, gpu::Api api) {
    try {
        return std::make_unique<SdlWindowFrontend>(width, height, true, api);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

}  // namespace convoy
