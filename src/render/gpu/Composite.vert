// Vertex stage: four vertices per record (lower-left, lower-right, upper-left, upper-right), drawn as the two
// triangles of a strip. The vertex index is 4 x the record's index in `records` + the corner; a record is
// six texels: bottom, top, uv, color0, color1, then clipX and where the record's occluders lie in the
// frame's lists (first, count).
uniform samplerBuffer records;
uniform vec2 factor;
uniform vec2 guard; // the target's share of the viewport, which reaches past it on every side
uniform float pointScale; // pixels a point, for the vertex stage that draws glows as points

// The point and speck programs take their point's place and side flat: one vertex a point, nothing to
// interpolate.
#if defined(KESTROVE_POINT_VERTEX)
#define KESTROVE_ACROSS flat
#else
#define KESTROVE_ACROSS
#endif
KESTROVE_ACROSS out vec2 vUV;
KESTROVE_ACROSS out vec4 vTint;
KESTROVE_ACROSS out vec2 vWorld;
flat out int vMode;
flat out ivec2 vOccluders;
flat out vec2 vClip;
flat out vec3 vExtra;
flat out vec4 vInner; // a glow pair's inner tint, premultiplied (0 for a single glow)
flat out vec4 vGlow;  // a glow's tint, or a glow pair's outer one, premultiplied: the same over its quad
out vec2 vFrame;      // a sprite's point in fractions of its quad
flat out vec3 vLit;   // a lit sprite's glow centre and 1 over its radius (0 for any other record)
flat out vec4 vQuadUV; // a sprite's uv at its lower-left (xw) and upper-right (zy) corners

vec2 driftAt(int i) { return vec2(0.0); }
vec4 occluderAt(int i) { return vec4(0.0); }
