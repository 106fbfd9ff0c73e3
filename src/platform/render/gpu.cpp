// The GPU context's state (gpu.h): the frame target every pass draws into (an off-screen
// framebuffer sized to the window, copied to it when shown; or the shown window's own
// framebuffer, which saves the copy when no frame must be read back), draw-call counts, shader
// compilation (with the context's version line) and PNG capture of the frame target through
// stb_image_write. Needs a current OpenGL 3.3 core or ES 3.0 context. Data: the target's
// objects and sizes and the context's API, file-local.
#include "platform/render/gpu.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace convoy::gpu {
namespace {
// Changed only by setContextReady(). While it is false, binding, presenting and reading the frame
// target return before any GL call.
bool ready = false;
Api contextApi = Api::Desktop;
// fb sizes the viewport and the frame target; win is only kept to be reported.
Size fb{}, win{};
int callsNow = 0;
int callsLast = 0;
GLuint targetFbo = 0, targetColor = 0, targetDepth = 0;
// The size the storage was last made for. It can differ from fb after setSizes() until the next
// off-screen bind.
Size targetSize{};
bool direct = false;

// Creates the GL objects once and remakes only their storage when fb changes. The rebuild leaves
// targetFbo bound but the early return binds nothing, so the caller must bind it either way.
void ensureFrameTarget() {
    if (targetFbo && targetSize.width == fb.width && targetSize.height == fb.height) return;
    if (!targetFbo) {
        glGenFramebuffers(1, &targetFbo);
        glGenRenderbuffers(1, &targetColor);
        glGenRenderbuffers(1, &targetDepth);
    }
    // Records the real size even when the storage below is raised to 1x1. A 0x0 window then still
    // matches on the next call, and readFrameTarget() can tell there is no picture.
    targetSize = fb;
    const int w = fb.width > 0 ? fb.width : 1, h = fb.height > 0 ? fb.height : 1;
    glBindRenderbuffer(GL_RENDERBUFFER, targetColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, targetDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targetColor);
    // Depth and stencil share one packed buffer, so one combined attachment serves both.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targetDepth);
}

// Returns a shader the caller must delete, or 0 with the log in `error` when that is given. A
// shader that failed is deleted here.
GLuint compileShader(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    // GL joins the two strings into one source. The version line must come first, so `src` must
    // not carry one of its own.
    const char* parts[2] = {shaderPreamble(contextApi), src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        if (error) *error = (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns a texture the caller owns and leaves it bound to the active unit.
GLuint makeTexture(GLint internal, GLenum format, int w, int h, const uint8_t* pixels, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) return 0;
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed. Under the default alignment of 4, a one-byte-per-pixel image 5 wide
    // would be read at 8 bytes per row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Back to GL's default, so other uploads don't inherit the tight packing.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return t;
}
}  // namespace

bool gpuAvailable() noexcept { return ready; }
Api api() noexcept { return contextApi; }

const char* shaderPreamble(Api a) noexcept {
    if (a == Api::Desktop) return "#version 330 core\n";
    // ES fragment shaders have no default precision for floats or shadow samplers, so without
    // these statements shaders using them would not compile.
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n"
           "precision highp sampler2DShadow;\n";
}
Size framebufferSize() noexcept { return fb; }
Size windowSize() noexcept { return win; }

// Returns a program the caller owns, or 0 with the failing stage's log in `error`. Each failure
// path deletes what was made before it.
GLuint compileProgram(const char* vs, const char* fs, std::string* error) {
    GLuint v = compileShader(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compileShader(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here and go when the program is deleted, so both the linked
    // and the failed case are covered.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
        glGetProgramInfoLog(p, len, nullptr, log.data());
        if (error) *error = "link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint createTextureRGBA(int w, int h, const uint8_t* pixels, bool linear) {
    return makeTexture(GL_RGBA8, GL_RGBA, w, h, pixels, linear);
}
// Shaders read the value from the red channel; green and blue sample as 0 and alpha as 1.
GLuint createTextureR8(int w, int h, const uint8_t* pixels, bool linear) {
    return makeTexture(GL_R8, GL_RED, w, h, pixels, linear);
}

// Call before drawing a frame: this is also where a size change reaches the off-screen target. The
// viewport is set on both paths because it belongs to the context, not to the framebuffer.
void bindFrameTarget() {
    if (!ready) return;
    if (direct) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, fb.width, fb.height);
        return;
    }
    ensureFrameTarget();
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, fb.width, fb.height);
}

GLuint frameTargetFbo() noexcept { return targetFbo; }

void setDrawToWindow(bool d) noexcept { direct = d; }
bool drawsToWindow() noexcept { return direct; }

void presentFrameTarget() {
    if (!ready || direct || !targetFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The sizes differ only if setSizes() ran after the target was last bound; that picture is
    // then stretched to the new window size. Depth is not copied.
    glBlitFramebuffer(0, 0, targetSize.width, targetSize.height, 0, 0, fb.width, fb.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // The window stays bound afterwards, so further off-screen drawing needs bindFrameTarget()
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool readFrameTarget(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!ready || direct || !targetFbo) return false;
    width = targetSize.width;
    height = targetSize.height;
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL rows run bottom-up; images run top-down.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(height - 1 - y) * row, row,
                    rgba.data() + static_cast<size_t>(y) * row);
    // The frame is opaque whatever alpha the drawers left behind.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

bool writeScreenshot(const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!readFrameTarget(rgba, w, h)) {
        if (error)
            *error = direct ? "the frames went straight to the window and were not kept" : "no frame has been drawn";
        return false;
    }
    // Encoded through our own writer: stb's file writer does not report a failed write, and a
    // full disk must not pass for a saved picture.
    struct Out {
        std::FILE* file;
        int failure;  // errno of the first failed write, 0 while all went well
    };
    Out out{std::fopen(path.c_str(), "wb"), 0};
    if (!out.file) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    auto put = [](void* context, void* data, int size) {
        auto* o = static_cast<Out*>(context);
        if (o->failure == 0 && std::fwrite(data, 1, static_cast<size_t>(size), o->file) != static_cast<size_t>(size))
            o->failure = errno ? errno : EIO;
    };
    const bool encoded = stbi_write_png_to_func(put, &out, w, h, 4, rgba.data(), w * 4) != 0;
    if (std::fflush(out.file) != 0 && out.failure == 0) out.failure = errno ? errno : EIO;
    if (std::fclose(out.file) != 0 && out.failure == 0) out.failure = errno ? errno : EIO;
    if (!encoded || out.failure != 0) {
        if (error) *error = encoded ? std::strerror(out.failure) : "the picture could not be encoded";
        return false;
    }
    return true;
}

void countDrawCall(int n) noexcept { callsNow += n; }
int drawCallsThisFrame() noexcept { return callsNow; }
int drawCallsLastFrame() noexcept { return callsLast; }

// When a context ends, call this while it is still current, since the deletes below act on the
// current context.
void setContextReady(bool r, Size framebuffer, Size window, Api a) noexcept {
    // The target belongs to the context going away (still current here); a later window's
    // context makes its own.
    if (!r && ready && targetFbo) {
        glDeleteFramebuffers(1, &targetFbo);
        glDeleteRenderbuffers(1, &targetColor);
        glDeleteRenderbuffers(1, &targetDepth);
    }
    // A stale name would make ensureFrameTarget() believe the next context already has a target.
    if (!r) {
        targetFbo = targetColor = targetDepth = 0;
        targetSize = {};
        direct = false;
    }
    ready = r;
    contextApi = a;
    fb = framebuffer;
    win = window;
}
// Only stores the sizes; no GL call is made here.
void setSizes(Size framebuffer, Size window) noexcept {
    fb = framebuffer;
    win = window;
}
// Call once per frame, after its last draw: 120 counted calls become last frame's figure and
// counting restarts at 0.
void endFrameCounters() noexcept {
    callsLast = callsNow;
    callsNow = 0;
}

}  // namespace convoy::gpu
