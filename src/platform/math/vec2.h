#pragma once

#include <cmath>

namespace convoy {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2 operator+(Vec2 o) const noexcept { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const noexcept { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const noexcept { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const noexcept { return {x / s, y / s}; }
    constexpr Vec2 operator-() const noexcept { return {-x, -y}; }
    constexpr Vec2& operator+=(Vec2 o) noexcept {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) noexcept {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(float s) noexcept {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vec2& operator/=(float s) noexcept {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const noexcept = default;

    // Enough for comparing lengths without a square root: (3, 4) gives 25, against a length of 5.
    constexpr float sqrLength() const noexcept { return x * x + y * y; }
    float length() const noexcept { return std::sqrt(sqrLength()); }
    // Unit length; the zero vector stays zero.
    Vec2 normalized() const noexcept {
        const float len = length();
        return len > 1e-12f ? Vec2{x / len, y / len} : Vec2{};
    }

    static constexpr Vec2 zero() noexcept { return {0, 0}; }
    static constexpr Vec2 one() noexcept { return {1, 1}; }
};

constexpr Vec2 operator*(float s, Vec2 v) noexcept { return v * s; }
constexpr float dot(Vec2 a, Vec2 b) noexcept { return a.x * b.x + a.y * b.y; }

}  // namespace convoy
