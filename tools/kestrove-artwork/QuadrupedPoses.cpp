// The four-legged pets' poses, clip by clip, from each species' build: key poses (standing, seated, lying,
// curled up) with eased in-betweens; the walk as a cycle with the feet planted while they carry the body; the
// run as a bound that gathers, stretches out and flies, the spine flexing and the ears and tail lagging.
#include <array>
#include <cmath>
#include <numbers>

#include "Quadruped.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

CGFloat mixf(CGFloat a, CGFloat b, CGFloat t) {
    return a + (b - a) * t;
}

// The tail as each species carries it: the fox's brush low, the puppy's up, the raccoon's out behind.
void carry(Species s, PetPose& p) {
    switch (s) {
    case Species::puppy:
        p.tailLift = 0.85;
        p.tailCurl = 0.5;
        break;
    case Species::raccoon:
        p.tailLift = 0.2;
        p.tailCurl = 0.15;
        break;
    default:
        p.tailLift = 0.22;
        p.tailCurl = 0.3;
        break;
    }
}

// Puts the feet under their shoulders and hips, a little apart.
void feetUnder(const Build& B, PetPose& p, CGFloat front, CGFloat hind) {
    p.nfX = legRootX(B, p, true) + front;
    p.ffX = p.nfX - 5;
    p.nhX = legRootX(B, p, false) + hind;
    p.fhX = p.nhX - 5;
}

PetPose stand(Species s) {
    const Build& B = buildOf(s);
    PetPose p;
    p.x = -2;
    p.y = B.height;
    p.pitch = s == Species::raccoon ? -0.06 : 0;
    p.arch = s == Species::raccoon ? 0.15 : 0;
    carry(s, p);
    feetUnder(B, p, 2, -1);
    return p;
}

PetPose sit(Species s) {
    const Build& B = buildOf(s);
    PetPose p;
    p.x = s == Species::puppy ? -10 : -12;
    p.y = 0; // resting on the ground
    p.pitch = 1.1;
    p.arch = 0.15;
    p.length = 0.98;
    p.headX = -18;
    p.headY = 0;
    feetUnder(B, p, 5, 0);
    // The hind feet flat under the haunch, the hocks on the ground behind them.
    p.nhX = legRootX(B, p, false) + B.meta * 0.45;
    p.fhX = p.nhX - 5;
    p.fold = 1;
    // The fox's brush wraps round the feet; the puppy's tail lies out behind, its tip up; the raccoon's curls
    // up behind its back.
    p.tailWrap = s == Species::fox ? 1 : 0;
    p.tailLift = s == Species::puppy ? 0.1 : 0.3;
    p.tailCurl = s == Species::puppy ? 0.8 : 1.2;
    return p;
}

// Lying on the belly with the head up, the front legs stretched out.
PetPose sphinx(Species s) {
    const Build& B = buildOf(s);
    PetPose p;
    p.x = -10;
    p.y = 0;
    p.pitch = 0.04;
    p.headX = 4;
    p.headY = -24;
    p.nfX = legRootX(B, p, true) + (B.arm + B.forearm) * 0.85;
    p.ffX = p.nfX - 6;
    p.nfA = p.ffA = pi / 2 - 0.12;
    p.nhX = legRootX(B, p, false) + B.meta + 8;
    p.fhX = p.nhX - 6;
    p.fold = 1;
    p.tuck = 0.3;
    // The fox's brush stays round its feet, the other tails lie out behind on the ground.
    p.tailWrap = s == Species::fox ? 1 : 0;
    p.tailLift = -0.1;
    p.tailCurl = 0.2;
    p.earNear = 0.1;
    p.earFar = 0.1;
    return p;
}

// Curled up asleep: the back bowed round, the head down on the paws, the tail over them.
PetPose curled(Species s) {
    const Build& B = buildOf(s);
    PetPose p = sphinx(s);
    p.x = -10;
    p.length = 0.72;
    p.arch = 0.55;
    p.headX = -2;
    p.headY = -38;
    p.headYaw = 0.3;
    p.headPitch = -0.12;
    p.headRoll = 0.1;
    p.eyeNear = p.eyeFar = 0;
    p.smile = 0.7;
    p.earNear = p.earFar = 0.35;
    p.nfX = legRootX(B, p, true) + (B.arm + B.forearm) * 0.6;
    p.ffX = p.nfX - 6;
    p.tailWrap = 1;
    p.tailCurl = 0.6;
    return p;
}

