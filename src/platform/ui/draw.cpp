// The interface's drawing: each frame's elements batched into textured quads.
//
// Index (search for "--- NAME"):
//   sizes and shaders  the atlases' sizes, the common program and the outlined glyphs' own
//   built-in pixels    the sprite atlas drawn in code, text and file helpers
//   set-up             programs, buffers, the font atlas
//   batching           sprites by name, program and texture changes, flush
//   elements           quads, images, text, outlined glyphs, the joystick
//   the frame          one pass over the elements
#include "platform/ui/draw.h"

#include <stb_image.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/render/gpu.h"

namespace convoy {

namespace {

// --- sizes and shaders -------------------------------------------------------------------------

constexpr int kAtlas = 256;   // built-in sprites, RGBA
constexpr int kFontW = 2048;  // font atlas, one channel
constexpr int kFontH = 1024;
// Text is scaled from this size: font size 24 at canvas scale 1 draws the glyphs at 24 / 48 = 0.5.
constexpr float kBakeSize = 48;  // em size the glyphs are baked at

const char* kVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in float aMode;
layout(location = 5) in vec4 aFill;
layout(location = 6) in vec4 aOutline;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
flat out float vMode;
flat out vec4 vFill;
flat out vec4 vOutline;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv; vColor = aColor; vLocal = aLocal; vMode = aMode; vFill = aFill; vOutline = aOutline;
}
)";

const char* kFragment = R"(in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
flat in float vMode;
flat in vec4 vFill;
flat in vec4 vOutline;
uniform sampler2D uTex;
uniform sampler2D uFont;
out vec4 oColor;
const float PI = 3.14159265;
void main() {
    int method = int(vFill.x + 0.5);
    float amount = vFill.y;
    int origin = int(vFill.z + 0.5);
    if (method == 1) {
        float t = origin == 0 ? vLocal.x : 1.0 - vLocal.x;
        if (t > amount) discard;
    } else if (method == 2) {
        float t = origin == 0 ? vLocal.y : 1.0 - vLocal.y;
        if (t > amount) discard;
    } else if (method == 3 && amount < 1.0) {
        if (amount <= 0.0) discard;
        vec2 d = vLocal - vec2(0.5);
        float a = atan(d.y, d.x);
        float start = origin == 0 ? -0.5 * PI : origin == 1 ? 0.0 : origin == 2 ? 0.5 * PI : PI;
        float rel = vFill.w > 0.5 ? start - a : a - start;
        rel = mod(rel + 4.0 * PI, 2.0 * PI);
        if (rel > amount * 2.0 * PI) discard;
    }
    vec4 c = vColor;
    if (vMode < 0.5) c *= texture(uTex, vUv);
    else c.a *= texture(uFont, vUv).r;
    if (c.a <= 0.0) discard;
    oColor = c;
}
)";

// Outlined glyphs have a program of their own: the software rasteriser runs every branch of a
// shader, so sixteen more taps in the common program cost every quad of the interface.
const char* kOutlineFragment = R"(in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
flat in float vMode;
flat in vec4 vFill;
flat in vec4 vOutline;
uniform sampler2D uFont;
out vec4 oColor;
const float PI = 3.14159265;
// Outlined glyph (mode 2): vFill is the glyph's box in the atlas, vLocal the rim in atlas
// units; the rim is the most coverage within its reach, sampled on two circles of taps.
float glyphCoverage(vec2 uv) {
    bool inside = uv.x >= vFill.x && uv.x <= vFill.z && uv.y >= vFill.y && uv.y <= vFill.w;
    return inside ? texture(uFont, uv).r : 0.0;
}
vec4 outlinedGlyph() {
    float fill = glyphCoverage(vUv);
    float rim = fill;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * (PI / 4.0);
        vec2 d = vec2(cos(a), sin(a)) * vLocal;
        rim = max(rim, max(glyphCoverage(vUv + d), glyphCoverage(vUv + 0.5 * d)));
    }
    float af = fill * vColor.a;
    float ao = rim * vOutline.a * (1.0 - af);
    float a = af + ao;
    if (a <= 0.0) return vec4(0.0);
    return vec4((vColor.rgb * af + vOutline.rgb * ao) / a, a);
}
void main() {
    vec4 g = outlinedGlyph();
    if (g.a <= 0.0) discard;
    oColor = g;
}
)";

