// The upright pets' poses, clip by clip: the cookie strides and the penguin waddles; both sit with their
// legs out in front, lie down (the cookie on its side, the penguin on its belly) and curl up to sleep.
#include <array>
#include <cmath>
#include <numbers>

#include "Pets.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
// Turns points into pose units, about 3.06 to the point: the cookie's 33-point step becomes
// roughly 101 and a 42-point run cycle roughly 129.
constexpr CGFloat ptPx = 190.0 / 62;

bool isPenguin(Species s) {
    return s == Species::penguin;
}

// Step lengths: the cookie 33 points, the penguin 14; both run 42 points a cycle.
CGFloat stepOf(Species s) {
    return (isPenguin(s) ? 14 : 33) * ptPx;
}

// The base of the whole set: the other poses start here, directly or through sit or lying, so a
// value changed here shows up wherever a pose does not overwrite it. Fields left alone keep the
// defaults of PetPose.
PetPose stand(Species s) {
    PetPose p;
    p.yaw = 1.0;
    p.x = 0;
    p.y = isPenguin(s) ? 25 : 58;
    p.nhX = 3;
    p.fhX = -1;
    p.nfX = isPenguin(s) ? 4 : 6;
    p.nfY = isPenguin(s) ? -44 : -36;
    p.ffX = p.nfX;
    p.ffY = p.nfY;
    return p;
}

// Seated on the ground, the legs out in front.
PetPose sit(Species s) {
    PetPose p = stand(s);
    p.y = isPenguin(s) ? 6 : 26;
    p.pitch = isPenguin(s) ? -0.16 : -0.1;
    p.hangHind = 1;
    p.nhX = isPenguin(s) ? 22 : 40;
    p.nhY = isPenguin(s) ? -4 : -2;
    // The far foot is derived from the near one, so moving nhX moves both: 40 gives 36 for the
    // cookie, 22 gives 18 for the penguin.
    p.fhX = p.nhX - 4;
    p.fhY = p.nhY;
    p.nfX = isPenguin(s) ? 6 : 10;
    p.nfY = isPenguin(s) ? -40 : -32;
    p.ffX = p.nfX;
    p.ffY = p.nfY;
    p.fold = 1;
    return p;
}

// Lying down, the head up: the cookie on its side, the penguin on its belly.
PetPose lying(Species s) {
    PetPose p = stand(s);
    p.hangHind = 1;
    if (isPenguin(s)) {
        // Settled on its belly like a loaf, the head sunk into its shoulders.
        p.yaw = 0.9;
        p.y = 0;
        p.pitch = 0.22;
        p.headY = -16;
        p.headPitch = -0.15;
        p.nfX = 6;
        p.nfY = -36;
        p.ffX = 6;
        p.ffY = -36;
        p.nhX = 14;
        p.nhY = 4;
        p.fhX = 12;
        p.fhY = 4;
        p.fold = 0.5;
    } else {
        p.lean = 1.32;
        p.x = -44;
        p.y = 40;
        p.headRoll = -0.9;
        p.nhX = 4;
        p.nhY = -46;
        p.fhX = 0;
        p.fhY = -46;
        p.nfX = 6;
        p.nfY = -36;
        p.ffX = 30;
        p.ffY = 4;
    }
    return p;
}

// Curled up asleep.
PetPose curled(Species s) {
    // Starts from lying, so what is not overwritten carries over: the cookie keeps its lean, x and
    // y, the penguin its pitch, feet and flippers. The last two keys of settle therefore differ
    // only in the fields set below.
    PetPose p = lying(s);
    p.eyeNear = p.eyeFar = 0;
    p.smile = 0.8;
    if (isPenguin(s)) {
        p.yaw = 1.05;
        p.headPitch = -0.32;
        p.headY = -24;
        p.headRoll = 0.08;
    } else {
        p.headRoll = -0.55;
        p.nhX = 34;
        p.nhY = -34;
        p.fhX = 30;
        p.fhY = -30;
        p.nfX = 30;
        p.nfY = 24;
        p.ffX = 34;
        p.ffY = 30;
    }
    return p;
}