// Three-quarter toward the viewer, the face turned full to it: the pose between facing right and facing left.
PetPose turnedToViewer(PetPose p, CGFloat yaw) {
    p.yaw = yaw;
    p.headYaw += pi / 2 - 0.72 - yaw;
    return p;
}

PetPose idle(Species s, int f) {
    PetPose p = sit(s);
    switch (f) {
    case 1: // ear flick
        p.earNear = -0.3;
        p.earFar = 0.15;
        break;
    case 2: // eyes shut
        p.eyeNear = p.eyeFar = 0;
        p.earNear = 0.1;
        break;
    case 3: // ear back
        p.earNear = 0.55;
        p.earFar = 0.25;
        break;
    case 4: // tilting
        p.headRoll = 0.12;
        p.headYaw = 0.1;
        break;
    case 5: // head tilted, curious
        p.headRoll = 0.3;
        p.headYaw = 0.2;
        p.earNear = -0.15;
        p.earFar = 0.2;
        break;
    case 6: // looks back over the shoulder
        p.headYaw = 1.75;
        p.headX = -22;
        p.headY = -2;
        p.earNear = 0.2;
        break;
    case 7: // turned three-quarter toward the viewer
        p = turnedToViewer(p, 0.95);
        p.headX = -10;
        p.earNear = p.earFar = 0.05;
        break;
    case 8: // the yawn starts
        p.mouth = 0.35;
        p.eyeNear = p.eyeFar = 0.35;
        p.headPitch = 0.12;
        p.earNear = p.earFar = 0.2;
        break;
    case 9: // the yawn
        p.mouth = 1;
        p.eyeNear = p.eyeFar = 0;
        p.headPitch = 0.32;
        p.headY = 3;
        p.earNear = p.earFar = 0.45;
        p.breath = 1;
        break;
    case 10: // licks a paw
        p.hangFront = 1;
        p.nfX = 16;
        p.nfY = 6;
        p.nfA = -0.9;
        p.tuck = 0.6;
        p.headPitch = -0.3;
        p.headX = -10;
        p.headY = -8;
        p.tongue = 1;
        p.eyeNear = p.eyeFar = 0;
        break;
    case 11: // content
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.breath = 0.5;
        p.tailCurl = 0.5;
        break;
    default:
        break;
    }
    return p;
}

// Standing (0) to seated (1) to lying (2) to curled up (3).
PetPose settle(Species s, CGFloat t) {
    const std::array<std::pair<CGFloat, PetPose>, 4> keys = {
        std::pair{0.0, stand(s)}, {1.0, sit(s)}, {2.0, sphinx(s)}, {3.0, curled(s)}};
    return keyed(keys, t);
}

// The sit clip: 0 standing, 1 the turn (three-quarter, standing), 2 to 4 sitting down as the body turns back
// side-on, 5 seated, 6 to 8 lowering toward lying.
PetPose sitClip(Species s, int f) {
    if (f == 0) return stand(s);
    if (f <= 5) {
        const CGFloat k = f == 1 ? 0 : f == 5 ? 1 : 0.3 * (f - 1);
        // The body turns back side-on as it sits, the face a little behind it.
        const CGFloat turn = f == 5 ? 0 : 1 - 0.32 * (f - 1), yaw = 0.9 * turn;
        PetPose p = settle(s, k);
        p.yaw = yaw;
        p.headYaw += (pi / 2 - 0.72 - yaw) * std::min(1.0, turn * 1.25);
        if (f == 1) {
            // Mid-turn the near front paw steps across.
            p.nfX -= 6;
            p.nfY = 7;
            p.nfA = -0.5;
            p.earNear = p.earFar = 0.05;
        }
        return p;
    }
    return settle(s, 1 + 0.25 * (f - 5));
}

struct Foot {
    CGFloat x, y, lean;
};

// A foot's way through one walk cycle from its strike at phase 0: carried back along the ground for `duty` of
// the cycle, then lifted and swung forward, the wrist or the hock flexing on the way. x from its middle, y
// up.
Foot stepFoot(CGFloat phase, CGFloat duty, CGFloat reach, CGFloat lift, bool front) {
    phase -= std::floor(phase);
    if (phase < duty) {
        const CGFloat s = phase / duty;
        return {reach * (0.5 - s), 0, front ? mixf(0.1, 0.45, s) : mixf(0.4, -0.1, s)};
    }
    const CGFloat u = (phase - duty) / (1 - duty), arc = std::sin(pi * u);
    return {reach * (-0.5 + ease(u)), lift * arc * (1 - 0.3 * u),
            front ? mixf(0.45, 0.05, u) - 1.5 * arc : mixf(-0.1, 0.4, u) - 0.45 * arc};
}

