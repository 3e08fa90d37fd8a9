#pragma once
// The build of the four-legged pets, shared by their rig and their poses: the torso as a chain of balls along
// a spine that bends, and legs of three bones each (the hind leg's thigh, shin and hock to the paw; the front
// leg's upper arm, forearm and pastern). Sheet pixels, y up from the ground.
#include <array>

#include "Pets.h"

namespace kestrove::artwork {

// One ball of the torso: where it sits along the spine (0 the rump, 1 the breast), its radius, and how far
// its centre lies above the spine line (the back stays level over a deep chest and a tucked waist).
struct Station {
    CGFloat u, r, lift;
};

struct Build {
    CGFloat length; // the spine from the rump's ball to the breast's
    std::array<Station, 6> torso;
    CGFloat hipU, shoulderU;       // where the legs are set along the spine
    CGFloat thigh, shin, meta;     // the hind leg's bones
    CGFloat arm, forearm, pastern; // the front leg's bones
    CGFloat leg;                   // the lower legs' radius
    CGFloat paw;                   // the paw's half length
    CGFloat height;                // the spine's height standing
    CGFloat headX, headY;          // the head's centre from the breast's ball, standing
    CGFloat step;                  // one walk cycle, in sheet pixels
    CGFloat scale;                 // the whole pet is painted this much larger (its lengths are before it)

    // Standing, from the foot point: the shoulder and the hip along the ground.
    CGFloat shoulderX() const { return length * (shoulderU - 0.5); }
    CGFloat hipX() const { return length * (hipU - 0.5); }
};

const Build& buildOf(Species s);
// Where a leg is set in a pose, along the ground from the foot point: the shoulder or the hip.
CGFloat legRootX(const Build& B, const PetPose& p, bool front);

} // namespace kestrove::artwork
