// The composite shader's maths, shared by the GLSL program and the C++ reference (ShaderMath.h).
// Written in the common subset of GLSL 330 and C++: no swizzles, no out parameters, explicit constructors.
// Each side defines driftAt(int) and occluderAt(int) before including this file, and boxDistance
// (render/BoxDistance.glsl).

// Hash of a 2-D point to [0, 1).
float grain(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    float s = dot(q, vec3(q.y + 33.33, q.z + 33.33, q.x + 33.33));
    q = q + vec3(s);
    return fract((q.x + q.y) * q.z);
}

// 2-D value noise.
float cloud(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (vec2(3.0) - f * 2.0);
    float a = grain(i);
    float b = grain(i + vec2(1.0, 0.0));
    float c = grain(i + vec2(0.0, 1.0));
    float d = grain(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// The drawing mode and the depth limit as the vertex stage decodes them.
int decodeMode(float u0) { return int(max(0.0, -u0)); }
int decodeLimit(float w) { return int(w / 4.0); }

// A one-point soft horizontal clip; 1 when clipping is off.
float clipFactor(vec2 clipX, float x) {
    float c = 1.0;
    if (clipX.y > clipX.x) {
        float margin = min(x - clipX.x, clipX.y - x);
        c = clamp(margin + 0.5, 0.0, 1.0);
    }
    return c;
}

// The factor left by the `count` occluders from `first` on; negative when the fragment is hidden. A record
// with depth limit k is tested against the first k occluders of its frame, or only those of them that
// reach its bounds: the others leave a factor of 1.
float occlusion(vec2 world, int first, int count) {
    float c = 1.0;
    for (int k = first; k < first + count; k++) {
        vec4 o = occluderAt(k);
        float dist = boxDistance(world.x, world.y, o.x, o.y, o.z, o.w);
        if (dist < -0.5) return -1.0;
        if (dist < 0.5) c = c * (dist + 0.5);
    }
    return c;
}

// The texture a sprite's u selects: 0 atlas, 1 shared, 2 pet, 3 Yeti, 4 plow, 5 + s head sheet s.
int sheetBand(float u) {
    if (u >= 10.0) return 5 + min(4, int((u - 10.0) * 0.5));
    if (u >= 8.0) return 4;
    if (u >= 6.0) return 3;
    if (u >= 4.0) return 2;
    if (u >= 2.0) return 1;
    return 0;
}

// Where the band's u range starts.
float bandOrigin(int band) {
    if (band >= 5) return 10.0 + 2.0 * float(band - 5);
    if (band >= 1) return 2.0 * float(band);
    return 0.0;
}

// The falloff of the built-in glow sprite at `r`, the distance from its centre over its radius (r >= 0):
// 1 at the centre, 0.64 at 0.15, 0.21 at 0.41, 0.049 at 0.72, 0 at the rim, linear between those radii.
// The falloff is convex, so it is the largest of its four pieces, none of which is above 1; each piece is
// written as c - k r (0.64 + 0.15 k, 0.21 + 0.41 k and 0.049 + 0.72 k), one multiply-add a pixel.
float glowFalloff(float r) {
    float a = max(max(1.0 - 2.4 * r, 0.88807693 - 1.6538462 * r),
                  max(0.42293547 - 0.5193548 * r, 0.175 - 0.175 * r));
    return max(a, 0.0);
}

// A soft round glow across its quad, `uv` in [0, 1].
float glowFactor(vec2 uv) { return glowFalloff(length(vec2(uv.x - 0.5, uv.y - 0.5)) * 2.0); }

// A glow record's colour times `k` at `p`, the point from its centre over its radius: two round glows at
// one centre, the inner one `ratio` times smaller than the outer one, over it; `outer` and `inner` their
// premultiplied colours. A single glow is a pair whose inner colour is 0. The inner glow b over the outer
// one a, b + a (1 - b.w), is inner fb + outer fa (1 - inner.w fb) for falloffs fa and fb: the colours are
// scaled once, by the two weights, and `k` goes into those.
vec4 glowColor(vec4 outer, vec4 inner, vec2 p, float ratio, float k) {
    float r = length(p);
    float a = glowFalloff(r);
    float b = glowFalloff(r * ratio);
    return inner * (b * k) + outer * ((a - a * b * inner.w) * k);
}

// A colour packed as 65536 r + 256 g + b, eight bits a channel.
vec3 unpackRgb(float rgb) {
    float r = floor(rgb / 65536.0);
    float g = floor((rgb - r * 65536.0) / 256.0);
    float b = rgb - r * 65536.0 - g * 256.0;
    return vec3(r, g, b) / 255.0;
}

// Where a lit sprite's quad reaches, in fractions of its sprite's quad (x0, y0, x1, y1): the sprite's quad
// and the square around its glow, centred at `c` (fractions of the sprite's quad) with `r` its radius over the
// quad's width and height.
vec4 litExtent(vec2 c, vec2 r) {
    return vec4(min(0.0, c.x - r.x), min(0.0, c.y - r.y), max(1.0, c.x + r.x), max(1.0, c.y + r.y));
}

// A lit sprite's colour times `k`: its premultiplied texel `sprite` where `f` (the point in fractions of the
// sprite's quad) lies on the sprite, with a glow pair (glowColor's) over it. The glow b over the sprite s
// scaled by k is b k + s k (1 - b.w k), what the two drawn one over the other give.
vec4 litSpriteColor(vec4 sprite, vec2 f, vec4 outer, vec4 inner, vec2 p, float ratio, float k) {
    vec4 glow = glowColor(outer, inner, p, ratio, k);
    float on = f.x >= 0.0 && f.x <= 1.0 && f.y >= 0.0 && f.y <= 1.0 ? k : 0.0;
    return glow + sprite * (on * (1.0 - glow.w));
}

// Anti-aliased ribbon: `width1` is the ribbon width + 1, `fw` the screen-space rate of change of v.
vec4 ribbonColor(vec4 colour, float v, float width1, float fw) {
    float across = (0.5 - abs(v - 0.5)) * width1;
    return colour * clamp(across / max(0.0001, fw * width1), 0.0, 1.0);
}

// A ribbon with a narrower core laid over its middle, as the two ribbons drawn one over the other. `core`
// packs 255 x the core's alpha over the ribbon's (its whole part) and the core's width + 1 over `width1` (its
// fraction), 0 for none; `rgb` the core's colour, 65536 r + 256 g + b in eight bits a channel.
vec4 coredRibbonColor(vec4 colour, float v, float width1, float fw, float core, float rgb) {
    vec4 outer = ribbonColor(colour, v, width1, fw);
    if (core <= 0.0) return outer;
    float ratio = floor(core);
    float across = (core - ratio) * width1 * 0.5 - abs(v - 0.5) * width1;
    float a = min(colour.w * ratio / 255.0, 1.0) * clamp(across / max(0.0001, fw * width1), 0.0, 1.0);
    float r = floor(rgb / 65536.0);
    float g = floor((rgb - r * 65536.0) / 256.0);
    float b = rgb - r * 65536.0 - g * 256.0;
    float k = a / 255.0;
    return vec4(r * k, g * k, b * k, a) + outer * (1.0 - a);
}

// A string of lights' wire across its strip, `v` from the strip's lower edge, 2.45 points below the wire's
// centre line (0), to its upper edge 0.975 points above (1), `fw` the screen-space rate of change of v: a
// faint shadow 1.3 points below, the wire (1.05 points wide) and a pale highlight 0.4 points above, each
// anti-aliased like a ribbon and laid over the one before. `colour` is the wire's premultiplied tint; the
// shadow and the highlight take their share of its alpha (0.13 and 0.62 to the wire's 0.96).
vec4 wireColor(vec4 colour, float v, float fw) {
    float s = v * 3.425 - 2.45;
    float px = max(0.0001, fw * 3.425);
    float shadow = clamp((1.15 - abs(s + 1.3)) / px, 0.0, 1.0);
    float wire = clamp((1.025 - abs(s)) / px, 0.0, 1.0);
    float high = clamp((0.575 - abs(s - 0.4)) / px, 0.0, 1.0);
    vec4 under = vec4(0.0627451, 0.0941176, 0.1254902, 1.0) * (colour.w * 0.1354167 * shadow);
    vec4 line = colour * wire;
    vec4 gleam = vec4(0.5529412, 0.7215686, 0.6235294, 1.0) * (colour.w * 0.6458333 * high);
    vec4 lower = line + under * (1.0 - line.w);
    return gleam + lower * (1.0 - gleam.w);
}

// Frost from mask coverage `a`; `pixel` is the framebuffer position, `world` the canvas point.
vec4 frostColor(float a, vec2 pixel, vec2 world, float time, float tintAlpha) {
    float dither = fract(52.982 * fract(pixel.x * 0.06711056 + pixel.y * 0.00583715)) - 0.5;
    vec3 ice = mix(vec3(0.68, 0.82, 0.97), vec3(0.98, 0.997, 1.0), smoothstep(0.53, 0.93, a));
    float glint = pow(clamp(sin(time * 1.6 + 0.047 * world.x + 0.026 * world.y), 0.0, 1.0), 14.0);
    ice = ice + vec3(glint * 0.09 * smoothstep(0.77, 0.99, a));
    float alpha = a * tintAlpha;
    // The glint and the dither can lift the ice above white; premultiplied, it must stay within alpha.
    return vec4(min(ice + vec3(dither * 0.055), vec3(1.0)) * alpha, alpha);
}

// The drift's formulas; the shader programs that draw no drift leave them out.
#if !defined(KESTROVE_PROGRAM) || KESTROVE_PROGRAM == KESTROVE_DRIFT || KESTROVE_PROGRAM == KESTROVE_GENERAL

// Interpolated (low, high) of lane row r (0 = the crest) at the fractional column c.
vec2 laneAt(int first, int r, int cols, float c) {
    int j = int(c);
    return mix(driftAt(first + r * cols + j), driftAt(first + r * cols + j + 1), c - float(j));
}

// How far a drift's colour at canvas point P turns white at `time`: a rare glint in one 7-point cell of
// 357, 0 elsewhere.
float sparkle(vec2 P, float time) {
    vec2 cell = floor(P / 7.0);
    float spark = grain(cell + vec2(91.0));
    if (spark <= 0.9972) return 0.0;
    vec2 D = P - (cell + vec2(0.5)) * 7.0;
    float shine = pow(0.5 + 0.5 * sin(time * 1.7 + spark * 9000.0), 6.0);
    return shine * exp(-(D.x * D.x + D.y * D.y) * 0.7);
}

// A drift without lanes drawn once, `still` (premultiplied), with its glints at `time`: the glint turns
// the colour white under the same alpha, which a drift without lanes and shadow can do from its pixel.
vec4 stillDriftColor(vec4 still, vec2 P, float time) {
    float k = sparkle(P, time);
    vec3 c = vec3(still.x, still.y, still.z);
    return vec4(c + (vec3(still.w) - c) * k, still.w);
}

// A procedural drift with its cleared lanes at canvas point uv * size; premultiplied.
vec4 driftColor(vec2 uv, vec2 size, float time, int first, int rows, float depth, vec4 tint, float columns) {
    vec2 P = vec2(uv.x * size.x, uv.y * size.y);
    vec2 rough = vec2(cloud(P * 0.085 + vec2(11.0)), cloud(P * 0.085 + vec2(47.0))) - vec2(0.5);
    vec2 fine = vec2(cloud(P * 0.31 + vec2(3.0)), cloud(P * 0.31 + vec2(71.0))) - vec2(0.5);
    vec2 Q = P + rough * vec2(5.0, 4.2) + fine * 1.7;

    int cols = int(columns);
    float spacing = size.x / (columns - 1.0);
    float column = clamp(Q.x / spacing, 0.0, columns - 1.001);
    int i = int(column);
    float t = column - float(i);

    float under = 10000.0;
    float side = 10000.0;
    float shadow = 10000.0;
    float a = driftAt(first + i).x;
    float b = driftAt(first + i + 1).x;
    float slope = (b - a) / spacing;
    float over = (mix(a, b, t) - Q.y) / sqrt(1.0 + slope * slope);
    over = max(over, min(a, b) - Q.y);

    for (int r = 1; r <= rows; r++) {
        vec2 A = driftAt(first + r * cols + i);
        vec2 B = driftAt(first + r * cols + i + 1);
        vec2 E = mix(A, B, t);
        if (E.y - E.x < 0.5) continue;
        float slopeLow = (B.x - A.x) / spacing;
        float slopeHigh = (B.y - A.y) / spacing;
        float roof = (Q.y - E.y) / sqrt(1.0 + slopeHigh * slopeHigh);
        roof = max(roof, Q.y - max(A.y, B.y));
        float ground = (E.x - Q.y) / sqrt(1.0 + slopeLow * slopeLow);
        ground = max(ground, min(A.x, B.x) - Q.y);
        if (roof >= 0.0) {
            under = min(under, roof);
        } else if (ground >= 0.0) {
            over = min(over, ground);
        } else {
            over = min(over, max(roof, ground));
            shadow = min(shadow, -roof);
        }
    }

    if (rows > 0 && over > 0.0) {
        for (int k = 1; k <= 4; k++) {
            float reach = 4.0 * float(k);
            for (int s = -1; s <= 1; s += 2) {
                float c = clamp((Q.x + float(s) * reach) / spacing, 0.0, columns - 1.001);
                for (int r = 1; r <= rows; r++) {
                    vec2 L = laneAt(first, r, cols, c);
                    if (L.y - L.x > 0.5 && L.x < Q.y && Q.y < L.y) side = min(side, reach);
                }
            }
        }
    }

    float cover = smoothstep(-0.1, 1.2, over) * smoothstep(-0.1, 1.2, under);
    float dark = 0.0;
    if (cover < 0.999 && shadow <= 60.0) dark = 0.20 * exp(-max(0.0, shadow) / 5.0);

    vec2 W = vec2(P.x * 0.0026, P.y * 0.0046);
    float wave = cloud(W) + 0.45 * cloud(W * 2.3 + vec2(5.0));
    vec2 W2 = W + vec2(-0.05, 0.07);
    float lit = wave - cloud(W2) - 0.45 * cloud(W2 * 2.3 + vec2(5.0));

    float h = clamp(uv.y * 0.86 + 0.14, 0.0, 1.0);
    vec3 colour = mix(vec3(0.845, 0.902, 0.968), vec3(0.968, 0.982, 0.998), h);
    colour = colour + vec3(lit * 0.17 + (wave - 0.72) * 0.020);
    colour = colour + vec3((grain(floor(P * 1.5)) - 0.5) * 0.016);
    colour = min(colour, vec3(0.995, 0.998, 1.0));
    colour = mix(vec3(0.74, 0.83, 0.95), colour, clamp(depth * 0.5 + 0.5, 0.0, 1.0));

    vec3 deep = vec3(tint.x, tint.y, tint.z);
    float lip = smoothstep(0.2, 1.2, under) * (1.0 - smoothstep(1.6, 2.9, under));
    float band = smoothstep(1.4, 3.0, under) * (1.0 - smoothstep(7.5, 15.5, under + rough.x * 5.0));
    colour = mix(colour, mix(deep, vec3(0.62, 0.78, 0.93), smoothstep(4.0, 13.0, under)),
                 clamp(band * 0.9, 0.0, 1.0) * depth);
    colour = mix(colour, vec3(0.94, 0.985, 1.0), lip * depth);

    float crest = 1.0 - smoothstep(0.0, 3.2, over);
    float below = smoothstep(2.0, 6.0, over) * exp(-max(0.0, over - 5.0) / 9.0);
    colour = mix(colour, vec3(0.66, 0.74, 0.95), below * 0.5 * depth);
    colour = mix(colour, vec3(1.0), crest * 0.85);

    if (side <= 17.0) colour = mix(colour, mix(deep, colour, 0.45), exp(-side / 5.0) * 0.8);

#if !defined(KESTROVE_NO_GLINTS)
    colour = mix(colour, vec3(1.0), sparkle(P, time));
#endif

    float alpha = cover * tint.w;
    float shadeAmount = dark * (1.0 - cover) * tint.w * depth;
    return vec4(colour * alpha + vec3(0.02, 0.06, 0.14) * shadeAmount, alpha + shadeAmount);
}

#endif