PetPose walk(Species s, CGFloat phase) {
    const Build& B = buildOf(s);
    PetPose p = stand(s);
    // The feet carry the body over the ground on the sheet, whatever the pet's scale.
    const CGFloat duty = 0.56, reach = B.step / B.scale * duty, lift = B.height * 0.2;
    // Near hind strikes at 0, near front at 1/4, far hind at 1/2, far front at 3/4.
    const Foot nh = stepFoot(phase, duty, reach, lift, false),
               nf = stepFoot(phase - 0.25, duty, reach, lift, true);
    const Foot fh = stepFoot(phase - 0.5, duty, reach, lift, false),
               ff = stepFoot(phase - 0.75, duty, reach, lift, true);
    const CGFloat w = 2 * pi * phase;
    p.y += 2.2 * std::cos(2 * w);
    p.pitch += 0.03 * std::sin(2 * w);
    const PetPose at = p;
    p.nhX = legRootX(B, at, false) - 3 + nh.x;
    p.nhY = nh.y;
    p.nhA = nh.lean;
    p.nfX = legRootX(B, at, true) + 6 + nf.x;
    p.nfY = nf.y;
    p.nfA = nf.lean;
    p.fhX = p.nhX - nh.x - 4 + fh.x;
    p.fhY = fh.y;
    p.fhA = fh.lean;
    p.ffX = p.nfX - nf.x - 4 + ff.x;
    p.ffY = ff.y;
    p.ffA = ff.lean;
    p.headY = 2 * std::cos(2 * w + 0.6);
    p.headPitch = 0.04 * std::sin(2 * w + 0.6);
    p.tailWag = 0.1 * std::sin(w);
    p.earNear = 0.08 + 0.05 * std::sin(2 * w);
    p.earFar = 0.08;
    return p;
}

// One key of the bound: the body, the near feet (the far ones lead or trail a little), the ears and tail.
struct BoundKey {
    CGFloat y, pitch, arch, length; // body, from standing
    CGFloat hx, hy, ha, fx, fy, fa; // the near hind and front feet, from under their hip and shoulder
    CGFloat ears, tail;             // laid back; lifted
    CGFloat headY;
};

// The bound, six frames a stride: 0 the hind feet land under the gathered body; 1 they push as the front
// reaches; 2 stretched out in flight; 3 the front feet land; 4 they carry the body as the hind legs swing
// under it; 5 gathered in the air. The ears and the tail follow the body a frame late.
constexpr BoundKey boundKeys[6] = {
    {-5, 0.04, 0.5, 0.9, 12, 0, 0.45, -10, 14, -1.2, 0.55, 0.15, -6},
    {0, 0.14, 0.1, 1.0, -9.5, 0, 0.0, 14, 16, 0.3, 0.65, 0.2, -2},
    {9, 0.05, -0.28, 1.1, -34, 12, -0.5, 36, 10, 0.9, 0.85, 0.4, 2},
    {3, -0.1, -0.05, 1.04, -16, 22, 0.6, 20, 0, 0.3, 0.7, 0.6, 0},
    {-2, -0.07, 0.35, 0.94, 4, 20, 0.9, -1.5, 0, 0.5, 0.35, 0.5, -5},
    {-1, 0.0, 0.6, 0.86, 14, 8, 0.5, -12, 12, -1.0, 0.3, 0.25, -6},
};