PetPose toViewer(PetPose p) {
    // Reads the old yaw before the next line replaces it: a yaw of 1.0 gives about 0.57. With the
    // two lines swapped the result would be 0.
    p.headYaw = pi / 2 - p.yaw;
    p.yaw = pi / 2;
    return p;
}

PetPose idle(Species s, int f) {
    // Each frame begins from a fresh seat, so nothing builds up from one frame to the next. Frame
    // 0 and numbers without a case stay plainly seated.
    PetPose p = sit(s);
    switch (f) {
    case 1: // a twitch of the head
        p.headRoll = -0.06;
        p.headY = 2;
        break;
    case 2:
        p.eyeNear = p.eyeFar = 0;
        break;
    case 3: // head back a little
        p.headPitch = 0.1;
        p.headRoll = 0.04;
        break;
    case 4:
        p.headRoll = 0.12;
        break;
    case 5:
        p.headRoll = 0.28;
        p.headYaw = 0.15;
        break;
    case 6: // looks back
        p.headYaw = 1.2;
        p.headRoll = -0.05;
        break;
    case 7:
        p = toViewer(p);
        break;
    // A yawn over two frames: here the mouth starts to open and the eyes narrow, then frame 9
    // opens it fully, shuts the eyes and brings the arms from below zero up to 34.
    case 8:
        p.mouth = 0.35;
        p.eyeNear = p.eyeFar = 0.35;
        p.headPitch = 0.12;
        break;
    case 9:
        p.mouth = 1;
        p.eyeNear = p.eyeFar = 0;
        p.headPitch = 0.28;
        p.breath = 1;
        p.nfX = -6;
        p.nfY = 34;
        p.ffX = -6;
        p.ffY = 34;
        break;
    case 10: // a stretch, arms up
        p.nfX = 2;
        p.nfY = 40;
        p.ffX = 2;
        p.ffY = 40;
        p.pitch = -0.16;
        p.eyeNear = p.eyeFar = 0;
        p.headPitch = 0.15;
        break;
    case 11:
        // Wherever happy is 1 in these poses, both eyes are set to 0 with it; keep the two
        // together.
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        break;
    default:
        break;
    }
    return p;
}

// One time line for going down: 0 stands, 1 sits, 2 lies, 3 is curled up. The sit, lie and biglie
// clips all pick times on it, so changing a key pose alters each of them.
PetPose settle(Species s, CGFloat t) {
    const std::array<std::pair<CGFloat, PetPose>, 4> keys = {
        std::pair{0.0, stand(s)}, {1.0, sit(s)}, {2.0, lying(s)}, {3.0, curled(s)}};
    return keyed(keys, t);
}

// One foot's place in its cycle. For the first part, duty, it is on the ground and slides evenly
// from half the reach in front to half behind; then it swings forward again in an arc of height
// lift. The ends of the two parts meet as long as ease runs from 0 to 1.
CGPoint footPath(CGFloat phase, CGFloat duty, CGFloat reach, CGFloat lift) {
    // Wraps the phase into one cycle, negative values too: the far foot's 0.25 - 0.5 = -0.25
    // becomes 0.75.
    phase -= std::floor(phase);
    if (phase < duty) return {reach * (0.5 - phase / duty), 0};
    const CGFloat u = (phase - duty) / (1 - duty);
    return {reach * (-0.5 + ease(u)), lift * std::sin(pi * u)};
}

