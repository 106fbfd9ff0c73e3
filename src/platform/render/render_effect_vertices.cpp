// Trails and particles: built as blended triangles on the CPU each frame, drawn after the lit
// meshes.
#include "platform/render/render_private.h"

namespace convoy {

void pushEffectVertex(std::vector<float>& out, Vec3 p, float u, float v, Color c) {
    const float f[kEffectFloats] = {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a};
    out.insert(out.end(), f, f + kEffectFloats);
}

int trailVertices(const std::vector<Ref<TrailRenderer>>& trails, Vec3 camPos, float now, std::vector<float>& out) {
    out.clear();
    int trailPoints = 0;
    for (auto& r : trails) {
        TrailRenderer* t = r.get();
        if (!t) continue;
        const auto& pts = t->points();
        const size_t n = pts.size();
        trailPoints += static_cast<int>(n);
        if (n < 2) continue;
        Vec3 prevL{}, prevR{};
        Color prevC{};
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = pts[i].position;
            const Vec3 along = (pts[i + 1 < n ? i + 1 : i].position - pts[i > 0 ? i - 1 : 0].position).normalized();
            Vec3 side = t->faceCamera ? cross(along, camPos - p).normalized() : cross(Vec3::up(), along).normalized();
            const float life = t->time > 0 ? clamp01((now - pts[i].time) / t->time) : 1.0f;
            const Color c = lerp(t->color, t->endColor, life);
            const Vec3 lift = t->faceCamera ? Vec3{} : Vec3{0, 0.03f, 0};
            const Vec3 L = p + lift - side * (t->width * 0.5f);
            const Vec3 R = p + lift + side * (t->width * 0.5f);
            if (i > 0) {
                pushEffectVertex(out, prevL, 0, 0, prevC);
                pushEffectVertex(out, prevR, 1, 0, prevC);
                pushEffectVertex(out, R, 1, 1, c);
                pushEffectVertex(out, prevL, 0, 0, prevC);
                pushEffectVertex(out, R, 1, 1, c);
                pushEffectVertex(out, L, 0, 1, c);
            }
            prevL = L;
            prevR = R;
            prevC = c;
        }
    }
    return trailPoints;
}

int particleVertices(const std::vector<Ref<ParticleSystem>>& systems, Vec3 camRight, Vec3 camUp,
                     std::vector<float>& out) {
    out.clear();
    int particleCount = 0;
    for (auto& r : systems) {
        ParticleSystem* ps = r.get();
        if (!ps) continue;
        for (const Particle& p : ps->particles()) {
            const float life = clamp01(p.age / p.lifetime);
            Color c = lerp(p.color, ps->endColor, life);
            const float s = p.size * lerp(1.0f, ps->endSizeScale, life) * 0.5f;
            const Vec3 a = p.position - camRight * s - camUp * s;
            const Vec3 b = p.position + camRight * s - camUp * s;
            const Vec3 cc = p.position + camRight * s + camUp * s;
            const Vec3 d = p.position - camRight * s + camUp * s;
            pushEffectVertex(out, a, 0, 0, c);
            pushEffectVertex(out, b, 1, 0, c);
            pushEffectVertex(out, cc, 1, 1, c);
            pushEffectVertex(out, a, 0, 0, c);
            pushEffectVertex(out, cc, 1, 1, c);
            pushEffectVertex(out, d, 0, 1, c);
            ++particleCount;
        }
    }
    return particleCount;
}

void RenderSystem::Gpu::drawEffects(const std::vector<float>& verts, bool round) {
    if (verts.empty()) return;
    glBindVertexArray(effectVao);
    stream(effectVbo, effectCapacity, verts);
    glUniform1f(effectRound, round ? 1.0f : 0.0f);
    const auto vertices = static_cast<GLsizei>(verts.size() / kEffectFloats);
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    countDraw(vertices, 1);
}

void RenderSystem::Gpu::effectPass(const Mat4& viewProj) {
    if (trailVerts.empty() && particleVerts.empty()) return;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(effect);
    glUniformMatrix4fv(effectViewProj, 1, GL_FALSE, viewProj.data());
    drawEffects(trailVerts, false);
    drawEffects(particleVerts, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace convoy
