// The signed distance from (x, y) to a window's rectangle, centre (cx, cy) and half size (hw, hh), with its
// corners rounded by 10 points: negative inside. Written in the common subset of GLSL 330 and C++ with
// scalars only: the composite shader embeds this file, and BoxDistance.h compiles it for the CPU.
float boxDistance(float x, float y, float cx, float cy, float hw, float hh) {
    float dx = abs(x - cx) - hw + 10.0;
    float dy = abs(y - cy) - hh + 10.0;
    float ox = max(dx, 0.0);
    float oy = max(dy, 0.0);
    return min(max(dx, dy), 0.0) + sqrt(ox * ox + oy * oy) - 10.0;
}
