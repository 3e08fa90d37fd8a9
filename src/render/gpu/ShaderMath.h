/*
 * Supplies the types and functions that GLSL source expects, so that the formulas included in
 * Reference's body compile as its member functions. Those members find the vocabulary by
 * unqualified name, so it has to be declared above the struct. Reference adds the two list reads,
 * driftAt and occluderAt, over spans its user fills in. cornersOf runs one of the shared formulas,
 * litExtent, on an empty Reference to place a lit sprite's corners.
 */
#pragma once
// The composite shader's maths in C++: a small GLSL-like vector vocabulary and the shared formulas
// (CompositeMath.glsl) compiled as members of `shader::Reference`, the CPU reference of the fragment stage.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <type_traits>

#include "render/BoxDistance.h"
#include "render/Instance.h"

namespace kestrove::shader {

// The one-float constructor is explicit, so a scalar never turns into a vector unnoticed; the
// two-float one is implicit, which lets functions return {x, y}.
struct vec2 {
    float x = 0, y = 0;
    vec2() = default;
    explicit vec2(float s) : x(s), y(s) {}
    vec2(float a, float b) : x(a), y(b) {}
};
struct vec3 {
    float x = 0, y = 0, z = 0;
    vec3() = default;
    explicit vec3(float s) : x(s), y(s), z(s) {}
    vec3(float a, float b, float c) : x(a), y(b), z(c) {}
};
struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    vec4() = default;
    explicit vec4(float s) : x(s), y(s), z(s), w(s) {}
    vec4(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
    vec4(vec3 v, float d) : x(v.x), y(v.y), z(v.z), w(d) {}
};

// Products and quotients go component by component: vec2(1, 2) * vec2(3, 4) is (3, 8), not a dot
// product. A scalar is first spread over all components. With the scalar on the left only
// multiplication is defined here, so a formula needing 1.0 - v has to write vec3(1.0) - v.
#define KESTROVE_VEC_OPS(V, APPLY)                                                                           \
    inline V operator+(V a, V b) {                                                                           \
        return APPLY(a, b, +);                                                                               \
    }                                                                                                        \
    inline V operator-(V a, V b) {                                                                           \
        return APPLY(a, b, -);                                                                               \
    }                                                                                                        \
    inline V operator*(V a, V b) {                                                                           \
        return APPLY(a, b, *);                                                                               \
    }                                                                                                        \
    inline V operator/(V a, V b) {                                                                           \
        return APPLY(a, b, /);                                                                               \
    }                                                                                                        \
    inline V operator+(V a, float s) {                                                                       \
        return a + V(s);                                                                                     \
    }                                                                                                        \
    inline V operator-(V a, float s) {                                                                       \
        return a - V(s);                                                                                     \
    }                                                                                                        \
    inline V operator*(V a, float s) {                                                                       \
        return a * V(s);                                                                                     \
    }                                                                                                        \
    inline V operator/(V a, float s) {                                                                       \
        return a / V(s);                                                                                     \
    }                                                                                                        \
    inline V operator*(float s, V a) {                                                                       \
        return V(s) * a;                                                                                     \
    }
// The operator arrives as a bare token, and the operands are pasted without parentheses; that
// works because the macro above passes plain parameter names.
#define KESTROVE_APPLY2(a, b, op) vec2(a.x op b.x, a.y op b.y)
#define KESTROVE_APPLY3(a, b, op) vec3(a.x op b.x, a.y op b.y, a.z op b.z)
#define KESTROVE_APPLY4(a, b, op) vec4(a.x op b.x, a.y op b.y, a.z op b.z, a.w op b.w)
KESTROVE_VEC_OPS(vec2, KESTROVE_APPLY2)
KESTROVE_VEC_OPS(vec3, KESTROVE_APPLY3)
KESTROVE_VEC_OPS(vec4, KESTROVE_APPLY4)
#undef KESTROVE_VEC_OPS
#undef KESTROVE_APPLY2
#undef KESTROVE_APPLY3
#undef KESTROVE_APPLY4

// Integers stay integers; anything else is computed in float, as in GLSL.
template <class A, class B>
requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
inline auto min(A a, B b) {
    // The branch is chosen at compile time because the two return different types, int and float.
    // Mixed arguments are accepted, which std::min would reject: min(3, 2.5f) gives 2.5f.
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>)
        return static_cast<int>(a < b ? a : b);
    else
        return std::min(static_cast<float>(a), static_cast<float>(b));
}
template <class A, class B>
requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
inline auto max(A a, B b) {
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>)
        return static_cast<int>(a > b ? a : b);
    else
        return std::max(static_cast<float>(a), static_cast<float>(b));
}
// The std:: prefix matters in these wrappers: an unqualified call would find the wrapper itself
// and recurse.
inline float abs(float a) {
    return std::fabs(a);
}
inline float floor(float a) {
    return std::floor(a);
}
// Rounds down rather than towards zero, so fract(-0.25) is 0.75. A tiny negative input can round
// up to exactly 1.
inline float fract(float a) {
    return a - std::floor(a);
}
// The upper bound is applied last, so it wins if the bounds are crossed; a NaN in x passes
// through.
inline float clamp(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}
// The weight is not clamped: mix(2, 6, 0.25) is 3, and a weight of 1.5 goes on to 8.
inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
// With edges 0 and 4, x = 1 gives t = 0.25 and a result of 0.15625. The edges must differ, since
// their difference is the divisor. Descending edges give the falling curve here, though GLSL
// leaves that case undefined.
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}
inline float sqrt(float a) {
    return std::sqrt(a);
}
inline float exp(float a) {
    return std::exp(a);
}
inline float sin(float a) {
    return std::sin(a);
}
inline float pow(float a, float b) {
    return std::pow(a, b);
}

