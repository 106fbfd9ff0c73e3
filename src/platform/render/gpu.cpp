#include "platform/render/gpu.h"

#include <vector>

namespace convoy::gpu {
namespace {
bool ready = false;
Size fb{}, win{};
int callsNow = 0;
int callsLast = 0;

GLuint compileShader(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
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

GLuint makeTexture(GLint internal, GLenum format, int w, int h, const uint8_t* pixels, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) return 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return t;
}
}  // namespace

bool gpuAvailable() noexcept { return ready; }
Size framebufferSize() noexcept { return fb; }
Size windowSize() noexcept { return win; }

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
GLuint createTextureR8(int w, int h, const uint8_t* pixels, bool linear) {
    return makeTexture(GL_R8, GL_RED, w, h, pixels, linear);
}

void countDrawCall(int n) noexcept { callsNow += n; }
int drawCallsThisFrame() noexcept { return callsNow; }
int drawCallsLastFrame() noexcept { return callsLast; }

void setContextReady(bool r, Size framebuffer, Size window) noexcept {
    ready = r;
    fb = framebuffer;
    win = window;
}
void setSizes(Size framebuffer, Size window) noexcept {
    fb = framebuffer;
    win = window;
}
void endFrameCounters() noexcept {
    callsLast = callsNow;
    callsNow = 0;
}

}  // namespace convoy::gpu
