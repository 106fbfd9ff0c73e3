#pragma once
// Draws the placed UI elements with OpenGL: one orthographic, alpha-blended pass of
// textured quads, batched by texture (built-in sprites and the font share two textures,
// so most frames take one or two draw calls).
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/ui_system.h"

namespace convoy {

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // A GL 3.3 context is current on this thread.
    static bool contextAvailable();
    bool init();
    void draw(const std::vector<UiSystem::Element>& elements, Vec2 screen);

    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly;                                             // position inside the image's rect, 0..1
        float mode;                                               // 0 sprite texture, 1 font atlas, 2 outlined glyph
        float fillMethod, fillAmount, fillOrigin, fillClockwise;  // mode 2: the glyph's atlas box
        float outlineR, outlineG, outlineB, outlineA;
    };

private:
    struct Sprite {
        unsigned texture = 0;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v0 = top row
        float border = 0;                      // nine-slice corner size in texture pixels (0: none)
        float texWidth = 1, texHeight = 1;
    };
    struct Glyph {
        float x0, y0, x1, y1;  // quad relative to the pen at the bake size, y down
        float u0, v0, u1, v1;
        float advance;
    };
    struct Font {
        std::unordered_map<uint32_t, Glyph> glyphs;
        float ascent = 0, descent = 0, lineGap = 0;  // at the bake size, pixels
    };

    const Sprite& sprite(const std::string& name);
    void quad(const Sprite& s, Rect r, Color c, const Image* fill, Rect fillRect, float cornerPixels = 0);
    void quadUv(Rect r, float u0, float v0, float u1, float v1, Color c, float mode, const Image* fill, Rect fillRect);
    void image(const Image& img, const Placement& p, Color tint);
    void text(const Text& t, const Placement& p);
    // The glyphs of the broken lines (lines_), with a rim of `rim` pixels when it is above 0.
    void glyphs(const Font& f, const std::string& s, Rect rect, float top, float k, int column, Color color, float rim,
                Color outline);
    void outlinedGlyph(const Glyph& g, Rect r, Color color, float rim, Color outline);
    void joystick(const Joystick& j, const Placement& p);
    void useTexture(unsigned texture);
    void useProgram(unsigned program);  // flushes what the other one has batched
    void flush();
    float textWidth(const Font& f, const std::string& s, size_t from, size_t to, float k) const;
    bool bakeFonts();

    unsigned program_ = 0, outlineProgram_ = 0, currentProgram_ = 0, vao_ = 0, vbo_ = 0;
    int screenLoc_ = -1, outlineScreenLoc_ = -1;
    unsigned builtinTexture_ = 0, fontTexture_ = 0, currentTexture_ = 0;
    std::unordered_map<std::string, Sprite> sprites_;
    Font fonts_[2];
    std::vector<Vertex> vertices_;
    std::vector<std::pair<size_t, size_t>> lines_;
};

}  // namespace convoy
