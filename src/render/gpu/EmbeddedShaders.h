#pragma once
// The composite shader's GLSL sources, embedded at build time.

namespace kestrove::shaders {

extern const char* const vertex;   // declarations of the vertex stage
extern const char* const fragment; // declarations of the fragment stage
extern const char* const math;     // the shared formulas
extern const char* const vertexMain;
extern const char* const fragmentMain;

} // namespace kestrove::shaders