// Gives an edge a ramp one pixel wide: half a pixel outside is 0, on the edge 0.5, half a pixel
// inside 1.
float smoothEdge(float distanceInside) { return std::clamp(distanceInside + 0.5f, 0.0f, 1.0f); }

// --- built-in pixels -------------------------------------------------------------------------

void put(std::vector<uint8_t>& px, int x, int y, float alpha) {
    const size_t i = (static_cast<size_t>(y) * kAtlas + static_cast<size_t>(x)) * 4;
    px[i] = px[i + 1] = px[i + 2] = 255;
    px[i + 3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
}

// The built-in sprites, drawn white with soft edges so colours tint them.
std::vector<uint8_t> builtinPixels() {
    std::vector<uint8_t> px(static_cast<size_t>(kAtlas) * kAtlas * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) put(px, x, y, 1);  // plain
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float dx = x + 0.5f - 64, dy = y + 0.5f - 64;
            const float d = std::sqrt(dx * dx + dy * dy);
            put(px, x, 128 + y, smoothEdge(63.0f - d));                                         // circle
            put(px, 128 + x, 128 + y, std::min(smoothEdge(63.0f - d), smoothEdge(d - 49.0f)));  // ring
        }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rounded panel: corner radius 30 of 64, nine-sliced at 32.
            const float cx = std::clamp(x + 0.5f, 31.0f, 33.0f), cy = std::clamp(y + 0.5f, 31.0f, 33.0f);
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            put(px, 128 + x, y, smoothEdge(31.0f - std::sqrt(dx * dx + dy * dy)));
            // Arrow pointing up: a triangle head over a shaft (row 0 is the top).
            const float fx = x + 0.5f, fy = y + 0.5f;
            const bool head = fy >= 4 && fy <= 34 && std::fabs(fx - 32) <= (fy - 4) * 0.95f;
            const bool shaft = fy > 34 && fy <= 60 && std::fabs(fx - 32) <= 10;
            put(px, 192 + x, y, (head || shaft) ? 1.0f : 0.0f);
        }
    return px;
}

// Decodes one UTF-8 character and moves i past it; i must be below s.size(). The lead byte tells
// how many bytes follow, and a sequence cut short ends with the string. Example: C3 A9 gives 3
// from the lead byte, then 3 * 64 + 0x29 = 0xE9.
uint32_t nextCodepoint(const std::string& s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = c & (0x3F >> extra);
    while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// An empty file counts as a failure too, so the font parser gets at least some data.
bool readFile(const char* path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !out.empty();
}

}  // namespace

// --- set-up ----------------------------------------------------------------------------------

UiRenderer::UiRenderer() = default;

UiRenderer::~UiRenderer() {
    if (!contextAvailable()) return;
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    if (outlineProgram_) glDeleteProgram(outlineProgram_);
    if (builtinTexture_) glDeleteTextures(1, &builtinTexture_);
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    for (auto& [name, s] : sprites_)
        if (s.texture && s.texture != builtinTexture_) glDeleteTextures(1, &s.texture);
}

bool UiRenderer::contextAvailable() { return gpu::gpuAvailable(); }