PetPose walk(Species s, CGFloat phase, bool run) {
    PetPose p = stand(s);
    const CGFloat w = 2 * pi * phase;
    // Above one half, the two feet's ground times overlap, as in a walk; below it there are
    // moments with neither foot down, as in a run.
    const CGFloat duty = run ? 0.38 : 0.6;
    const CGFloat step = run ? 42 * ptPx : stepOf(s);
    // A planted foot covers the reach in the duty part of the cycle, so it moves back at one step
    // per cycle and stays put under a pet that advances at that rate. The cookie's walk: 101 *
    // 0.6, about 61.
    const CGFloat reach = step * duty;
    const CGFloat lift = isPenguin(s) ? (run ? 10 : 6) : (run ? 26 : 14);
    const CGPoint nearFoot = footPath(phase, duty, reach, lift),
                  farFoot = footPath(phase - 0.5, duty, reach, lift);
    p.nhX += nearFoot.x;
    p.nhY = nearFoot.y;
    p.fhX += farFoot.x;
    p.fhY = farFoot.y;
    // Bobbing twice a step, swaying once; the penguin rocks from foot to foot.
    const CGFloat bob = isPenguin(s) ? 1.5 : (run ? 5 : 2.5);
    p.y += bob * std::cos(2 * w) - (run ? 3 : 0);
    p.lean = (isPenguin(s) ? 0.13 : 0.04) * std::sin(w);
    p.pitch = run ? 0.14 : 0.02;
    // The head rolls back by half the body's lean, so it tips less than the body does.
    p.headRoll = -0.5 * p.lean;
    // Arms swing against the legs.
    const CGFloat swing = isPenguin(s) ? 0 : (run ? 22 : 12);
    // The shifted sine is a cosine: at phase 0 the near foot is furthest forward and the near arm
    // furthest back.
    p.nfX += -swing * std::sin(w + pi / 2);
    p.ffX += swing * std::sin(w + pi / 2);
    if (isPenguin(s)) {
        // Flippers held out for balance.
        p.nfX = -6;
        p.nfY = -36 + 4 * std::sin(w);
        p.ffX = -6;
        p.ffY = -36 - 4 * std::sin(w);
        if (run) p.nfX = p.ffX = -16;
    }
    // Has to follow the penguin's block: it replaces the alternating flipper heights, -36 plus or
    // minus 4, with a level -26.
    if (run) {
        p.nfY = -26;
        p.ffY = -26;
        p.smile = 0.9;
    }
    return p;
}

PetPose held(Species s, int f) {
    // Six frames make one full swing, so frame 6 would match frame 0. The feet move against each
    // other by up to 6.
    const CGFloat w = 2 * pi * f / 6;
    PetPose p = stand(s);
    p.ground = 0;
    p.hangHind = 1;
    p.reach = 1.05;
    p.lean = 0.05 * std::sin(w);
    p.nhX = 6 * std::sin(w);
    p.nhY = isPenguin(s) ? -24 : -36;
    p.fhX = -6 * std::sin(w);
    p.fhY = p.nhY + 2;
    p.nfX = isPenguin(s) ? -10 : 14;
    p.nfY = isPenguin(s) ? -30 : -20;
    p.ffX = p.nfX;
    p.ffY = p.nfY + 4 * std::sin(w);
    p.headRoll = -0.04 * std::sin(w);
    p.smile = 0.7;
    return p;
}

PetPose fear(Species s, int f) {
    PetPose p = stand(s);
    switch (f) {
    case 0: // startled: arms up, eyes wide, leaning back
        p.pitch = -0.12;
        p.wide = 1;
        p.mouth = 0.5;
        p.nfX = -2;
        p.nfY = isPenguin(s) ? -8 : 34;
        p.ffX = -2;
        p.ffY = p.nfY;
        p.nhY = 10;
        p.nhX = 10;
        break;
    case 1: // crouching
        p.y -= isPenguin(s) ? 8 : 16;
        p.pitch = 0.12;
        p.wide = 0.8;
        p.headY = -4;
        p.nfX = 18;
        p.nfY = isPenguin(s) ? -24 : 24;
        p.ffX = 18;
        p.ffY = p.nfY;
        p.smile = -0.5;
        break;
    // Takes frame 2 and everything after the crouch. Frame 3 differs by a slight lean the other
    // way and narrowed eyes, which makes the pet tremble when the two alternate.
    default: // cowering
        p.y -= isPenguin(s) ? 12 : 24;
        p.pitch = 0.35;
        p.headY = -8;
        p.headPitch = -0.25;
        p.nhX = 10;
        p.fhX = 6;
        p.nfX = 22;
        p.nfY = isPenguin(s) ? -14 : 30;
        p.ffX = 24;
        p.ffY = p.nfY;
        p.wide = f == 3 ? 0.3 : 0.6;
        p.eyeNear = p.eyeFar = f == 3 ? 0.4 : 1;
        p.smile = -0.6;
        p.lean = f == 3 ? 0.03 : -0.02;
        break;
    }
    return p;
}

