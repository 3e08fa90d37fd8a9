#pragma once
// The sprite rectangles of the program's own atlas, for benchmarks that draw the scene without a GPU.
namespace kestrove {

class SpriteBank;

// Gives `bank` every sprite the program registers, painted once from the built resources and packed over
// textures that are never uploaded. Without the built resources the benchmarks say so once and draw the
// sprites that could not be made as if they were there.
void fillSceneBank(SpriteBank& bank);

} // namespace kestrove
