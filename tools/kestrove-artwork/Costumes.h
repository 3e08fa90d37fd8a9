#pragma once
// The five snowman costumes: the hat of each head sheet and the scarf that goes with it.
#include "Rig.h"

namespace kestrove::artwork {

enum class Knit { stripes, bands, pinstripe, candy, plaid };

struct Costume {
    Tone main;   // the hat's and the scarf's colour
    Tone trim;   // stripes, cuff or band
    Tone accent; // pompom, bell, badge or berries
    Tone extra;  // visor or leaves
    Knit knit;   // the scarf's pattern
};

// Costumes 0 to 4: knit beanie with a pompom, elf hat with a bell, conductor's cap, candy-stripe stocking
// cap, top hat with holly.
inline Costume costume(int k) {
    switch (k) {
    case 1:
        return {Tone::of(0x7ad07a, 0x2e9a4e, 0x17603a), Tone::of(0xff8a7a, 0xd8323c, 0x8c1426),
                Tone::of(0xfff2a8, 0xf2c230, 0xa8701a), Tone::of(0xffffff, 0xf1f5fa, 0xb6c6dc), Knit::bands};
    case 2:
        return {Tone::of(0x6d86c4, 0x2c4380, 0x17244c), Tone::of(0xffe9a0, 0xe9b845, 0x9c6a1c),
                Tone::of(0xfff6c8, 0xf3c850, 0xa8741e), Tone::of(0x4a5266, 0x22283a, 0x0e121c),
                Knit::pinstripe};
    case 3:
        return {Tone::of(0xff8c8c, 0xe23442, 0x961828), Tone::of(0xffffff, 0xf6f4f2, 0xc2c6d6),
                Tone::of(0xffffff, 0xf4f6fa, 0xb4c4da), Tone::of(0x8be08a, 0x36a552, 0x1a6a3a), Knit::candy};
    case 4:
        return {Tone::of(0x5c6378, 0x2a2e3c, 0x12141c), Tone::of(0xff7e7e, 0xc8283a, 0x801424),
                Tone::of(0xff8a8a, 0xe02a3a, 0x8a1020), Tone::of(0x7fd08a, 0x2e8a4a, 0x155a32), Knit::plaid};
    default:
        return {Tone::of(0xff8a86, 0xd8323e, 0x8e1628), Tone::of(0xfffaf0, 0xf5ead4, 0xc9b89a),
                Tone::of(0xfffdf6, 0xf6eedc, 0xcdbd9f), Tone::of(0xffffff, 0xf1f5fa, 0xb6c6dc),
                Knit::stripes};
    }
}

// A knitted pompom of radius r round c: a ball of cut yarn, fuzzy all round its rim, the strands fanning
// out from its middle; `seed` scatters the strands.
void paintPompom(PaintContext& g, CGPoint c, CGFloat r, const Tone& yarn, uint64_t seed);

} // namespace kestrove::artwork
