#pragma once
// The GPU context shared by everything that draws (3D renderer, UI). All calls need the
// main thread. When no context exists (headless), gpuAvailable() is false and nothing
// here may be called except the queries. One renderer serves desktop OpenGL 3.3 core and
// OpenGL ES 3.0 (WebGL2 in the browser): it keeps to what both have, and the shaders get
// their version line from compileProgram.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace convoy::gpu {

// True once a window or offscreen context with OpenGL 3.3 core or ES 3.0 is current.
bool gpuAvailable() noexcept;

// Which OpenGL the current context speaks.
enum class Api { Desktop, Es };
Api api() noexcept;
// The first lines every shader gets: "#version 330 core", or "#version 300 es" and default
// precisions (ES has none for floats in fragment shaders, nor for shadow samplers).
const char* shaderPreamble(Api api) noexcept;

// Size of the default framebuffer in pixels (high-DPI aware: drawable size, not window points).
struct Size {
    int width = 0;
    int height = 0;
};
Size framebufferSize() noexcept;

// Window size in points (what pointer coordinates are measured in). Equal to the
// framebuffer size without high-DPI scaling.
Size windowSize() noexcept;

// Compiles and links a program from vertex and fragment sources written without a version
// line, in the GLSL common to 330 core and 300 es (no implicit int-to-float conversions);
// shaderPreamble(api()) goes before them. Returns 0 and fills `error` on failure. Attribute
// locations come from the sources (layout(location = N)).
GLuint compileProgram(const char* vertexSource, const char* fragmentSource, std::string* error = nullptr);

// An RGBA8 2D texture from tightly packed pixels (rows bottom-up as OpenGL expects,
// or top-down if you flip your v). Linear filtering, clamped. 0 on failure.
GLuint createTextureRGBA(int width, int height, const uint8_t* pixels, bool linear = true);
// One-channel (R8) texture, e.g. a font atlas; sample .r in the shader.
GLuint createTextureR8(int width, int height, const uint8_t* pixels, bool linear = true);

// Draw calls issued by the current frame so far (3D + anyone who reports theirs).
// Call countDrawCall() after each glDraw* so --stats can report the total.
void countDrawCall(int n = 1) noexcept;
int drawCallsThisFrame() noexcept;
int drawCallsLastFrame() noexcept;

// The frame target: every frame is drawn into this offscreen framebuffer (the size of the
// framebuffer above), then copied to the window, so a screenshot can read the last frame
// at any time. Binds it and sets the viewport to cover it. Drawers (3D, UI) call this at
// the start of their present() and leave it bound.
void bindFrameTarget();
GLuint frameTargetFbo() noexcept;
// Copies the frame target to the window's framebuffer (before the swap).
void presentFrameTarget();
// A shown window may draw straight into its own framebuffer instead: no copy each frame, but
// no frame to read back either. bindFrameTarget() then binds the window's framebuffer and
// presentFrameTarget() does nothing.
void setDrawToWindow(bool direct) noexcept;
bool drawsToWindow() noexcept;
// The last frame as RGBA rows from the top, for PNG writing. False without a GPU.
bool readFrameTarget(std::vector<uint8_t>& rgba, int& width, int& height);
// Writes the last frame to a PNG file; false (and error) when it cannot.
bool writeScreenshot(const std::string& path, std::string* error = nullptr);

// Used by the window/offscreen frontend. Say not ready while the context is still current:
// the frame target goes with it, and a later context makes its own.
void setContextReady(bool ready, Size framebuffer, Size window, Api api = Api::Desktop) noexcept;
void setSizes(Size framebuffer, Size window) noexcept;
void endFrameCounters() noexcept;  // last = this; this = 0

}  // namespace convoy::gpu
