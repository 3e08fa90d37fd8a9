// Fragment stage: clip, occluders, then the record's drawing mode. Results are premultiplied. Each program
// is built for one kind of record (KESTROVE_PROGRAM) with or without the occluder loop (KESTROVE_OCCLUDED).
#if KESTROVE_PROGRAM == KESTROVE_POINT || KESTROVE_PROGRAM == KESTROVE_SPECK
#define KESTROVE_ACROSS flat
#else
#define KESTROVE_ACROSS
#endif
KESTROVE_ACROSS in vec2 vUV;
KESTROVE_ACROSS in vec4 vTint;
KESTROVE_ACROSS in vec2 vWorld;
flat in int vMode;
flat in ivec2 vOccluders; // the record's occluders: first, count
flat in vec2 vClip;
flat in vec3 vExtra;
flat in vec4 vInner;
flat in vec4 vGlow;
in vec2 vFrame;
flat in vec3 vLit;
flat in vec4 vQuadUV;

out vec4 fragColor;

uniform sampler2D sprites;
uniform sampler2D mask;
uniform sampler2D background;
uniform sampler2D sheetShared;
uniform sampler2D sheetPet;
uniform sampler2D sheetYeti;
uniform sampler2D sheetPlow;
uniform sampler2D sheetHead0;
uniform sampler2D sheetHead1;
uniform sampler2D sheetHead2;
uniform sampler2D sheetHead3;
uniform sampler2D sheetHead4;
uniform sampler2D sheet;  // the one sheet of a sheet program
uniform float sheetOrigin; // where its band's u range starts
uniform sampler2D still;    // a still drift, drawn once at the target's pixels
uniform sampler2D drifts;    // entry i at row i >> KESTROVE_DRIFT_SHIFT
uniform sampler1D occluders; // the records' lists
uniform sampler2D cache;         // the pictures of record groups, a texel to a pixel

layout(std140) uniform Stage {
    vec2 size;
    float time;
    float columns;
    uint occluderCount;
};

ivec2 driftEntry(int i) { return ivec2(i & ((1 << KESTROVE_DRIFT_SHIFT) - 1), i >> KESTROVE_DRIFT_SHIFT); }
vec2 driftAt(int i) {
    ivec2 rows = textureSize(drifts, 0);
    return texelFetch(drifts, driftEntry(clamp(i, 0, rows.x * rows.y - 1)), 0).xy;
}
vec4 occluderAt(int i) { return texelFetch(occluders, i, 0); }
