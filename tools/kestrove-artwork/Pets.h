#pragma once
// The pets: one pose record for every species, the two rigs that paint it (four-legged for the fox, the
// puppy and the raccoon; upright for the gingerbread cookie and the penguin), and the clips of a pet sheet.
// Lengths are sheet pixels at the sheet's own scale (190 pixels make the pet's 62 points), measured from
// the foot point on the ground with y up; the pet faces right.
#include <span>
#include <string_view>
#include <utility>

#include "Rig.h"

namespace kestrove::artwork {

enum class Species { fox, puppy, raccoon, gingerbread, penguin };

// One pose. Every field blends linearly; each rig reads the fields it has.
struct PetPose {
    // The body: turned toward the viewer, its middle above the foot point, pitched front up, leaning
    // (clockwise on screen), stretched along its length and breathing.
    CGFloat yaw = 0;
    CGFloat x = 0, y = 60;
    CGFloat pitch = 0;
    CGFloat arch = 0; // the spine bowed up (gathered) or, below 0, hollowed (stretched out)
    CGFloat lean = 0;
    CGFloat length = 1;
    CGFloat breath = 0;
    CGFloat bristle = 0; // fur standing up in fright
    CGFloat scruff = 0;  // the loose skin at the back of the neck pulled up (held by it), in its own heights
    // The head, from where the rig puts it on the body.
    CGFloat headX = 0, headY = 0;
    CGFloat headYaw = 0, headPitch = 0, headRoll = 0;
    CGFloat eyeNear = 1, eyeFar = 1; // 1 open, 0 shut
    CGFloat happy = 0;               // shut eyes curve up
    CGFloat wide = 0;                // eyes wide open in fright
    CGFloat mouth = 0;               // open, a yawn
    CGFloat tongue = 0;              // the tongue out
    CGFloat smile = 0.5;             // the mouth's corners up
    CGFloat earNear = 0, earFar = 0; // laid back 0...1; below 0 pricked forward
    // The tail: raised (0 straight back, 1 up), curled, wrapped round toward the viewer, wagging.
    CGFloat tailLift = 0.4, tailCurl = 0.2, tailWrap = 0, tailWag = 0;
    // Feet, from the foot point (x forward, y up): near front, far front, near hind, far hind. The upright
    // rig reads the front feet as hands.
    CGFloat nfX = 30, nfY = 0, ffX = 24, ffY = 0, nhX = -30, nhY = 0, fhX = -36, fhY = 0;
    // The four-legged rig's lowest bones (pastern, hock), in the same order: their lean from upright with
    // the top toward the back (radians); pi/2 lies flat on the ground with the paw in front.
    CGFloat nfA = 0.2, ffA = 0.2, nhA = 0.3, fhA = 0.3;
    // Hind legs folded under the body (sitting, lying): 0 standing, 1 folded flat.
    CGFloat fold = 0;
    // Paws curled in (held, lying, jumping): 0 flat, 1 tucked.
    CGFloat tuck = 0;
    // Feet given from their hips and shoulders instead of the ground: 0 standing, 1 hanging free (held, in
    // the air), for the front and the hind legs.
    CGFloat hangFront = 0, hangHind = 0;
    // The legs' length, stretched when hanging.
    CGFloat reach = 1;
    // 1 keeps the whole pet above the ground (0 while held or in the air).
    CGFloat ground = 1;
};

// Blends every field.
PetPose mixPose(const PetPose& a, const PetPose& b, CGFloat t);
// A pose at time t between keyed poses (increasing times), eased from key to key, held outside.
PetPose keyed(std::span<const std::pair<CGFloat, PetPose>> keys, CGFloat t);

// Legs of the four-legged rig, as bits.
enum LegMark : unsigned { nearFront = 1, farFront = 2, nearHind = 4, farHind = 8 };
// The colours the marked legs' lower parts are filled with, one per leg in the order of the bits.
inline constexpr RGBA legMarkers[4] = {RGBA(1, 0, 1, 1), RGBA(0, 1, 1, 1), RGBA(1, 1, 0, 1),
                                       RGBA(0, 1, 0, 1)};

// Paints the pet with its foot point at `foot` (canvas pixels). The four-legged rig can fill the lower parts
// of the `marked` legs (below the knee or the elbow: the shin or the forearm, the hock or the pastern, and
// the paw) flat in their `legMarkers`, so what shows of each can be measured.
void paintQuadruped(PaintContext& g, Species species, const PetPose& pose, CGPoint foot, unsigned marked = 0);
void paintBiped(PaintContext& g, Species species, const PetPose& pose, CGPoint foot);
// Where the hand holds the pet (the scruff, or the biped's collar) for the pose painted at `foot`.
CGPoint quadrupedScruff(Species species, const PetPose& pose, CGPoint foot);
CGPoint bipedScruff(Species species, const PetPose& pose, CGPoint foot);

// The poses of the clips, frame by frame, per rig: the clip name without "pet.", the frame and the count.
PetPose quadrupedPose(Species species, std::string_view clip, int frame, int count);
PetPose bipedPose(Species species, std::string_view clip, int frame, int count);

} // namespace kestrove::artwork