bool UiRenderer::init() {
    std::string error;
    program_ = gpu::compileProgram(kVertex, kFragment, &error);
    if (!program_) {
        log::error("ui: shader: ", error);
        return false;
    }
    outlineProgram_ = gpu::compileProgram(kVertex, kOutlineFragment, &error);
    if (!outlineProgram_) {
        log::error("ui: outline shader: ", error);
        return false;
    }
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    outlineScreenLoc_ = glGetUniformLocation(outlineProgram_, "uScreen");
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uTex"), 0);
    glUniform1i(glGetUniformLocation(program_, "uFont"), 1);
    glUseProgram(outlineProgram_);
    glUniform1i(glGetUniformLocation(outlineProgram_, "uFont"), 1);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(Vertex);
    auto attr = [&](GLuint loc, int n, size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 2, offsetof(Vertex, u));
    attr(2, 4, offsetof(Vertex, r));
    attr(3, 2, offsetof(Vertex, lx));
    attr(4, 1, offsetof(Vertex, mode));
    attr(5, 4, offsetof(Vertex, fillMethod));
    attr(6, 4, offsetof(Vertex, outlineR));
    glBindVertexArray(0);

    const std::vector<uint8_t> px = builtinPixels();
    builtinTexture_ = gpu::createTextureRGBA(kAtlas, kAtlas, px.data());
    const float t = 1.0f / kAtlas;
    sprites_[""] = {builtinTexture_, 6 * t, 6 * t, 10 * t, 10 * t, 0, kAtlas, kAtlas};
    sprites_["circle"] = {builtinTexture_, 0, 128 * t, 128 * t, 1, 0, kAtlas, kAtlas};
    sprites_["ring"] = {builtinTexture_, 128 * t, 128 * t, 1, 1, 0, kAtlas, kAtlas};
    sprites_["rounded"] = {builtinTexture_, 128 * t, 0, 192 * t, 64 * t, 31, kAtlas, kAtlas};
    sprites_["arrow"] = {builtinTexture_, 192 * t, 0, 1, 64 * t, 0, kAtlas, kAtlas};
    vertices_.reserve(6 * 1024);
    lines_.reserve(32);
    if (!bakeFonts()) log::warning("ui: no font; texts are not drawn");
    return true;
}

// Packs the regular and the bold face into one atlas, so both can be drawn with a single texture.
// One readable file is enough: the other face then borrows its glyphs. Returns false when neither
// loads or the texture cannot be made, and text() then draws nothing.
bool UiRenderer::bakeFonts() {
    const char* files[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    std::vector<unsigned char> atlas(static_cast<size_t>(kFontW) * kFontH, 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, atlas.data(), kFontW, kFontH, 0, 1, nullptr)) return false;
    // Has to be set before the ranges are packed. Doubling the horizontal samples helps glyphs
    // that land between pixels.
    stbtt_PackSetOversampling(&pc, 2, 1);
    // ASCII, Latin-1 and Latin Extended-A (covers the names the game shows).
    const int firsts[2] = {32, 160};
    // The ranges cover codes 32 to 126 and 160 to 383.
    const int counts[2] = {95, 224};
    bool any = false;
    for (int f = 0; f < 2; ++f) {
        std::vector<unsigned char> data;
        if (!readFile(files[f], data)) {
            log::warning("ui: cannot read ", files[f]);
            continue;
        }
        std::vector<stbtt_packedchar> chars[2];
        stbtt_pack_range ranges[2];
        for (int r = 0; r < 2; ++r) {
            chars[r].resize(static_cast<size_t>(counts[r]));
            ranges[r] = {};
            // The macro makes the size mean the em square instead of ascent to descent, matching
            // the scale used for the metrics below.
            ranges[r].font_size = STBTT_POINT_SIZE(kBakeSize);
            ranges[r].first_unicode_codepoint_in_range = firsts[r];
            ranges[r].num_chars = counts[r];
            ranges[r].chardata_for_range = chars[r].data();
        }
        if (!stbtt_PackFontRanges(&pc, data.data(), 0, ranges, 2)) log::warning("ui: font atlas full for ", files[f]);
        stbtt_fontinfo info;
        if (!stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) continue;
        const float scale = stbtt_ScaleForMappingEmToPixels(&info, kBakeSize);
        int ascent, descent, gap;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        Font& font = fonts_[f];
        // Descent is negative in these metrics, which is why text() subtracts it to get the line
        // height.
        font.ascent = ascent * scale;
        font.descent = descent * scale;
        font.lineGap = gap * scale;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < counts[r]; ++i) {
                float x = 0, y = 0;
                stbtt_aligned_quad q;
                // Starting at 0, x comes back as the glyph's advance. The quad is relative to the
                // baseline with y downwards, so parts above the baseline have negative y.
                stbtt_GetPackedQuad(chars[r].data(), kFontW, kFontH, i, &x, &y, &q, 0);
                font.glyphs[static_cast<uint32_t>(firsts[r] + i)] = {q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, x};
            }
        any = true;
    }
    stbtt_PackEnd(&pc);
    if (!any) return false;
    // A copied face keeps valid texture coordinates, since both refer to the same atlas.
    if (fonts_[1].glyphs.empty()) fonts_[1] = fonts_[0];
    if (fonts_[0].glyphs.empty()) fonts_[0] = fonts_[1];
    fontTexture_ = gpu::createTextureR8(kFontW, kFontH, atlas.data());
    return fontTexture_ != 0;
}

