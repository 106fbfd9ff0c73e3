// A frame in counts, for --stats: each pass's draw calls and triangles as the renderer issues
// them, and the fragments it shaded as the driver's queries count them. A query's answer is
// read a frame late, so the CPU never waits for the GPU to finish a frame.
#include "platform/app/hooks.h"
#include "platform/render/render_private.h"

namespace convoy {

void RenderSystem::Gpu::countDraw(GLsizei verticesPerInstance, GLsizei instances) {
    gpu::countDrawCall();
    ++counting->drawCalls;
    counting->triangles += int64_t(verticesPerInstance / 3) * instances;
}

void RenderSystem::Gpu::reportCounts(const RenderFrameStats& s, gpu::Size fb) {
    app::reportFrameStat("shadow draw calls", s.shadow.drawCalls);
    app::reportFrameStat("shadow triangles", double(s.shadow.triangles));
    app::reportFrameStat("lit draw calls", s.lit.drawCalls);
    app::reportFrameStat("lit triangles", double(s.lit.triangles));
    int64_t shaded[FragmentCounter::kPasses];
    fragments.collect(shaded);
    const double pixels = double(fb.width) * double(fb.height);
    for (int pass = 0; pass < FragmentCounter::kPasses; ++pass)
        if (shaded[pass] >= 0) app::reportFrameStat(fragments.name(pass), double(shaded[pass]) / pixels);
    fragments.nextFrame();
}

void FragmentCounter::start() {
    target_ = 0;
#ifndef __EMSCRIPTEN__
    // Desktop OpenGL's queries; OpenGL ES and WebGL2 have neither, and there the figure is absent.
    if (!app::statsEnabled() || gpu::api() != gpu::Api::Desktop) return;
    const char* source = "samples passed";
    target_ = GL_SAMPLES_PASSED;
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query")) {
        source = "fragment-shader invocations";
        target_ = GL_FRAGMENT_SHADER_INVOCATIONS_ARB;
    }
    // The name says what the driver counted; the figure is per pixel of the screen.
    for (int pass = 0; pass < kPasses; ++pass)
        names_[pass] = std::string(pass == kShadowPass ? "shadow" : "lit") + " overdraw (" + source +
                       " per screen pixel)";
    glGenQueries(2 * kPasses, &queries_[0][0]);
#endif
}

void FragmentCounter::stop() {
    if (target_) glDeleteQueries(2 * kPasses, &queries_[0][0]);
    target_ = 0;
}

void FragmentCounter::begin(int pass) {
    if (!target_) return;
    glBeginQuery(target_, queries_[slot_][pass]);
    issued_[slot_][pass] = true;
}

void FragmentCounter::end() {
    if (target_) glEndQuery(target_);
}

void FragmentCounter::collect(int64_t shaded[kPasses]) {
    // The other slot holds the frame before this one.
    const int last = 1 - slot_;
    for (int pass = 0; pass < kPasses; ++pass) {
        shaded[pass] = -1;
        if (!target_ || !issued_[last][pass]) continue;
        GLuint n = 0;
        glGetQueryObjectuiv(queries_[last][pass], GL_QUERY_RESULT, &n);
        shaded[pass] = n;
        issued_[last][pass] = false;
    }
}

void FragmentCounter::nextFrame() { slot_ = 1 - slot_; }

}  // namespace convoy