PetPose bound(Species s, int f) {
    const Build& B = buildOf(s);
    const BoundKey& k = boundKeys[size_t(f % 6)];
    const CGFloat size = B.height / 70;
    PetPose p = stand(s);
    p.y += k.y * size;
    p.pitch += k.pitch;
    p.arch += k.arch;
    p.length = k.length;
    // The feet from under the standing hip and shoulder, in sheet pixels along the ground, so the planted
    // ones keep pace with it however the body bends above them.
    const PetPose standing = stand(s);
    const CGFloat hip = legRootX(B, standing, false), shoulder = legRootX(B, standing, true);
    p.nhX = hip + k.hx / B.scale;
    p.nhY = k.hy * size;
    p.nhA = k.ha;
    p.fhX = p.nhX - 16;
    p.fhY = k.hy * size + (k.hy > 0 ? 3 : 0);
    p.fhA = k.ha + 0.1;
    p.nfX = shoulder + k.fx / B.scale;
    p.nfY = k.fy * size;
    p.nfA = k.fa;
    p.ffX = p.nfX + 16;
    p.ffY = k.fy * size + (k.fy > 0 ? 3 : 0);
    p.ffA = k.fa - 0.1;
    p.headX = 6;
    p.headY = k.headY;
    p.headPitch = -0.04 - 0.5 * k.pitch;
    p.earNear = p.earFar = k.ears;
    if (s == Species::puppy) p.earNear = p.earFar = 0.2 + k.ears;
    p.tailLift = mixf(p.tailLift, 0.6, 0.3) + 0.45 * (k.tail - 0.35);
    p.tailCurl *= 0.6;
    p.smile = 0.8;
    p.mouth = s == Species::puppy ? 0.25 : 0;
    return p;
}

// Feet hanging from their hips and shoulders.
void dangle(PetPose& p, CGFloat fx, CGFloat fy, CGFloat hx, CGFloat hy) {
    p.hangFront = p.hangHind = 1;
    p.ground = 0;
    p.nfX = fx;
    p.nfY = fy;
    p.ffX = fx - 6;
    p.ffY = fy + 3;
    p.nhX = hx;
    p.nhY = hy;
    p.fhX = hx - 6;
    p.fhY = hy + 3;
}

// Held up by the scruff: the body hanging curled under the hand, turned a little toward the viewer, the hind
// legs drawn up under the belly, the front paws curled, the tail hanging down; the whole pet swings a little.
PetPose held(Species s, int f) {
    const Build& B = buildOf(s);
    const CGFloat w = 2 * pi * f / 6, size = B.height / 70;
    PetPose p = stand(s);
    p.ground = 0;
    p.scruff = s == Species::puppy ? 1 : 0.3;
    p.yaw = 0.35;
    p.pitch = 1.45 + 0.06 * std::sin(w);
    p.arch = 0.5;
    p.length = 1.05; // stretched a little by its weight
    p.y = 0;
    p.x = 0;
    // The head forward of the hand, a little below it, looking at the viewer.
    p.headX = 20 - B.headX;
    p.headY = 4 - B.headY;
    p.headYaw = 0.3;
    p.headPitch = -0.2;
    p.headRoll = -0.05 * std::sin(w);
    // The front paws curled up under the chin; the hind legs drawn up under the belly, the knees forward.
    dangle(p, 18 * size, -42 * size + 2 * std::sin(w + 0.5), 30 * size, 4 * size + 3 * std::sin(w + 1.2));
    p.ffX = p.nfX - 4;
    p.ffY = p.nfY + 3;
    p.fhX = p.nhX - 5;
    p.nfA = p.ffA = -1.0;
    p.nhA = p.fhA = 2.2;
    if (s == Species::puppy) {
        // The puppy is too short to hang far: its hind legs dangle, the knees bent.
        p.length = 1.4;
        p.reach = 1.1;
        p.nhX = 10;
        p.nhY = -52 + 3 * std::sin(w + 1.2);
        p.headYaw = 0.5;
        p.fhX = p.nhX - 5;
        p.fhY = p.nhY + 3;
        p.nhA = p.fhA = 0.7;
    }
    p.tuck = 0.8;
    p.earNear = p.earFar = s == Species::puppy ? 0.1 : 0.6;
    // The tail tucked down between the hind legs, swinging a little after the body.
    p.tailLift = -0.55 + 0.08 * std::sin(w - 0.8);
    p.tailCurl = s == Species::puppy ? 0 : -0.5;
    p.smile = 0.2;
    return p;
}

// Frightened: ears flat (the puppy's pressed back along its head), tail tucked, eyes wide, the mouth turned
// down.
void afraid(Species s, PetPose& p, CGFloat bristle) {
    p.bristle = bristle;
    p.wide = 1;
    p.earNear = p.earFar = s == Species::puppy ? 0.45 : 1;
    p.tailLift = -1;
    p.tailCurl = -0.9;
    p.tailWrap = 0;
    p.mouth = 0;
    p.smile = -1;
}