// --- batching --------------------------------------------------------------------------------

const UiRenderer::Sprite& UiRenderer::sprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    Sprite s = sprites_[""];
    const std::string path = spriteDirectory() + "/" + name + ".png";
    int w = 0, h = 0, n = 0;
    if (unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4)) {
        // A loaded file uses its whole image and has no border, so it is never nine-sliced.
        s = {gpu::createTextureRGBA(w, h, px), 0, 0, 1, 1, 0, static_cast<float>(w), static_cast<float>(h)};
        stbi_image_free(px);
    } else {
        log::warning("ui: no sprite ", path, "; drawing it plain");
    }
    return sprites_[name] = s;
}

void UiRenderer::useProgram(unsigned program) {
    if (program == currentProgram_) return;
    flush();
    currentProgram_ = program;
    glUseProgram(program);
}

void UiRenderer::useTexture(unsigned texture) {
    if (texture == currentTexture_) return;
    // Queued vertices belong to the old texture, so they have to be drawn before the new one is
    // bound.
    flush();
    currentTexture_ = texture;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Relies on the program, vertex array and buffer that draw() has bound. Each call replaces the
// buffer's contents, and clearing the list keeps its memory for the next batch.
void UiRenderer::flush() {
    if (vertices_.empty()) return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    gpu::countDrawCall();
    vertices_.clear();
}

void UiRenderer::quadUv(Rect r, float u0, float v0, float u1, float v1, Color c, float mode, const Image* fill,
                        Rect fillRect) {
    useProgram(program_);
    float method = 0, amount = 1, origin = 0, clockwise = 1;
    if (fill) {
        method = static_cast<float>(fill->fillMethod);
        amount = clamp01(fill->fillAmount);
        origin = static_cast<float>(fill->fillOrigin);
        clockwise = fill->fillClockwise ? 1.0f : 0.0f;
    }
    const Vec2 fs = fillRect.size();
    auto local = [&](float x, float y, float& lx, float& ly) {
        lx = fs.x > 0 ? (x - fillRect.min.x) / fs.x : 0;
        ly = fs.y > 0 ? (y - fillRect.min.y) / fs.y : 0;
    };
    Vertex corners[4];
    const float xs[4] = {r.min.x, r.max.x, r.max.x, r.min.x};
    const float ys[4] = {r.min.y, r.min.y, r.max.y, r.max.y};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v1, v1, v0, v0};  // v0 is the sprite's top row
    for (int i = 0; i < 4; ++i) {
        Vertex& v = corners[i];
        v = {xs[i], ys[i], us[i], vs[i], c.r, c.g, c.b, c.a, 0, 0, mode, method, amount, origin, clockwise, 0, 0, 0, 0};
        local(xs[i], ys[i], v.lx, v.ly);
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) vertices_.push_back(corners[i]);
}

// --- elements --------------------------------------------------------------------------------

void UiRenderer::quad(const Sprite& s, Rect r, Color c, const Image* fill, Rect fillRect, float cornerPixels) {
    useTexture(s.texture);
    if (s.border <= 0) {
        quadUv(r, s.u0, s.v0, s.u1, s.v1, c, 0, fill, fillRect);
        return;
    }
    // Nine slices: corners keep their size on screen, edges and middle stretch.
    const Vec2 size = r.size();
    // Limited to half of each side so that opposite corners cannot overlap: a 40 by 20 rectangle
    // asking for 28 gets 10. Its middle row then has no height and is skipped below.
    const float corner = std::min({cornerPixels, size.x * 0.5f, size.y * 0.5f});
    const float bu = s.border / s.texWidth, bv = s.border / s.texHeight;
    const float xs[4] = {r.min.x, r.min.x + corner, r.max.x - corner, r.max.x};
    const float ys[4] = {r.max.y, r.max.y - corner, r.min.y + corner, r.min.y};  // top down
    const float us[4] = {s.u0, s.u0 + bu, s.u1 - bu, s.u1};
    const float vs[4] = {s.v0, s.v0 + bv, s.v1 - bv, s.v1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Rect cell{{xs[i], ys[j + 1]}, {xs[i + 1], ys[j]}};
            if (cell.max.x <= cell.min.x || cell.max.y <= cell.min.y) continue;
            quadUv(cell, us[i], vs[j], us[i + 1], vs[j + 1], c, 0, fill, fillRect);
        }
}