inline vec2 abs(vec2 a) {
    return {abs(a.x), abs(a.y)};
}
inline vec2 floor(vec2 a) {
    return {floor(a.x), floor(a.y)};
}
inline vec2 fract(vec2 a) {
    return {fract(a.x), fract(a.y)};
}
inline vec3 fract(vec3 a) {
    return {fract(a.x), fract(a.y), fract(a.z)};
}
// Works per component, so the result may mix the two inputs: (1, 5) and (3, 2) give (3, 5).
inline vec2 max(vec2 a, vec2 b) {
    return {max(a.x, b.x), max(a.y, b.y)};
}
inline vec3 min(vec3 a, vec3 b) {
    return {min(a.x, b.x), min(a.y, b.y), min(a.z, b.z)};
}
inline vec2 mix(vec2 a, vec2 b, float t) {
    return a + (b - a) * t;
}
inline vec3 mix(vec3 a, vec3 b, float t) {
    return a + (b - a) * t;
}
inline float dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length(vec2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// The shared formulas over one frame's drift entries and occluders.
struct Reference {
    // Views only: the arrays behind them must outlive the Reference. Left empty, they make both
    // reads below return zeros.
    std::span<const Float2> drifts;
    std::span<const Float4> occluders;

    // An index past either end reads the nearest entry: with 361 entries, 400 reads entry 360 and
    // -1 reads entry 0. The empty check has to come first, because std::clamp needs its upper
    // bound, n - 1, to be no lower than 0.
    vec2 driftAt(int i) const {
        if (drifts.empty()) return vec2(0.f);
        const int n = static_cast<int>(drifts.size());
        const Float2& d = drifts[static_cast<size_t>(std::clamp(i, 0, n - 1))];
        return {d[0], d[1]};
    }
    // Unlike driftAt, an index out of range gives zeros instead of the nearest entry, so an
    // occluder at the end of the list is not repeated.
    vec4 occluderAt(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= occluders.size()) return vec4(0.f);
        const Float4& o = occluders[static_cast<size_t>(i)];
        return {o[0], o[1], o[2], o[3]};
    }

#include "render/gpu/CompositeMath.glsl"
};

// The corners of a record's quad as the vertex stage places them (lower left, lower right, upper left,
// upper right): its own, or a lit sprite's widened to hold its glow.
inline std::array<Float2, 4> cornersOf(const Instance& r) {
    if (!litSprite(r))
        return {{{r.bottom[0], r.bottom[1]},
                 {r.bottom[2], r.bottom[3]},
                 {r.top[0], r.top[1]},
                 {r.top[2], r.top[3]}}};
    // a runs along the bottom edge and b up the left one. A lit quad is built from these two
    // alone, as a parallelogram; its stored upper right corner is not read.
    const float ax = r.bottom[2] - r.bottom[0], ay = r.bottom[3] - r.bottom[1];
    const float bx = r.top[0] - r.bottom[0], by = r.top[1] - r.bottom[1];
    // The glow radius is stored negated. Dividing it by each edge's length turns it into a
    // fraction of that edge: a radius of 10 on edges of 40 and 20 gives 0.25 and 0.5. Neither edge
    // may have zero length.
    const float radius = -r.color1[2];
    const vec4 e = Reference{}.litExtent({r.color1[0], r.color1[1]},
                                         {radius / std::hypot(ax, ay), radius / std::hypot(bx, by)});
    // Maps fractions of the two edges to a position; values outside 0 to 1 land outside the
    // sprite. From a lower left of (100, 50) with edges (40, 0) and (0, 20), at(-0.25, 1.5) is
    // (90, 80).
    auto at = [&](float fx, float fy) {
        return Float2{r.bottom[0] + ax * fx + bx * fy, r.bottom[1] + ay * fx + by * fy};
    };
    // The extent holds left, bottom, right and top in x, y, z and w. The corners must keep the
    // order of the unlit case above.
    return {at(e.x, e.y), at(e.z, e.y), at(e.x, e.w), at(e.z, e.w)};
}

} // namespace kestrove::shader
