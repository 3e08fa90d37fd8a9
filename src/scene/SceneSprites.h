#pragma once
// The scene's sprites: the shared sheet's and every painter's, in the order the bank is filled.

namespace kestrove {

class Cast;
class SpriteBank;

void registerSceneSprites(SpriteBank& bank, Cast& cast);

} // namespace kestrove
