/*
 * Fills the sprite bank in one pass: the cast adds its sheets first, then seven painters add their
 * sprites through static calls. The cast is the only one that needs an instance.
 */
#include "scene/SceneSprites.h"

#include "render/Cast.h"
#include "render/FolkArt.h"
#include "render/SleighArt.h"
#include "render/SpriteBank.h"
#include "render/TreeArt.h"
#include "render/YetiArt.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/pet/Pet.h"
#include "world/Atmosphere.h"

namespace kestrove {

void registerSceneSprites(SpriteBank& bank, Cast& cast) {
    cast.registerSheets(bank);
    Atmosphere::registerSprites(bank);
    FolkArt::registerSprites(bank);
    Pet::registerSprites(bank);
    YetiArt::registerSprites(bank);
    SleighArt::registerSprites(bank);
    AlpineLift::registerSprites(bank);
    TreeArt::registerSprites(bank);
}

} // namespace kestrove
