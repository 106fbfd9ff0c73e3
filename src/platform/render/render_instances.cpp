// Mesh instances gathered by kind into the shadow and the view streams, and the lit pass that
// draws the view stream's runs.
#include <algorithm>

#include "platform/render/render_private.h"

namespace convoy {

namespace {

// A model matrix with a negative determinant turns faces inside out.
bool mirrors(const Mat4& model) {
    const float det = model.at(0, 0) * (model.at(1, 1) * model.at(2, 2) - model.at(1, 2) * model.at(2, 1)) -
                      model.at(0, 1) * (model.at(1, 0) * model.at(2, 2) - model.at(1, 2) * model.at(2, 0)) +
                      model.at(0, 2) * (model.at(1, 0) * model.at(2, 1) - model.at(1, 1) * model.at(2, 0));
    return det < 0;
}

}  // namespace

int RenderSystem::gatherInstances(const RenderView& v) {
    Gpu& g = *gpu_;
    g.clearInstances();
    for (auto& r : meshes_)
        if (MeshRenderer* m = r.get()) g.gather(*m, v);
    // The view stream in drawing order, cut into runs.
    g.orderViewRuns();
    for (auto& k : g.kinds) {
        Gpu::upload(k.shadow);
        Gpu::upload(k.view);
    }
    return static_cast<int>(g.viewItems.size());
}

void RenderSystem::Gpu::clearInstances() {
    for (auto& k : kinds) {
        k.shadow.data.clear();
        k.view.data.clear();
    }
    viewScratch.clear();
    viewItems.clear();
    anyMirrored = false;
}

void RenderSystem::Gpu::gather(const MeshRenderer& m, const RenderView& v) {
    const Mat4 model = m.modelMatrix();
    const Bounds b = transformBounds(model, m.meshBounds());
    const int kind = kindOf(m);
    const float colour[4] = {m.color.r, m.color.g, m.color.b, m.color.a};
    if (mirrors(model)) anyMirrored = true;
    if (boundsInView(v.viewProj, b)) {
        const auto slot = static_cast<uint32_t>(viewItems.size());
        viewScratch.insert(viewScratch.end(), model.m, model.m + 16);
        viewScratch.insert(viewScratch.end(), colour, colour + 4);
        const Vec3 e = b.extents();
        // Big things are what others stand on or in front of; of two, the smaller one more
        // likely lies on the other (a road on the ground).
        const bool large = std::max(e.x, std::max(e.y, e.z)) > kLargeHalfExtent;
        const float order = large ? std::max(e.x * e.z, std::max(e.x * e.y, e.y * e.z))
                                  : (b.center() - v.camPos).sqrLength();
        viewItems.push_back({order, kind, large, slot});
    }
    if (v.shadows && m.castShadows && boundsInView(v.lightVP, b)) {
        Stream& st = kinds[size_t(kind)].shadow;
        st.data.insert(st.data.end(), model.m, model.m + 16);
        st.data.insert(st.data.end(), colour, colour + 4);
    }
}

void RenderSystem::Gpu::orderViewRuns() {
    std::sort(viewItems.begin(), viewItems.end(), [](const ViewItem& a, const ViewItem& b) {
        if (a.large != b.large) return b.large;
        if (!a.large && a.kind != b.kind) return a.kind < b.kind;
        if (a.order != b.order) return a.order < b.order;
        return a.slot < b.slot;
    });
    runs.clear();
    for (const ViewItem& it : viewItems) {
        Stream& st = kinds[size_t(it.kind)].view;
        const float* f = viewScratch.data() + size_t(it.slot) * kInstanceFloats;
        const GLsizei at = st.count();
        st.data.insert(st.data.end(), f, f + kInstanceFloats);
        // Small things make one run per kind; big ones one run per stretch of one kind.
        const Run* last = runs.empty() ? nullptr : &runs.back();
        if (last && last->kind == it.kind && last->large == it.large && last->first + last->count == at)
            ++runs.back().count;
        else runs.push_back({it.kind, it.large, at, 1});
    }
}

void RenderSystem::Gpu::cullFor(int kind) const {
    if (anyMirrored || !kinds[size_t(kind)].cull) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
    }
}

void RenderSystem::Gpu::setLitUniforms(const RenderView& v) {
    const RenderSettings& env = *v.env;
    for (const LitProgram* p : {&shadowed, &plain}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, v.viewProj.data());
        glUniformMatrix4fv(p->lightVP, 1, GL_FALSE, v.lightVP.data());
        glUniform3f(p->lightDir, v.lightDir.x, v.lightDir.y, v.lightDir.z);
        glUniform3f(p->lightColor, v.lightColor.r, v.lightColor.g, v.lightColor.b);
        glUniform3f(p->ambient, env.ambient.r, env.ambient.g, env.ambient.b);
        glUniform3f(p->camPos, v.camPos.x, v.camPos.y, v.camPos.z);
        glUniform3f(p->fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
        glUniform3f(p->fog, env.fogStart, env.fogEnd, env.fog ? 1.0f : 0.0f);
        if (p->shadow >= 0) glUniform1i(p->shadow, 0);
    }
}

void RenderSystem::Gpu::drawRuns(const LitProgram& program) {
    glUseProgram(program.id);
    for (const Run& run : runs) {
        Kind& k = kinds[size_t(run.kind)];
        cullFor(run.kind);
        glBindVertexArray(k.view.vao);
        if (k.view.pointedAt != run.first) pointInstances(k.view, run.first);
        glDrawElementsInstanced(GL_TRIANGLES, k.indexCount, GL_UNSIGNED_INT, nullptr, run.count);
        countDraw(k.indexCount, run.count);
    }
}

void RenderSystem::Gpu::litPass(const RenderView& v) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    setLitUniforms(v);
    // The vertex colour of meshes without their own: white, fully painted.
    glVertexAttrib4f(6, 1.0f, 1.0f, 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    // Small things front to back, then the big ones (the runs' order).
    drawRuns(v.shadows ? shadowed : plain);
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace convoy
