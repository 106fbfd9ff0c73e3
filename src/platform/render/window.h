#pragma once
// The SDL window (or hidden offscreen window) with an OpenGL 3.3 core or ES 3.0 context, as
// the app's frontend: events into convoy::Input, frame shown on endFrame, PNG screenshots.
#include <memory>
#include <optional>

#include "platform/app/frontend.h"
#include "platform/core/input.h"
#include "platform/render/gpu.h"
#include "platform/render/rasteriser_threads.h"
#include "platform/services/app_settings.h"

struct SDL_Window;

namespace convoy {

// The context a window asks for: desktop OpenGL 3.3 core, or ES 3.0 as browsers (WebGL2)
// and phones have it. The browser build always takes ES; natively ES is there to try the
// renderer's ES path without a browser.
#ifdef __EMSCRIPTEN__
constexpr gpu::Api kDefaultWindowApi = gpu::Api::Es;
#else
constexpr gpu::Api kDefaultWindowApi = gpu::Api::Desktop;
#endif

class SdlWindowFrontend final : public app::Frontend {
public:
    // Throws std::runtime_error (one line) when no display or no such context.
    // `hidden`: an offscreen window that is never shown (headless runs that want a PNG).
    SdlWindowFrontend(int width, int height, bool hidden = false, gpu::Api api = kDefaultWindowApi);
    ~SdlWindowFrontend() override;

    bool pumpEvents() override;
    void endFrame() override;
    bool screenshot(const std::filesystem::path& file, std::string* error) override;
    // A shown window then draws straight into its framebuffer (when it has the depth and
    // stencil the passes need); a hidden one always keeps its frames.
    void showFramesOnly() override;
    Vec2 size() const override;
    // How many software rasteriser threads there are and whether each was held to a core.
    std::string statsNote() const override;

private:
    void updateSizes();
    void pointerEvent(bool down, float windowX, float windowY);
#ifdef __EMSCRIPTEN__
    // The player's quality setting (a change resizes the drawing buffer) and the safe-area
    // insets, once a frame.
    void followPage();
    std::optional<settings::Quality> quality_;
#endif

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool hidden_ = false;
    bool mouseDown_ = false;
    long long activeFinger_ = -1;
    int drawableW_ = 0, drawableH_ = 0, windowW_ = 0, windowH_ = 0;
    RasteriserThreads rasteriser_;
};

// Window points (origin top-left, as SDL reports them) to screen pixels as the game reads
// them: drawable pixels (high-DPI), origin bottom-left, y up.
Vec2 windowPointToScreen(Vec2 point, int windowW, int windowH, int drawableW, int drawableH) noexcept;

// The game's key for an SDL scancode (A, D, Escape and the phone's back key), or none.
std::optional<Key> keyForScancode(int scancode) noexcept;

// A hidden window with a GL context, for screenshots of runs that show nothing.
// Null (and `error`) where no display can be opened.
std::unique_ptr<app::Frontend> makeOffscreenFrontend(int width, int height, std::string* error = nullptr,
                                                     gpu::Api api = kDefaultWindowApi);

}  // namespace convoy