PetPose jump(Species s, int f) {
    PetPose p = stand(s);
    const bool pen = isPenguin(s);
    const CGFloat armsUp = pen ? -6 : 36;
    switch (f) {
    case 0:
        p.y -= pen ? 8 : 16;
        p.pitch = 0.2;
        p.nfX = p.ffX = -16;
        p.nfY = p.ffY = pen ? -34 : -26;
        break;
    case 1:
        p.y += 4;
        p.pitch = 0.08;
        p.nfX = p.ffX = 10;
        p.nfY = p.ffY = pen ? -20 : 10;
        break;
    case 2:
        p.y += 12;
        p.nfX = p.ffX = 4;
        p.nfY = p.ffY = armsUp;
        p.nhX = -8;
        p.fhX = -12;
        p.nhY = 4;
        p.fhY = 8;
        break;
    case 7: // apex, spread out
        p.y += 16;
        p.hangHind = 1;
        p.ground = 0;
        p.nhX = 14;
        p.nhY = pen ? -24 : -44;
        p.fhX = -14;
        p.fhY = pen ? -24 : -44;
        p.nfX = -4;
        p.nfY = pen ? 0 : 26;
        p.ffX = 8;
        p.ffY = pen ? 0 : 26;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.mouth = 0.4;
        break;
    case 8: // falling
        p.y += 14;
        p.hangHind = 1;
        p.ground = 0;
        p.nhX = 4;
        p.nhY = pen ? -26 : -48;
        p.fhX = -4;
        p.fhY = p.nhY;
        p.nfX = p.ffX = -6;
        p.nfY = p.ffY = armsUp;
        p.wide = 0.4;
        break;
    case 9: // reaching down
        p.y += 8;
        p.hangHind = 1;
        p.ground = 0;
        p.nhX = 6;
        p.nhY = pen ? -26 : -44;
        p.fhX = 0;
        p.fhY = p.nhY;
        p.nfX = p.ffX = 16;
        p.nfY = p.ffY = pen ? -24 : -4;
        break;
    case 10: // legs forward, held through a toss
        p.y += 12;
        p.hangHind = 1;
        p.ground = 0;
        p.pitch = -0.2;
        p.nhX = pen ? 20 : 38;
        p.nhY = pen ? -14 : -26;
        p.fhX = p.nhX - 4;
        p.fhY = p.nhY;
        p.nfX = p.ffX = 8;
        p.nfY = p.ffY = pen ? -10 : 18;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.mouth = 0.35;
        break;
    default: { // rising, legs tucked up, arms up
        // Frames 3 to 6 run u from 0 to 1 in thirds; the 3.0 keeps the division from being cut to
        // whole numbers.
        const CGFloat u = (f - 3) / 3.0;
        p.y += 14;
        p.hangHind = 1;
        p.ground = 0;
        p.nhX = 10 - 6 * u;
        // The term with u belongs to the cookie alone, whose feet go from -30 to -42; the
        // penguin's stay at -18.
        p.nhY = pen ? -18 : -30 - 12 * u;
        p.fhX = 4 - 6 * u;
        p.fhY = p.nhY;
        p.nfX = p.ffX = 2;
        p.nfY = p.ffY = armsUp;
        p.smile = 0.9;
        break;
    }
    }
    return p;
}

