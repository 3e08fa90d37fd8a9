// The five pet sheets: 0 fox, 1 puppy, 2 raccoon (four-legged), 3 gingerbread, 4 penguin (upright). Frames
// are 384 x 240 canvases with the foot on the ground under the body's middle at (192, 230); 190 pixels make
// the pet's 62 points. The held frames hang from the hand at (160, 60) on 320 x 320; the big clips of the
// dream are the same poses painted 1.6 times larger on 640 x 384 with the foot at (320, 372).
#include <array>
#include <string>

#include "Artwork.h"
#include "Pets.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat bigScale = 1.6;

constexpr CGFloat PetPose::*fields[] = {
    &PetPose::yaw,     &PetPose::x,         &PetPose::y,        &PetPose::pitch,    &PetPose::lean,
    &PetPose::length,  &PetPose::breath,    &PetPose::bristle,  &PetPose::headX,    &PetPose::headY,
    &PetPose::headYaw, &PetPose::headPitch, &PetPose::headRoll, &PetPose::eyeNear,  &PetPose::eyeFar,
    &PetPose::happy,   &PetPose::wide,      &PetPose::mouth,    &PetPose::tongue,   &PetPose::smile,
    &PetPose::earNear, &PetPose::earFar,    &PetPose::tailLift, &PetPose::tailCurl, &PetPose::tailWrap,
    &PetPose::tailWag, &PetPose::nfX,       &PetPose::nfY,      &PetPose::ffX,      &PetPose::ffY,
    &PetPose::nhX,     &PetPose::nhY,       &PetPose::fhX,      &PetPose::fhY,      &PetPose::fold,
    &PetPose::tuck,    &PetPose::hangFront, &PetPose::hangHind, &PetPose::reach,    &PetPose::ground,
    &PetPose::arch,    &PetPose::nfA,       &PetPose::ffA,      &PetPose::nhA,      &PetPose::fhA,
    &PetPose::scruff,
};

bool upright(Species s) {
    return s == Species::gingerbread || s == Species::penguin;
}

PetPose poseOf(Species s, std::string_view clip, int frame, int count) {
    return upright(s) ? bipedPose(s, clip, frame, count) : quadrupedPose(s, clip, frame, count);
}

void paintPet(PaintContext& g, Species s, const PetPose& p, CGPoint foot) {
    if (upright(s))
        paintBiped(g, s, p, foot);
    else
        paintQuadruped(g, s, p, foot);
}

CGPoint scruffOf(Species s, const PetPose& p, CGPoint foot) {
    return upright(s) ? bipedScruff(s, p, foot) : quadrupedScruff(s, p, foot);
}

struct ClipSize {
    const char* name;
    int frames;
};

constexpr ClipSize groundClips[] = {{"idle", 12}, {"sit", 9},  {"lie", 12},  {"walk", 8}, {"run", 6},
                                    {"sleep", 4}, {"fear", 4}, {"jump", 11}, {"joy", 12}};

ClipArt groundClip(Species s, const ClipSize& c) {
    ClipArt clip{std::string("pet.") + c.name, Trim::withFoot, {}, {}};
    const CGPoint foot{192, 230};
    for (int f = 0; f < c.frames; ++f) {
        const PetPose p = poseOf(s, c.name, f, c.frames);
        clip.frames.push_back(paintFrame(384, 240, foot, [&](PaintContext& g) { paintPet(g, s, p, foot); }));
    }
    return clip;
}

// Held by the scruff: each pose is moved so that its scruff lands on the hand.
ClipArt heldClip(Species s) {
    ClipArt clip{"pet.held", Trim::tight, {}, {}};
    const CGPoint hand{160, 60};
    for (int f = 0; f < 6; ++f) {
        const PetPose p = poseOf(s, "held", f, 6);
        const CGPoint at = scruffOf(s, p, {0, 0});
        const CGPoint foot{hand.x - at.x, hand.y - at.y};
        clip.frames.push_back(paintFrame(320, 320, hand, [&](PaintContext& g) { paintPet(g, s, p, foot); }));
    }
    return clip;
}

// The dream's clips: poses of the seated, settling and sleeping pet at 1.6 times the size.
ClipArt bigClip(Species s, const char* name, std::string_view from, std::span<const int> frames, int count) {
    ClipArt clip{std::string("pet.") + name, Trim::withFoot, {}, {}};
    const CGPoint foot{320, 372};
    for (int f : frames) {
        const PetPose p = poseOf(s, from, f, count);
        clip.frames.push_back(paintFrame(640, 384, foot, [&](PaintContext& g) {
            g.translate(foot.x, foot.y);
            g.scale(bigScale, bigScale);
            paintPet(g, s, p, {0, 0});
        }));
    }
    return clip;
}

} // namespace

PetPose mixPose(const PetPose& a, const PetPose& b, CGFloat t) {
    PetPose out = a;
    for (CGFloat PetPose::*f : fields) out.*f = a.*f + (b.*f - a.*f) * t;
    return out;
}

PetPose keyed(std::span<const std::pair<CGFloat, PetPose>> keys, CGFloat t) {
    if (keys.empty()) return {};
    if (t <= keys.front().first) return keys.front().second;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const auto& [t0, a] = keys[k];
        const auto& [t1, b] = keys[k + 1];
        if (t < t1) return mixPose(a, b, ease(t1 > t0 ? (t - t0) / (t1 - t0) : 1));
    }
    return keys.back().second;
}

SheetArt petSheet(int theme) {
    const Species s = Species(std::clamp(theme, 0, 4));
    SheetArt sheet{"pet-sheet-" + std::to_string(theme), 4096, {}};
    for (const ClipSize& c : groundClips) sheet.clips.push_back(groundClip(s, c));
    sheet.clips.push_back(heldClip(s));
    // bigsit is idle 0; biglie runs from seated (sit 5) through the lowering (sit 6 to 8) and the settling
    // (lie) to curled up (lie 11 = sleep 0); bigsleep is the sleep clip.
    const int sit[] = {0};
    sheet.clips.push_back(bigClip(s, "bigsit", "idle", sit, 12));
    sheet.clips.push_back(bigClip(s, "biglie", "biglie", std::array{0, 1, 2, 3, 4, 5}, 6));
    sheet.clips.push_back(bigClip(s, "bigsleep", "sleep", std::array{0, 1, 2, 3}, 4));
    return sheet;
}

} // namespace kestrove::artwork
