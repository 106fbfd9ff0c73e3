// The renderer's GPU objects: each kind's mesh and instance buffers with their vertex arrays, the
// shadow target, the effects' stream buffer, and how per-frame data is streamed into them.
#include <cstring>

#include "platform/core/log.h"
#include "platform/render/render_private.h"

namespace convoy {

bool RenderSystem::Gpu::init() {
    if (!(compilePrograms() && makeKindBuffers() && makeShadowTarget() && makeEffectBuffers())) return false;
    fragments.start();
    return true;
}

bool RenderSystem::Gpu::makeKindBuffers() {
    kinds.resize(kPrimitiveKindCount);
    for (int k = 0; k < kPrimitiveKindCount; ++k) {
        makeKind(kinds[size_t(k)], buildPrimitive(static_cast<PrimitiveKind>(k)));
        kinds[size_t(k)].cull = k != static_cast<int>(PrimitiveKind::Plane);
    }
    return true;
}

void RenderSystem::Gpu::makeKind(Kind& kd, const MeshData& mesh) {
    const size_t vertices = mesh.positions.size() / 3;
    const bool coloured = !mesh.colors.empty();
    const size_t stride = coloured ? kVertexBytes : 3 * sizeof(float);
    std::vector<uint8_t> packed(vertices * stride);
    for (size_t i = 0; i < vertices; ++i) {
        std::memcpy(&packed[i * stride], &mesh.positions[i * 3], 3 * sizeof(float));
        if (!coloured) continue;
        const uint32_t c = i < mesh.colors.size() ? mesh.colors[i] : 0xFFFFFFFFu;
        for (int b = 0; b < 4; ++b) packed[i * stride + 12 + size_t(b)] = static_cast<uint8_t>(c >> (8 * b));
    }
    glGenBuffers(1, &kd.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, kd.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size()), packed.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &kd.ebo);
    kd.indexCount = static_cast<GLsizei>(mesh.indices.size());
    for (Stream* st : {&kd.shadow, &kd.view}) {
        glGenVertexArrays(1, &st->vao);
        glBindVertexArray(st->vao);
        glBindBuffer(GL_ARRAY_BUFFER, kd.vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), nullptr);
        if (coloured) {
            glEnableVertexAttribArray(6);
            glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                  reinterpret_cast<void*>(12));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, kd.ebo);
        if (st == &kd.shadow)
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                         mesh.indices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &st->buffer);
        pointInstances(*st, 0);
        for (int a = 0; a < 5; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(1 + a));
            glVertexAttribDivisor(static_cast<GLuint>(1 + a), 1);
        }
    }
    glBindVertexArray(0);
}

int RenderSystem::Gpu::kindOf(const MeshRenderer& m) {
    const Model* model = m.shownModel();
    if (!model) return static_cast<int>(m.kind);
    const size_t slot = size_t(kPrimitiveKindCount + model->id);
    if (slot >= kinds.size()) kinds.resize(slot + 1);
    Kind& kd = kinds[slot];
    if (!kd.vbo) {
        makeKind(kd, model->mesh);
        kd.cull = !model->doubleSided;
    }
    return static_cast<int>(slot);
}

void RenderSystem::Gpu::pointInstances(Stream& st, GLsizei first) {
    glBindBuffer(GL_ARRAY_BUFFER, st.buffer);
    const uintptr_t base = static_cast<uintptr_t>(first) * kInstanceFloats * sizeof(float);
    for (int a = 0; a < 5; ++a)
        glVertexAttribPointer(static_cast<GLuint>(1 + a), 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                              reinterpret_cast<void*>(base + static_cast<uintptr_t>(a * 4 * sizeof(float))));
    st.pointedAt = first;
}

bool RenderSystem::Gpu::makeShadowTarget() {
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        log::error("renderer: shadow framebuffer incomplete");
        return false;
    }
    return true;
}

bool RenderSystem::Gpu::makeEffectBuffers() {
    glGenVertexArrays(1, &effectVao);
    glBindVertexArray(effectVao);
    glGenBuffers(1, &effectVbo);
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                          reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void RenderSystem::Gpu::destroy() {
    for (Kind& k : kinds) {
        if (!k.vbo) continue;
        for (Stream* st : {&k.shadow, &k.view}) {
            glDeleteVertexArrays(1, &st->vao);
            glDeleteBuffers(1, &st->buffer);
        }
        glDeleteBuffers(1, &k.vbo);
        glDeleteBuffers(1, &k.ebo);
    }
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTex);
    glDeleteVertexArrays(1, &effectVao);
    glDeleteBuffers(1, &effectVbo);
    glDeleteProgram(shadowed.id);
    glDeleteProgram(plain.id);
    glDeleteProgram(depth);
    glDeleteProgram(effect);
    fragments.stop();
}

void RenderSystem::Gpu::stream(GLuint buffer, size_t& capacity, const std::vector<float>& data) {
    const size_t bytes = data.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) capacity = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
}

void RenderSystem::Gpu::upload(Stream& st) {
    if (!st.data.empty()) stream(st.buffer, st.capacity, st.data);
}

}  // namespace convoy