PetPose fear(Species s, int f) {
    const Build& B = buildOf(s);
    PetPose p = stand(s);
    switch (f) {
    case 0: // startled: jumps back, hunched, fur up, the front legs braced
        p.x = -12;
        p.y = B.height + 2;
        p.pitch += 0.08;
        p.arch += 0.5;
        p.length = 0.94;
        p.headX = -4;
        p.headY = 2;
        feetUnder(B, p, 10, -4);
        p.nfA = p.ffA = -0.05;
        afraid(s, p, 1);
        break;
    case 1: // crouching low, the head pulled in
        p.x = -12;
        p.y = B.height * 0.72;
        p.pitch -= 0.04;
        p.arch += 0.35;
        p.length = 0.92;
        p.headX = -6;
        p.headY = -14;
        feetUnder(B, p, 10, 6);
        p.nhA = p.fhA = 0.9;
        p.nfA = p.ffA = 0.5;
        afraid(s, p, 0.6);
        break;
    default: // cowering flat, looking up, trembling
        p = sphinx(s);
        p.x = -14;
        p.arch = 0.3;
        p.length = 0.9;
        p.headX = -8;
        p.headY = -22 - (f == 3 ? 3 : 0);
        p.headPitch = 0.08;
        p.nfX = legRootX(B, p, true) + (B.arm + B.forearm) * 0.5;
        p.ffX = p.nfX - 6;
        afraid(s, p, 0.25);
        p.wide = f == 3 ? 0.8 : 1;
        p.lean = f == 3 ? -0.03 : 0;
        break;
    }
    return p;
}

PetPose jump(Species s, int f) {
    const Build& B = buildOf(s);
    const CGFloat size = B.height / 70;
    PetPose p = stand(s);
    switch (f) {
    case 0: // crouch
        p.y = B.height * 0.7;
        p.pitch -= 0.08;
        p.arch += 0.3;
        p.headY = -10;
        feetUnder(B, p, 8, 8);
        p.nhA = p.fhA = 0.9;
        p.nfA = p.ffA = 0.5;
        p.earNear = p.earFar = 0.2;
        p.tailLift += 0.2;
        break;
    case 1: // spring: the front comes up, the hind legs push
        p.y = B.height * 0.95;
        p.pitch = 0.4;
        p.hangFront = 1;
        p.nfX = 10 * size;
        p.nfY = -26 * size;
        p.ffX = 4 * size;
        p.ffY = -24 * size;
        p.nfA = p.ffA = -1.2;
        p.tuck = 0.8;
        feetUnder(B, p, 0, -2);
        p.nfX = 10 * size;
        p.ffX = 4 * size;
        p.nhA = p.fhA = 0.2;
        break;
    case 2: // take-off: the hind legs straighten behind
        p.y = B.height * 1.1;
        p.pitch = 0.5;
        p.arch = -0.15;
        p.hangFront = 1;
        p.nfX = 12 * size;
        p.nfY = -24 * size;
        p.ffX = 6 * size;
        p.ffY = -22 * size;
        p.nfA = p.ffA = -1.3;
        p.tuck = 1;
        p.nhX = legRootX(B, p, false) - 26 * size;
        p.fhX = p.nhX - 6;
        p.nhY = 2;
        p.fhY = 4;
        p.nhA = p.fhA = -0.6;
        break;
    default:
        break;
    }
    if (f >= 3 && f <= 7) {
        // Rising to the apex: the front legs tucked, the hind legs trailing, then stretching out.
        const CGFloat u = (f - 3) / 4.0;
        p.y = B.height * 1.15;
        p.pitch = 0.4 * (1 - u);
        p.arch = -0.2 + 0.3 * u;
        dangle(p, (14 + 12 * u) * size, (-26 - 8 * u) * size, (-26 - 6 * u) * size, (-30 + 6 * u) * size);
        p.nfA = p.ffA = mixf(-1.3, 0.4, u);
        p.nhA = p.fhA = mixf(-0.7, 0.2, u);
        p.tuck = 1 - 0.5 * u;
        p.tailLift += 0.15;
        p.earNear = p.earFar = 0.35;
        p.smile = 0.8;
    }
    if (f == 8) { // falling
        p.y = B.height * 1.2;
        p.pitch = -0.28;
        dangle(p, 20 * size, -36 * size, -16 * size, -28 * size);
        p.nfA = p.ffA = 0.5;
        p.nhA = p.fhA = 0.4;
        p.tuck = 0.4;
        p.earNear = p.earFar = -0.2;
        p.tailLift = 0.8;
        p.wide = 0.3;
    }
    if (f == 9) { // reaching down for the ground
        p.y = B.height * 1.2;
        p.pitch = -0.35;
        dangle(p, 12 * size, -44 * size, -10 * size, -32 * size);
        p.nfA = p.ffA = 0.3;
        p.nhA = p.fhA = 0.3;
        p.tuck = 0.2;
        p.earNear = p.earFar = -0.1;
        p.tailLift = 0.7;
    }
    if (f == 10) { // legs tucked, held through a toss
        p.y = B.height * 1.1;
        p.pitch = 0.2;
        p.arch = 0.45;
        dangle(p, 24 * size, -28 * size, 22 * size, -26 * size);
        p.nfA = p.ffA = -1.0;
        p.nhA = p.fhA = 1.6;
        p.tuck = 0.7;
        p.earNear = p.earFar = 0.6;
        p.tailLift = 0.45;
        p.tailCurl = 0.5;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.mouth = 0.3;
    }
    return p;
}