void UiRenderer::image(const Image& img, const Placement& p, Color tint) {
    const Color c{img.color.r * tint.r, img.color.g * tint.g, img.color.b * tint.b, img.color.a * tint.a};
    // Tested before the sprite lookup, so an invisible image does not load its file.
    if (c.a <= 0) return;
    const Image* fill = img.fillMethod == FillMethod::None ? nullptr : &img;
    if (fill && img.fillAmount <= 0) return;
    // Rounded corners are 28 canvas units.
    quad(sprite(img.sprite), p.rect, c, fill, p.rect, 28.0f * std::min(p.scale.x, p.scale.y));
}

// Sums the advances of the bytes from `from` up to `to`, in screen pixels. It uses the same '?'
// fallback as text(), so the measured and the drawn width agree.
float UiRenderer::textWidth(const Font& f, const std::string& s, size_t from, size_t to, float k) const {
    float w = 0;
    for (size_t i = from; i < to;) {
        const uint32_t cp = nextCodepoint(s, i);
        auto it = f.glyphs.find(cp);
        if (it == f.glyphs.end()) it = f.glyphs.find('?');
        if (it != f.glyphs.end()) w += it->second.advance * k;
    }
    return w;
}

void UiRenderer::text(const Text& t, const Placement& p) {
    if (!fontTexture_ || t.text.empty() || t.color.a <= 0) return;
    const Font& f = fonts_[t.bold ? 1 : 0];
    if (f.glyphs.empty()) return;
    const float k = static_cast<float>(t.fontSize) * p.scale.y / kBakeSize;
    const std::string& s = t.text;
    const float maxWidth = p.rect.size().x;

    // Break into lines: at newlines, and at spaces when a line would overflow.
    lines_.clear();
    size_t lineStart = 0;
    while (lineStart <= s.size()) {
        size_t end = s.find('\n', lineStart);
        if (end == std::string::npos) end = s.size();
        size_t start = lineStart;
        while (t.wrap && textWidth(f, s, start, end, k) > maxWidth) {
            size_t cut = std::string::npos;
            for (size_t i = start + 1; i < end; ++i)
                if (s[i] == ' ' && textWidth(f, s, start, i, k) <= maxWidth) cut = i;
            if (cut == std::string::npos) break;
            lines_.emplace_back(start, cut);
            start = cut + 1;
        }
        lines_.emplace_back(start, end);
        lineStart = end + 1;
    }

    const float lineHeight = (f.ascent - f.descent + f.lineGap) * k;
    const float total = lineHeight * static_cast<float>(lines_.size()) - f.lineGap * k;
    const int a = static_cast<int>(t.alignment);
    const int row = a / 3, column = a % 3;
    float top = p.rect.max.y;
    if (row == 1) top = p.rect.center().y + total * 0.5f;
    if (row == 2) top = p.rect.min.y + total;
    useTexture(builtinTexture_);  // the font lives on unit 1; keep batching with sprites
    const float rim = t.outlineWidth * p.scale.y;
    glyphs(f, s, p.rect, top, k, column, t.color, rim > 0 && t.outlineColor.a > 0 ? rim : 0, t.outlineColor);
}

void UiRenderer::glyphs(const Font& f, const std::string& s, Rect rect, float top, float k, int column, Color color,
                        float rim, Color outline) {
    const float lineHeight = (f.ascent - f.descent + f.lineGap) * k;
    float baseline = top - f.ascent * k;
    for (const auto& [from, to] : lines_) {
        const float w = textWidth(f, s, from, to, k);
        float x = rect.min.x;
        if (column == 1) x = rect.center().x - w * 0.5f;
        if (column == 2) x = rect.max.x - w;
        x = std::round(x);
        const float by = std::round(baseline);
        for (size_t i = from; i < to;) {
            const uint32_t cp = nextCodepoint(s, i);
            auto it = f.glyphs.find(cp);
            if (it == f.glyphs.end()) it = f.glyphs.find('?');
            if (it == f.glyphs.end()) continue;
            const Glyph& g = it->second;
            if (g.x1 > g.x0) {
                const Rect r{{x + g.x0 * k, by - g.y1 * k}, {x + g.x1 * k, by - g.y0 * k}};
                if (rim > 0) outlinedGlyph(g, r, color, rim, outline);
                else quadUv(r, g.u0, g.v0, g.u1, g.v1, color, 1, nullptr, r);
            }
            x += g.advance * k;
        }
        baseline -= lineHeight;
    }
}

