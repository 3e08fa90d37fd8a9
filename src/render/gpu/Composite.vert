// Vertex stage: one instance per record, a four-vertex strip (lower-left, lower-right, upper-left,
// upper-right).
layout(location = 0) in vec4 bottom;
layout(location = 1) in vec4 top;
layout(location = 2) in vec4 uv;
layout(location = 3) in vec4 color0;
layout(location = 4) in vec4 color1;
layout(location = 5) in vec2 clipX;

uniform vec2 factor;

out vec2 vUV;
out vec4 vTint;
out vec2 vWorld;
flat out int vMode;
flat out int vLimit;
flat out vec2 vClip;
flat out vec3 vExtra;

vec2 driftAt(int i) { return vec2(0.0); }
vec4 occluderAt(int i) { return vec4(0.0); }