PetPose joy(Species s, int f) {
    // Up on the hind legs, front paws up, hopping.
    PetPose beg = sit(s);
    beg.pitch = 1.25;
    beg.arch = 0.1;
    beg.x = -10;
    beg.headX = -22;
    beg.headY = -2;
    beg.hangFront = 1;
    beg.nfX = 12;
    beg.nfY = -20;
    beg.ffX = 6;
    beg.ffY = -18;
    beg.nfA = beg.ffA = -1.2;
    beg.tuck = 1;
    beg.happy = 1;
    beg.eyeNear = beg.eyeFar = 0;
    beg.mouth = 0.45;
    beg.smile = 1;
    beg.tailWrap = 0;
    carry(s, beg);
    beg.tailLift += 0.3;
    switch (f) {
    case 0: { // crouch
        PetPose p = sit(s);
        p.arch += 0.2;
        p.headY = -6;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.earNear = p.earFar = 0.3;
        return p;
    }
    case 1:
        return mixPose(sit(s), beg, 0.6);
    case 10: { // landing
        PetPose p = sit(s);
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.mouth = 0.3;
        p.tailWag = 0.3;
        return p;
    }
    case 11: { // settling
        PetPose p = sit(s);
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.tailWag = -0.2;
        return p;
    }
    default:
        break;
    }
    // 2 leaves the ground; 3 to 9 loop: one hop, the tail wagging twice.
    const CGFloat u = f == 2 ? 0.15 : (f - 3) / 7.0;
    const CGFloat hop = std::sin(pi * u);
    PetPose p = beg;
    p.y += 16 * hop;
    p.nhY = 13 * hop;
    p.fhY = 11 * hop;
    p.nfY = -20 + 8 * hop;
    p.ffY = -18 + 8 * hop;
    p.tailWag = 0.35 * std::sin(4 * pi * u);
    p.earNear = p.earFar = 0.4 - 0.5 * hop;
    p.headRoll = 0.08 * std::sin(2 * pi * u);
    return p;
}

} // namespace

PetPose quadrupedPose(Species s, std::string_view clip, int f, int count) {
    if (clip == "idle") return idle(s, f);
    if (clip == "sit") return sitClip(s, f);
    if (clip == "lie") {
        // From sit 8 (0.75 of the way down) to lying (1) and on to curled up.
        if (f == 0) return settle(s, 1.75);
        if (f <= 3) return settle(s, 1.75 + 0.25 * f / 3);
        PetPose p = settle(s, 2 + (f - 3) / 8.0);
        if (f >= 6) p.eyeNear = p.eyeFar = std::max(0.0, 1 - (f - 5) / 3.0);
        return p;
    }
    if (clip == "biglie") return settle(s, 1 + 2 * f / CGFloat(count - 1));
    if (clip == "sleep") {
        PetPose p = curled(s);
        if (f == 1) p.eyeNear = 0.55;
        if (f == 2) {
            p.breath = 1;
            p.headY += 1.5;
        }
        if (f == 3) {
            p.earNear = 0.7;
            p.nfX += 5;
            p.nfY = 3;
            p.smile = 1;
        }
        return p;
    }
    if (clip == "walk") return walk(s, CGFloat(f) / count);
    if (clip == "run") return bound(s, f * 6 / std::max(count, 1));
    if (clip == "fear") return fear(s, f);
    if (clip == "held") return held(s, f);
    if (clip == "jump") return jump(s, f);
    if (clip == "joy") return joy(s, f);
    return sit(s);
}

} // namespace kestrove::artwork
