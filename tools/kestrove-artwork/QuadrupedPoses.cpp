// The four-legged pets' poses, clip by clip: key poses (standing, seated, lying, curled up) with eased
// in-betweens, and the walk and the gallop as cycles with the feet planted while they carry the body.
#include <array>
#include <cmath>
#include <numbers>

#include "Pets.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// Step lengths in sheet pixels: one walk cycle per step (30, 29 and 30 points), one gallop per 42 points.
CGFloat stepOf(Species s) {
    const CGFloat pt = 190.0 / 62;
    return (s == Species::puppy ? 29 : 30) * pt;
}
constexpr CGFloat runStep = 42 * 190.0 / 62;

PetPose stand() {
    PetPose p;
    p.x = -2;
    p.y = 64;
    p.tailLift = 0.35;
    p.tailCurl = 0.3;
    p.nfX = 30;
    p.ffX = 24;
    p.nhX = -32;
    p.fhX = -38;
    return p;
}

PetPose sit() {
    PetPose p;
    p.x = -8;
    p.y = 48;
    p.pitch = 1.1;
    p.length = 0.78;
    p.headX = -18;
    p.headY = 2;
    p.nfX = 18;
    p.ffX = 11;
    p.nhX = 12;
    p.fhX = 5;
    p.fold = 1;
    p.tailWrap = 1;
    p.tailCurl = 0.3;
    return p;
}

// Lying on the belly with the head up, the front legs stretched out.
PetPose sphinx() {
    PetPose p;
    p.x = -8;
    p.y = 30;
    p.pitch = 0.04;
    p.headX = 6;
    p.headY = -20;
    p.nfX = 62;
    p.ffX = 56;
    p.nhX = -2;
    p.fhX = -8;
    p.fold = 1;
    p.tuck = 0.3;
    p.tailWrap = 0.7;
    p.tailCurl = 0.2;
    p.earNear = 0.1;
    p.earFar = 0.1;
    return p;
}

// Curled up asleep: the body round, the head down on the paws, the tail over them.
PetPose curled() {
    PetPose p = sphinx();
    p.x = -10;
    p.y = 29;
    p.length = 0.62;
    p.headX = 0;
    p.headY = -36;
    p.headYaw = 0.3;
    p.headPitch = -0.12;
    p.headRoll = 0.1;
    p.eyeNear = p.eyeFar = 0;
    p.smile = 0.7;
    p.earNear = p.earFar = 0.35;
    p.nfX = 44;
    p.ffX = 38;
    p.tailWrap = 1;
    p.tailCurl = 0.6;
    return p;
}

PetPose turnedToViewer(PetPose p) {
    p.yaw = 1.05;
    p.headYaw = pi / 2 - 0.72 - 1.05;
    return p;
}