PetPose joy(Species s, int f) {
    const bool pen = isPenguin(s);
    if (f == 0) {
        PetPose p = sit(s);
        p.y -= 4;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        return p;
    }
    // Back on its seat: frame 10 lands 3 lower with the mouth still open, frame 11 rests at the
    // normal height with it shut.
    if (f == 10 || f == 11) {
        PetPose p = sit(s);
        if (f == 10) p.y -= 3;
        p.happy = 1;
        p.eyeNear = p.eyeFar = 0;
        p.smile = 1;
        p.mouth = f == 10 ? 0.3 : 0;
        return p;
    }
    // Up on its feet and hopping, arms (or flippers) waving.
    const CGFloat u = f == 1 ? 0 : f == 2 ? 0.12 : (f - 3) / 7.0;
    const CGFloat hop = f == 1 ? 0 : std::sin(pi * u);
    PetPose p = stand(s);
    p.y += 18 * hop - (f == 1 ? 10 : 0);
    // The feet rise nearly as far as the body, 16 against 18, so the legs hardly stretch in the
    // air.
    p.nhY = p.fhY = 16 * hop;
    // Two full waves per hop; the far arm takes the opposite sign, so one goes up as the other
    // goes down.
    const CGFloat wave = std::sin(2 * pi * u * 2);
    p.nfX = pen ? -4 : 0;
    p.nfY = pen ? -8 + 14 * wave : 30 + 6 * wave;
    p.ffX = p.nfX;
    p.ffY = pen ? -8 - 14 * wave : 30 - 6 * wave;
    p.happy = 1;
    p.eyeNear = p.eyeFar = 0;
    p.smile = 1;
    p.mouth = 0.45;
    p.headRoll = 0.1 * std::sin(2 * pi * u);
    p.lean = 0.05 * std::sin(2 * pi * u);
    return p;
}

} // namespace

// Picks the pose for frame f, counted from 0. Names must match exactly, and an unknown clip gives
// the seated pose. Only walk, run and biglie use count.
PetPose bipedPose(Species s, std::string_view clip, int f, int count) {
    if (clip == "idle") return idle(s, f);
    if (clip == "sit") {
        if (f == 0) return stand(s);
        if (f == 1) return toViewer(stand(s));
        // Frames 2 to 4 give 0.28, 0.56 and 0.84; frame 5 is set to exactly 1, since the formula
        // would overshoot the seat at 1.12.
        if (f <= 5) return settle(s, f == 5 ? 1 : 0.28 * (f - 1));
        return settle(s, 1 + 0.25 * (f - 5));
    }
    if (clip == "lie") {
        // Begins part of the way down, at the time the sit clip reaches on its frame 8 (1 + 0.25 *
        // 3).
        if (f == 0) return settle(s, 1.75);
        if (f <= 3) return settle(s, 1.75 + 0.25 * f / 3);
        // Frame 3 has reached 2, fully lying; from there each frame adds an eighth, so frame 11
        // arrives at 3, curled up.
        PetPose p = settle(s, 2 + (f - 3) / 8.0);
        // Overrides the eyes from the time line: about 0.67, 0.33 and 0 on frames 6, 7 and 8. The
        // max holds them at 0 afterwards instead of going negative.
        if (f >= 6) p.eyeNear = p.eyeFar = std::max(0.0, 1 - (f - 5) / 3.0);
        return p;
    }
    // Goes from seated to curled over the whole clip, with the last frame exactly on 3. Needs a
    // count of at least 2, as count - 1 is the divisor.
    if (clip == "biglie") return settle(s, 1 + 2 * f / CGFloat(count - 1));
    if (clip == "sleep") {
        PetPose p = curled(s);
        if (f == 1) p.eyeNear = 0.55;
        if (f == 2) p.breath = 1;
        if (f == 3) {
            p.smile = 1;
            p.headRoll += 0.05;
            p.nhX += 5;
        }
        return p;
    }
    // The last frame stops short of phase 1, which would repeat frame 0, so the cycle loops
    // without a doubled frame. The cast avoids whole-number division.
    if (clip == "walk") return walk(s, CGFloat(f) / count, false);
    if (clip == "run") return walk(s, CGFloat(f) / count, true);
    if (clip == "fear") return fear(s, f);
    if (clip == "held") return held(s, f);
    if (clip == "jump") return jump(s, f);
    if (clip == "joy") return joy(s, f);
    return sit(s);
}

} // namespace kestrove::artwork
