// Shadows: the shadow map's box around what the camera sees, the screen area where a caster's
// shadow may fall on the big things, and the pass that draws the casters into the map.
#include <algorithm>
#include <cmath>

#include "platform/render/render_private.h"

namespace convoy {

namespace {

Mat4 orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane) {
    Mat4 m;
    m.at(0, 0) = 1.0f / halfWidth;
    m.at(1, 1) = 1.0f / halfHeight;
    m.at(2, 2) = 2.0f / (farPlane - nearPlane);
    m.at(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return m;
}

}  // namespace

Mat4 fitShadowBox(const Camera& cam, const RenderView& v) {
    const Vec3 lightDir = v.lightDir;
    const Vec3 camPos = v.camPos;
    const Vec3 up = std::fabs(lightDir.y) > 0.95f ? Vec3::forward() : Vec3::up();
    const Mat4 lightView0 = Mat4::lookAt(Vec3{}, lightDir, up);
    // Shadows further than this are lost in the fog anyway.
    const float reach = std::min(cam.farClip, v.env->fog ? v.env->fogEnd : 80.0f);
    const float ty = std::tan(clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
    const float tx = ty * v.aspect;
    const Quat camRot = cam.transform().rotation();
    Vec3 lo{kInfinity, kInfinity, 0}, hi{-kInfinity, -kInfinity, 0};
    for (int i = 0; i < 4; ++i) {
        const Vec3 dir = camRot * Vec3{(i & 1) ? tx : -tx, (i & 2) ? ty : -ty, 1.0f};
        const float len = dir.length();
        float tEnd = reach / len;
        if (dir.y < 0 && camPos.y > 0) tEnd = std::min(tEnd, -camPos.y / dir.y);
        for (const float t : {cam.nearClip / len, tEnd}) {
            const Vec3 q = lightView0.transformPoint(camPos + dir * t);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), 0};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), 0};
        }
    }
    // Room for what stands just outside the view and throws its shadow in.
    const float margin = 4.0f;
    const float halfW = std::max((hi.x - lo.x) * 0.5f + margin, 4.0f);
    const float halfH = std::max((hi.y - lo.y) * 0.5f + margin, 4.0f);
    Vec3 ls{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0};
    // Snap the box to whole shadow texels so edges do not crawl as the camera glides.
    const float texelX = 2.0f * halfW / kShadowSize, texelY = 2.0f * halfH / kShadowSize;
    ls.x = std::floor(ls.x / texelX) * texelX;
    ls.y = std::floor(ls.y / texelY) * texelY;
    // Back along the light to the box's middle at ground level, then far enough up it.
    Vec3 centre = lightView0.inverse().transformPoint(ls);
    if (std::fabs(lightDir.y) > 0.01f) centre = centre - lightDir * (centre.y / lightDir.y);
    const float back = 120.0f;
    const Mat4 lightView = Mat4::lookAt(centre - lightDir * back, centre, up);
    return orthographic(halfW, halfH, 0.0f, back * 2.0f) * lightView;
}

