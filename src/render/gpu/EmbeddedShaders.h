#pragma once
// The composite shader's GLSL sources, embedded at build time.
#include <string>

namespace kestrove {
namespace shaders {

extern const char* const vertex;   // declarations of the vertex stage
extern const char* const fragment; // declarations of the fragment stage
extern const char* const math;     // the shared formulas
extern const char* const vertexMain;
extern const char* const fragmentMain;

} // namespace shaders

// The texts a renderer builds its programs from: each stage is its declarations, the shared formulas and
// its main function.
struct ShaderSources {
    std::string vertex = shaders::vertex;
    std::string fragment = shaders::fragment;
    std::string math = shaders::math;
    std::string vertexMain = shaders::vertexMain;
    std::string fragmentMain = shaders::fragmentMain;
};

} // namespace kestrove