PetPose idle(int f) {
    PetPose p = sit();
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
    case 7: // faces the viewer
        p = turnedToViewer(p);
        p.headX = -10;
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
        p.nfX = 34;
        p.nfY = 78;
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
PetPose settle(CGFloat t) {
    static const std::array<std::pair<CGFloat, PetPose>, 4> keys = {
        std::pair{0.0, stand()}, {1.0, sit()}, {2.0, sphinx()}, {3.0, curled()}};
    return keyed(keys, t);
}

// A foot's way through one cycle from its strike at phase 0: carried back along the ground for `duty` of
// the cycle, then lifted and swung forward. x from its middle, y up.
CGPoint footPath(CGFloat phase, CGFloat duty, CGFloat reach, CGFloat lift) {
    phase -= std::floor(phase);
    if (phase < duty) return {reach * (0.5 - phase / duty), 0};
    const CGFloat u = (phase - duty) / (1 - duty);
    return {reach * (-0.5 + ease(u)), lift * std::sin(pi * u) * (1 - 0.3 * u)};
}

PetPose walk(Species s, CGFloat phase) {
    PetPose p = stand();
    const CGFloat duty = 0.62, reach = stepOf(s) * duty;
    // Near hind strikes at 0, near front at 1/4, far hind at 1/2, far front at 3/4.
    const CGPoint nh = footPath(phase, duty, reach, 13), nf = footPath(phase - 0.25, duty, reach, 15);
    const CGPoint fh = footPath(phase - 0.5, duty, reach, 13), ff = footPath(phase - 0.75, duty, reach, 15);
    p.nhX += nh.x;
    p.nhY = nh.y;
    p.nfX += nf.x;
    p.nfY = nf.y;
    p.fhX += fh.x;
    p.fhY = fh.y;
    p.ffX += ff.x;
    p.ffY = ff.y;
    const CGFloat w = 2 * pi * phase;
    p.y += 2.2 * std::cos(2 * w);
    p.pitch = 0.03 * std::sin(2 * w);
    p.headY = 2 * std::cos(2 * w + 0.6);
    p.headPitch = 0.04 * std::sin(2 * w + 0.6);
    p.tailWag = 0.1 * std::sin(w);
    p.tailLift = 0.45;
    p.earNear = 0.08 + 0.05 * std::sin(2 * w);
    p.earFar = 0.08;
    return p;
}

PetPose gallop(CGFloat phase) {
    PetPose p = stand();
    const CGFloat w = 2 * pi * phase;
    // The hind feet strike at 0, the front ones at 1/2; in between the body gathers and stretches out.
    const CGFloat duty = 0.36, reach = runStep * duty * 1.25;
    const CGPoint nh = footPath(phase, duty, reach, 26), fh = footPath(phase - 0.07, duty, reach, 26);
    const CGPoint nf = footPath(phase - 0.5, duty, reach, 28), ff = footPath(phase - 0.57, duty, reach, 28);
    p.nhX = -30 + nh.x;
    p.nhY = nh.y;
    p.fhX = -36 + fh.x;
    p.fhY = fh.y;
    p.nfX = 30 + nf.x;
    p.nfY = nf.y;
    p.ffX = 24 + ff.x;
    p.ffY = ff.y;
    p.x = 4;
    p.y = 66 + 6 * std::sin(w + 0.6);
    p.pitch = 0.13 * std::sin(w - 0.5);
    p.length = 1 + 0.09 * std::cos(w - 0.3);
    p.headY = -4 + 3 * std::sin(w);
    p.headX = 6;
    p.headPitch = -0.05 - 0.05 * std::sin(w);
    p.earNear = p.earFar = 0.45;
    p.tailLift = 0.42;
    p.tailCurl = 0.35;
    p.tailWag = 0.12 * std::sin(w);
    p.tuck = 0.4;
    p.smile = 0.8;
    return p;
}

// Feet hanging from their hips and shoulders.
PetPose dangle(PetPose p, CGFloat fx, CGFloat fy, CGFloat hx, CGFloat hy) {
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
    return p;
}

// Held up by the scruff: hanging long, the head forward under the hand, the legs dangling and swinging.
PetPose held(int f) {
    const CGFloat w = 2 * pi * f / 6;
    PetPose p = stand();
    p.ground = 0;
    p.pitch = pi / 2 - 0.06 * std::sin(w);
    p.length = 1.35;
    p.reach = 1.2;
    p.y = 80;
    p.x = 0;
    p.headX = 6;
    p.headY = -52;
    p.headYaw = 0.3;
    p.headPitch = -0.2;
    p.headRoll = -0.06 * std::sin(w);
    p = dangle(p, 4 + 8 * std::sin(w), -60, 2 + 9 * std::sin(w + 0.8), -60);
    p.ffX = -2 + 8 * std::sin(w + 0.5);
    p.fhX = -4 + 9 * std::sin(w + 1.3);
    p.tuck = 0.5;
    p.earNear = p.earFar = 1;
    // The tail swings out behind and curls up at its tip, clear of the dangling feet.
    p.tailLift = 0.2 + 0.08 * std::sin(w + 1.4);
    p.tailCurl = 0.45;
    p.smile = 0.7;
    return p;
}

PetPose fear(int f) {
    PetPose p = stand();
    switch (f) {
    case 0: // startled: jumps back, fur up, ears up, eyes wide
        p.x = -12;
        p.y = 68;
        p.pitch = 0.14;
        p.bristle = 1;
        p.wide = 1;
        p.earNear = p.earFar = -0.25;
        p.tailLift = 0.95;
        p.tailCurl = -0.2;
        p.nfX = 38;
        p.ffX = 32;
        p.mouth = 0.25;
        p.smile = -0.6;
        break;
    case 1: // crouching
        p.x = -12;
        p.y = 48;
        p.pitch = -0.06;
        p.bristle = 0.6;
        p.wide = 0.8;
        p.headY = -14;
        p.earNear = p.earFar = 0.55;
        p.tailLift = -0.45;
        p.tailCurl = -0.7;
        p.smile = -0.5;
        p.nfX = 34;
        p.ffX = 28;
        break;
    default: // cowering, ears flat, trembling
        p = sphinx();
        p.x = -16;
        p.y = 34;
        p.pitch = 0.02;
        p.headX = -6;
        p.headY = -24 - (f == 3 ? 3 : 0);
        p.headPitch = -0.12;
        p.nfX = 40;
        p.ffX = 34;
        p.wide = f == 3 ? 0.4 : 0.7;
        p.eyeNear = p.eyeFar = f == 3 ? 0.55 : 1;
        p.earNear = p.earFar = f == 3 ? 1 : 0.8;
        p.tailWrap = 0.5;
        p.tailLift = -0.3;
        p.smile = -0.6;
        p.bristle = 0.2;
        p.lean = f == 3 ? -0.02 : 0;
        break;
    }
    return p;
}

PetPose jump(int f) {
    PetPose p = stand();
    switch (f) {
    case 0: // crouch
        p.y = 46;
        p.pitch = -0.08;
        p.headY = -10;
        p.nfX = 34;
        p.ffX = 28;
        p.nhX = -24;
        p.fhX = -30;
        p.earNear = p.earFar = 0.2;
        p.tailLift = 0.5;
        p.tailCurl = 0.5;
        break;
    case 1: // spring: the front comes up, the hind legs push
        p.y = 62;
        p.pitch = 0.4;
        p.hangFront = 1;
        p.nfX = 14;
        p.nfY = -30;
        p.ffX = 8;
        p.ffY = -28;
        p.tuck = 0.8;
        p.nhX = -22;
        p.fhX = -28;
        p.tailLift = 0.45;
        p.tailCurl = 0.4;
        break;
    case 2: // take-off
        p.y = 74;
        p.pitch = 0.5;
        p.hangFront = 1;
        p.nfX = 16;
        p.nfY = -26;
        p.ffX = 10;
        p.ffY = -24;
        p.tuck = 1;
        p.nhX = -42;
        p.fhX = -48;
        p.nhY = 2;
        p.fhY = 4;
        p.tailLift = 0.4;
        p.tailCurl = 0.4;
        break;
    default:
        break;
    }
    if (f >= 3 && f <= 7) {
        // Rising to the apex: the front legs tucked, the hind legs trailing, then stretching out.
        const CGFloat u = (f - 3) / 4.0;
        p.y = 76;
        p.pitch = 0.4 * (1 - u);
        p = dangle(p, 18 + 12 * u, -30 - 8 * u, -24 - 8 * u, -34 + 4 * u);
        p.tuck = 1 - 0.5 * u;
        p.tailLift = 0.4 + 0.1 * u;
        p.tailCurl = 0.4;
        p.earNear = p.earFar = 0.25;
        p.smile = 0.8;
    }
    if (f == 8) { // falling
        p.y = 78;
        p.pitch = -0.28;
        p = dangle(p, 22, -40, -18, -30);
        p.tuck = 0.4;
        p.earNear = p.earFar = -0.2;
        p.tailLift = 0.8;
        p.wide = 0.3;
    }
    if (f == 9) { // reaching down for the ground
        p.y = 80;
        p.pitch = -0.35;
        p = dangle(p, 14, -50, -12, -34);
        p.tuck = 0.2;
        p.earNear = p.earFar = -0.1;
        p.tailLift = 0.7;
    }
    if (f == 10) { // legs forward, held through a toss
        p.y = 72;
        p.pitch = 0.2;
        p = dangle(p, 30, -34, 24, -40);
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

PetPose joy(int f) {
    // Standing up on the hind legs, front paws up, hopping.
    PetPose beg = sit();
    beg.pitch = 1.1;
    beg.y = 58;
    beg.x = -10;
    beg.headX = -18;
    beg.headY = -2;
    beg.hangFront = 1;
    beg.nfX = 14;
    beg.nfY = -22;
    beg.ffX = 8;
    beg.ffY = -20;
    beg.tuck = 1;
    beg.happy = 1;
    beg.eyeNear = beg.eyeFar = 0;
    beg.mouth = 0.45;
    beg.smile = 1;
    beg.tailWrap = 0;
    beg.tailLift = 0.7;
    beg.fold = 0.4;
    beg.nhX = 2;
    beg.fhX = -4;
    switch (f) {
    case 0: { // crouch
        PetPose p = sit();
        p.y = 40;
        p.headY = -6;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.earNear = p.earFar = 0.3;
        return p;
    }
    case 1:
        return mixPose(sit(), beg, 0.6);
    case 10: { // landing
        PetPose p = sit();
        p.y = 42;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.mouth = 0.3;
        p.tailWag = 0.3;
        return p;
    }
    case 11: { // settling
        PetPose p = sit();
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
    p.tuck = 1;
    p.nfY = -22 + 8 * hop;
    p.ffY = -20 + 8 * hop;
    p.tailWag = 0.35 * std::sin(4 * pi * u);
    p.earNear = p.earFar = 0.4 - 0.5 * hop;
    p.headRoll = 0.08 * std::sin(2 * pi * u);
    return p;
}

} // namespace

PetPose quadrupedPose(Species s, std::string_view clip, int f, int count) {
    if (clip == "idle") return idle(f);
    if (clip == "sit") {
        if (f == 1) return turnedToViewer(stand());
        if (f == 0) return stand();
        if (f <= 5) return settle(f == 5 ? 1 : 0.28 * (f - 1));
        return settle(1 + 0.25 * (f - 5));
    }
    if (clip == "lie") {
        // From sit 8 (0.75 of the way down) to lying (1) and on to curled up.
        if (f == 0) return settle(1.75);
        if (f <= 3) return settle(1.75 + 0.25 * f / 3);
        PetPose p = settle(2 + (f - 3) / 8.0);
        if (f >= 6) p.eyeNear = p.eyeFar = std::max(0.0, 1 - (f - 5) / 3.0);
        return p;
    }
    if (clip == "biglie") return settle(1 + 2 * f / CGFloat(count - 1));
    if (clip == "sleep") {
        PetPose p = curled();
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
    if (clip == "run") return gallop(CGFloat(f) / count);
    if (clip == "fear") return fear(f);
    if (clip == "held") return held(f);
    if (clip == "jump") return jump(f);
    if (clip == "joy") return joy(f);
    return sit();
}

} // namespace kestrove::artwork
