// Shadows: the shadow map's box around what the camera sees, and the pass that draws the casters
// into the map.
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
        countDraw(k.indexCount, k.shadow.count());
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    gpu::bindFrameTarget();
}

}  // namespace convoy