void UiRenderer::outlinedGlyph(const Glyph& g, Rect r, Color color, float rim, Color outline) {
    useProgram(outlineProgram_);
    // The quad grows by the rim on every side, its atlas coordinates with it; the shader
    // samples only inside the glyph's own box, so neighbours in the atlas never show.
    const Vec2 size = r.size();
    const float du = (g.u1 - g.u0) / size.x * rim, dv = (g.v1 - g.v0) / size.y * rim;
    const Rect grown{r.min - Vec2{rim, rim}, r.max + Vec2{rim, rim}};
    const float u0 = g.u0 - du, u1 = g.u1 + du, v0 = g.v0 - dv, v1 = g.v1 + dv;
    const float xs[4] = {grown.min.x, grown.max.x, grown.max.x, grown.min.x};
    const float ys[4] = {grown.min.y, grown.min.y, grown.max.y, grown.max.y};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v1, v1, v0, v0};
    Vertex corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {xs[i], ys[i], us[i], vs[i], color.r, color.g,   color.b,   color.a,   du,       dv,
                      2,     g.u0,  g.v0,  g.u1,  g.v1,    outline.r, outline.g, outline.b, outline.a};
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back(corners[i]);
}

void UiRenderer::joystick(const Joystick& j, const Placement& p) {
    const bool scripted = Input::instance().scriptedStick().has_value();
    if (j.kind == JoystickKind::Floating && !j.dragging() && !scripted) return;
    const float s = std::min(p.scale.x, p.scale.y);
    const float radius = j.baseSize * 0.5f * s;
    const Vec2 c = j.baseCenter(p);
    const Vec2 v = j.Direction();
    const Sprite& circle = sprite("circle");
    const Sprite& ring = sprite("ring");
    const Rect base{c - Vec2{radius, radius}, c + Vec2{radius, radius}};
    Color fillColor = j.baseColor;
    fillColor.a *= 0.35f;
    auto around = [](Vec2 centre, float r) { return Rect{centre - Vec2{r, r}, centre + Vec2{r, r}}; };
    quad(circle, base, fillColor, nullptr, base);
    // The ring's band is 49..63 of 64: the rim rings, larger and smaller, show past each side.
    quad(ring, around(c, radius * 1.08f), j.edgeColor, nullptr, base);
    quad(ring, around(c, radius * 0.92f), j.edgeColor, nullptr, base);
    quad(ring, base, j.baseColor, nullptr, base);
    const Vec2 h = c + v * (radius * j.handleRange);
    const float hr = radius * 0.45f;
    const Rect handle = around(h, hr);
    quad(circle, around(h, hr * 1.12f), j.edgeColor, nullptr, handle);
    quad(circle, handle, j.handleColor, nullptr, handle);
}

// --- the frame -------------------------------------------------------------------------------

void UiRenderer::draw(const std::vector<UiSystem::Element>& elements, Vec2 screen) {
    if (screen.x <= 0 || screen.y <= 0) return;
    gpu::bindFrameTarget();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(outlineProgram_);
    glUniform2f(outlineScreenLoc_, screen.x, screen.y);
    glUseProgram(program_);
    glUniform2f(screenLoc_, screen.x, screen.y);
    currentProgram_ = program_;
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    currentTexture_ = 0;
    useTexture(builtinTexture_);

    for (const UiSystem::Element& e : elements) {
        if (e.image) {
            Color tint{1, 1, 1, 1};
            if (e.button && !e.button->interactable) tint = {0.78f, 0.78f, 0.78f, 0.5f};
            else if (e.button && e.button->held()) tint = {0.8f, 0.8f, 0.8f, 1};
            image(*e.image, e.placement, tint);
        }
        if (e.text) text(*e.text, e.placement);
        if (e.joystick) joystick(*e.joystick, e.placement);
    }
    flush();
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace convoy