namespace {

// A rectangle on screen in normalised device coordinates.
struct ScreenRect {
    float x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
    void add(float x, float y, float w) {
        x0 = std::min(x0, x / w);
        x1 = std::max(x1, x / w);
        y0 = std::min(y0, y / w);
        y1 = std::max(y1, y / w);
    }
};

// The box and its copy moved by `sweep`: their corners in clip space, and the screen rectangle
// around those in front of the eye and where the lines to those behind it cross just in front
// of it. False when all are behind the eye.
bool screenRectOf(const Bounds& b, Vec3 sweep, const Mat4& viewProj, ScreenRect& rect) {
    float clip[16][4];
    int front = 0;
    for (int i = 0; i < 16; ++i) {
        Vec3 p{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        if (i & 8) p = p + sweep;
        for (int r = 0; r < 4; ++r)
            clip[i][r] =
                viewProj.at(r, 0) * p.x + viewProj.at(r, 1) * p.y + viewProj.at(r, 2) * p.z + viewProj.at(r, 3);
        if (clip[i][3] > kNearW) ++front;
    }
    if (front == 0) return false;
    for (int i = 0; i < 16; ++i) {
        if (clip[i][3] <= kNearW) continue;
        rect.add(clip[i][0], clip[i][1], clip[i][3]);
        for (int j = 0; j < 16 && front < 16; ++j) {
            if (clip[j][3] > kNearW) continue;
            const float t = (clip[i][3] - kNearW) / (clip[i][3] - clip[j][3]);
            rect.add(clip[i][0] + (clip[j][0] - clip[i][0]) * t, clip[i][1] + (clip[j][1] - clip[i][1]) * t, kNearW);
        }
    }
    return true;
}

// The screen's tiles, row by row from the bottom.
struct TileGrid {
    gpu::Size fb;
    int tilesX = 0, tilesY = 0;
    explicit TileGrid(gpu::Size size)
        : fb(size), tilesX((size.width + kAreaTile - 1) / kAreaTile), tilesY((size.height + kAreaTile - 1) / kAreaTile) {}
    size_t at(int tx, int ty) const { return static_cast<size_t>(ty * tilesX + tx); }
};

// Marks the tiles the rectangle touches.
void markTiles(const ScreenRect& r, const TileGrid& grid, std::vector<uint8_t>& tiles) {
    const auto tile = [](float ndc, int pixels) {
        return static_cast<int>(std::floor((ndc * 0.5f + 0.5f) * static_cast<float>(pixels) / kAreaTile));
    };
    const int tx0 = std::max(tile(r.x0, grid.fb.width), 0), tx1 = std::min(tile(r.x1, grid.fb.width), grid.tilesX - 1);
    const int ty0 = std::max(tile(r.y0, grid.fb.height), 0), ty1 = std::min(tile(r.y1, grid.fb.height), grid.tilesY - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) tiles[grid.at(tx, ty)] = 1;
}

// One quad (two triangles in clip space) per stretch of marked tiles in a row.
void quadsOverTiles(const std::vector<uint8_t>& tiles, const TileGrid& grid, std::vector<float>& out) {
    const Color none{0, 0, 0, 0};
    const gpu::Size fb = grid.fb;
    const auto ndcX = [&](int t) { return std::min(2.0f * static_cast<float>(t * kAreaTile) / static_cast<float>(fb.width) - 1.0f, 1.0f); };
    const auto ndcY = [&](int t) { return std::min(2.0f * static_cast<float>(t * kAreaTile) / static_cast<float>(fb.height) - 1.0f, 1.0f); };
    for (int ty = 0; ty < grid.tilesY; ++ty)
        for (int tx = 0; tx < grid.tilesX;) {
            if (!tiles[grid.at(tx, ty)]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < grid.tilesX && tiles[grid.at(end, ty)]) ++end;
            const float qx0 = ndcX(tx), qx1 = ndcX(end), qy0 = ndcY(ty), qy1 = ndcY(ty + 1);
            pushEffectVertex(out, {qx0, qy0, 0}, 0, 0, none);
            pushEffectVertex(out, {qx1, qy0, 0}, 0, 0, none);
            pushEffectVertex(out, {qx1, qy1, 0}, 0, 0, none);
            pushEffectVertex(out, {qx0, qy0, 0}, 0, 0, none);
            pushEffectVertex(out, {qx1, qy1, 0}, 0, 0, none);
            pushEffectVertex(out, {qx0, qy1, 0}, 0, 0, none);
            tx = end;
        }
}

}  // namespace

void RenderSystem::Gpu::markShadowArea(const RenderView& v, float floorY, gpu::Size fb) {
    // Light from below the horizon, or no big thing to fall on: nothing to leave out.
    if (v.lightDir.y > -0.05f || floorY == kInfinity || fb.width <= 0 || fb.height <= 0) {
        shadowEverywhere = floorY != kInfinity;
        return;
    }
    // Two shadow texels of room for the lookup's 2x2 blend and the depth offset, two pixels
    // on screen for rounding.
    const float texel = 2.0f / (std::fabs(v.lightVP.at(0, 0)) * kShadowSize);
    const Vec3 room{2 * texel, 2 * texel, 2 * texel};
    const float padX = 4.0f / static_cast<float>(fb.width), padY = 4.0f / static_cast<float>(fb.height);
    // The area is kept as tiles of the screen (the rasteriser's own size): many casters'
    // rectangles overlap, and marking each would cost more than it saves.
    const TileGrid grid(fb);
    areaTiles.assign(static_cast<size_t>(grid.tilesX * grid.tilesY), 0);
    for (const Bounds& c : casters) {
        const Bounds b{c.min - room, c.max + room};
        const Vec3 sweep = v.lightDir * ((b.max.y - floorY) / -v.lightDir.y);
        ScreenRect r;
        if (!screenRectOf(b, sweep, v.viewProj, r)) continue;  // all behind the eye
        r.x0 = std::max(r.x0 - padX, -1.0f);
        r.y0 = std::max(r.y0 - padY, -1.0f);
        r.x1 = std::min(r.x1 + padX, 1.0f);
        r.y1 = std::min(r.y1 + padY, 1.0f);
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        markTiles(r, grid, areaTiles);
    }
    // Nearly all marked: the whole screen.
    size_t marked = 0;
    for (const uint8_t t : areaTiles) marked += t;
    if (marked * 10 >= areaTiles.size() * 9) {
        shadowEverywhere = true;
        return;
    }
    quadsOverTiles(areaTiles, grid, shadowAreaVerts);
}

void RenderSystem::Gpu::shadowPass(const Mat4& lightVP) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth);
    glUniformMatrix4fv(depthLightVP, 1, GL_FALSE, lightVP.data());
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        Kind& k = kinds[kind];
        if (!k.shadow.count()) continue;
        cullFor(static_cast<int>(kind));
        glBindVertexArray(k.shadow.vao);
        glDrawElementsInstanced(GL_TRIANGLES, k.indexCount, GL_UNSIGNED_INT, nullptr, k.shadow.count());
        gpu::countDrawCall();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    gpu::bindFrameTarget();
}

}  // namespace convoy
