/*
 * An RGBA value with exact comparison and a blend that treats all four channels alike, alpha
 * included.
 */
#pragma once

#include "platform/math/scalar.h"

namespace convoy {

// Linear RGBA, components nominally 0..1.
struct Color {
    // A Color made without values equals white(), opaque, not clear().
    float r = 1, g = 1, b = 1, a = 1;

    constexpr bool operator==(const Color&) const noexcept = default;

    static constexpr Color white() noexcept { return {1, 1, 1, 1}; }
    static constexpr Color black() noexcept { return {0, 0, 0, 1}; }
    static constexpr Color clear() noexcept { return {0, 0, 0, 0}; }
};

// t clamped to 0..1.
constexpr Color lerp(Color x, Color y, float t) noexcept {
    // With t = 1.5 the result is y, not a colour beyond it.
    t = clamp01(t);
    return {lerpUnclamped(x.r, y.r, t), lerpUnclamped(x.g, y.g, t), lerpUnclamped(x.b, y.b, t),
            lerpUnclamped(x.a, y.a, t)};
}

}  // namespace convoy
