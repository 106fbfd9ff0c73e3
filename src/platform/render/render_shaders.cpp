// The renderer's shader text (GLSL common to 330 core and 300 es; gpu::compileProgram adds the
// version line) and the programs built from it.
#include <string>

#include "platform/core/log.h"
#include "platform/render/render_private.h"

namespace convoy {

namespace {

const char* kLitVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColor;
layout(location = 6) in vec4 aVertexColor;  // the mesh's own colour; alpha: how much aColor paints it
uniform mat4 uViewProj;
uniform mat4 uLightVP;
out vec3 vWorld;
out vec4 vColor;
out vec3 vShadow;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vColor = vec4(aVertexColor.rgb * mix(vec3(1.0), aColor.rgb, aVertexColor.a), aColor.a);
    // The light's box is orthographic (w stays 1), so its coordinates interpolate as they are.
    vShadow = (uLightVP * w).xyz * 0.5 + 0.5;
    gl_Position = uViewProj * w;
}
)";

// Built twice: with RECEIVE_SHADOWS 1 it looks the shadow map up, with 0 it does not (a frame
// without shadows: the lookup is most of a pixel's cost on a software rasteriser).
const char* kLitFragment = R"(in vec3 vWorld;
in vec4 vColor;
in vec3 vShadow;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
#if RECEIVE_SHADOWS
uniform sampler2DShadow uShadow;
#endif
out vec4 fragColor;
void main() {
    // Faceted look: one normal per triangle, from the surface itself.
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 toCam = uCamPos - vWorld;
    if (dot(n, toCam) < 0.0) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
    float lit = 1.0;
#if RECEIVE_SHADOWS
    if (ndl > 0.0) {
        vec3 p = vShadow;
        if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
            float bias = mix(0.0035, 0.0008, ndl);
            // One compare with linear filtering: the hardware's 2x2 blend softens the edge.
            lit = texture(uShadow, vec3(p.xy, p.z - bias));
        }
    }
#endif
    // A little sky light from above keeps shaded sides readable.
    float sky = 0.75 + 0.25 * n.y;
    vec3 c = vColor.rgb * (uAmbient * sky + uLightColor * ndl * lit);
    if (uFog.z > 0.5) {
        float f = clamp((length(toCam) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        c = mix(c, uFogColor, f);
    }
    fragColor = vec4(c, vColor.a);
}
)";

const char* kDepthVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0)); }
)";

const char* kDepthFragment = R"(void main() {}
)";

const char* kEffectVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kEffectFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform float uRound;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (uRound > 0.5) {
        float d = length(vUv * 2.0 - 1.0);
        if (d > 1.0) discard;
        a *= smoothstep(1.0, 0.6, d);
    }
    fragColor = vec4(vColor.rgb, a);
}
)";

}  // namespace

bool RenderSystem::Gpu::compilePrograms() {
    std::string error;
    const std::string withShadows = std::string("#define RECEIVE_SHADOWS 1\n") + kLitFragment;
    const std::string withoutShadows = std::string("#define RECEIVE_SHADOWS 0\n") + kLitFragment;
    shadowed.id = gpu::compileProgram(kLitVertex, withShadows.c_str(), &error);
    if (shadowed.id) plain.id = gpu::compileProgram(kLitVertex, withoutShadows.c_str(), &error);
    if (plain.id) depth = gpu::compileProgram(kDepthVertex, kDepthFragment, &error);
    if (depth) effect = gpu::compileProgram(kEffectVertex, kEffectFragment, &error);
    if (!effect) {
        log::error("renderer: ", error);
        return false;
    }
    for (LitProgram* p : {&shadowed, &plain}) {
        p->viewProj = glGetUniformLocation(p->id, "uViewProj");
        p->lightVP = glGetUniformLocation(p->id, "uLightVP");
        p->lightDir = glGetUniformLocation(p->id, "uLightDir");
        p->lightColor = glGetUniformLocation(p->id, "uLightColor");
        p->ambient = glGetUniformLocation(p->id, "uAmbient");
        p->camPos = glGetUniformLocation(p->id, "uCamPos");
        p->fogColor = glGetUniformLocation(p->id, "uFogColor");
        p->fog = glGetUniformLocation(p->id, "uFog");
        p->shadow = glGetUniformLocation(p->id, "uShadow");
    }
    depthLightVP = glGetUniformLocation(depth, "uLightVP");
    effectViewProj = glGetUniformLocation(effect, "uViewProj");
    effectRound = glGetUniformLocation(effect, "uRound");
    return true;
}

}  // namespace convoy
