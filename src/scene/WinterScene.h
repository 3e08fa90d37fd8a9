#pragma once
// The simulated winter world of one display, stepped and drawn once per frame.
//
// Ownership. The scene owns its parts: the snow pack, the atmosphere and the fireworks, every visitor
// (plow and snow cover, snow folk, pet, Yeti, the hearth with its garlands and frost, sleigh, cable car,
// tree) and the director that sends visitors on its own. They are made in the constructor, in the order of
// the members below, and live exactly as long as the scene. The callbacks the scene installs on its parts
// capture `this`: a part cannot outlive the scene and the scene never moves (it cannot be copied or moved),
// so no callback can reach a scene that has gone. The host owns one scene per display, gives it a sound sink,
// and each frame sets the programme and the music level and hands in the frame.
//
// Sheets. The scene draws its characters from the Cast it is given (the host's, shared by every display)
// and hands it to the visitors that read clips; a scene made without one owns an empty Cast of its own, so
// nothing is ever loaded for it. The step only records the sheets it wants; the host loads them
// (`Cast::update`) after the worlds stepped.
//
// Thread. Main thread only. Nothing here waits; the sheets arrive on the main thread between frames.
//
// The order of a frame. step() runs these stages, each a private function in WinterScene.cpp, in order:
//
//   beginFrame       the frame, its time step bounded
//   applyProgram     the programme's switches, with defaults when there is none
//   switchVisitors   work focus, frost, outfits, Yeti, plow, sleigh, cable car on or off
//   requestSheets    the sprite sheets those switches want
//   switchPet        the pet comes or goes
//   switchLights     window lights wanted or taken down
//   restingCover     under a resting snow cover only the plow and the pet move, and the step ends here
//   styleAndWeather  styling, retiring visitors, the blizzard, the air's frame
//   stepFireworks    the New Year countdown clears the sky; the fireworks
//   wakeCover        a click or a key wakes the snow cover
//   stepHearth       garlands and frost
//   stepSnowAndAir   the snow pack, then the background flakes
//   stepLift, stepFolk, stepTree, stepPlow, stepSleigh, stepYeti, stepPet
//                    one visitor each, in this order; the plow's stage also moves the snow folk out of its
//                    way
//   stepPointerCap   the pointer's snow cap and its crumbs
//   endVisits        automatic visitors that have gone
//
// and then the user's command or, without one, the director. The order is behaviour: every draw of every
// Seeded and every callback happens within it, and a given sequence of frames gives the same draw list,
// bit for bit (tests/scene/SceneDeterminismTest.cpp pins it). New behaviour goes into the stage of its
// visitor or concern. draw() then appends the whole scene to a canvas, back to front.
//
// Public for tests. The parts and the state flags are public so that tests can set up a scene and read it
// directly; the host also reads what some visitors show (gifts, the cover, frost). Everything else a host
// needs goes through step, draw, the commands, the pointer's hit tests, the idle takeover and the queries.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "render/Cast.h"
#include "visitors/folk/Hearth.h"
#include "visitors/folk/IceSheet.h"
#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/holiday/ChristmasTree.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/holiday/Yeti.h"
#include "visitors/pet/Cover.h"
#include "visitors/pet/Pet.h"
#include "visitors/pet/Plow.h"
#include "world/HolidayProgram.h"
#include "world/Modes.h"
#include "world/SceneFrame.h"

namespace kestrove {

class Atmosphere;
class Canvas;
class Fireworks;
class HolidayDirector;
class SnowPack;

class WinterScene {
public:
    // A snow crumb falling from the pointer's snow cap.
    struct CapCrumb {
        CGPoint at;
        CGVector v;
        CGFloat life = 0;
    };

    static constexpr size_t capCrumbCapacity = 24;
    // The longest time step a frame may take, seconds.
    static constexpr CGFloat maxStep = 0.25;

    // The scene draws from `cast`, which must outlive it.
    WinterScene(CGSize size, Cast& cast);
    // With an empty Cast of its own: no sheet is ever loaded (for tests that draw no characters).
    explicit WinterScene(CGSize size);
    ~WinterScene();
    WinterScene(const WinterScene&) = delete;
    WinterScene& operator=(const WinterScene&) = delete;

    // Mixes `salt` (a display's identity) into the starting state of every part's generator, so worlds of
    // different displays differ while each stays the same from run to run. Salt 0 changes nothing. Call
    // before the first step.
    void mixSeeds(uint64_t salt);

    // Advances the world by one frame; `action` is a user command routed to this display.
    void step(const SceneFrame& frame, std::optional<WinterAction> action);
    // Appends the whole scene to the canvas.
    void draw(Canvas& canvas);

    // Commands.
    void perform(WinterAction action);
    void clearAll(bool meltGlass);
    bool startPlow(bool automatic);
    void retireVisitors();

    // Pointer and hit tests.
    bool press(CGPoint at, bool option, bool doubleClicked);
    void letGo();
    std::optional<CGRect> touchArea(CGPoint at) const;
    int touchDepth(CGPoint at, int background, bool gift) const;
    bool isLively() const;
    bool plowIsWelcome(const SceneFrame& frame) const;
    Pet::World surroundings() const;

    // Idle takeover.
    void beginIdleTakeover(TakeoverKind kind, bool fastPreview, bool startResting);
    void wakeIdleTakeover();
    void cancelCover();
    bool isIdleTakeoverResting() const;
    bool isIdleTakeoverHolding() const;

    // What the host asks of the world.
    // Something is held by the pointer: a snowball or snowman, the pet or the tree.
    bool gripped() const;
    // A snow cover or a frost sheet is up (of any kind).
    bool hasTakeover() const;
    // A snow cover or a frost sheet of the idle takeover is up (not one the user asked for or a story's).
    bool hasIdleElement() const;

private:
    std::unique_ptr<Cast> ownCast_; // only for a scene made without a Cast

public:
    // The sheets: the step records its wants here; the visitors and the window-top pass read clips.
    Cast& cast;
    // The parts, made in this order and fixed for the world's life.
    const std::unique_ptr<SnowPack> snow;
    const std::unique_ptr<Atmosphere> air;
    const std::unique_ptr<Plow> plow;
    const std::unique_ptr<Snowfolk> folk;
    const std::unique_ptr<Pet> pet;
    const std::unique_ptr<Yeti> yeti;
    const std::unique_ptr<Hearth> hearth;
    const std::unique_ptr<Sleigh> sleigh;
    const std::unique_ptr<AlpineLift> lift;
    const std::unique_ptr<ChristmasTree> tree;
    const std::unique_ptr<HolidayDirector> director;
    const std::unique_ptr<Fireworks> fireworks;

    CGFloat beat = 0;    // music level 0...1, set by the host every frame
    bool lights = false; // window lights are wanted (worked out each step)
    bool settle = true;  // snow settles on windows
    std::function<void(std::string_view)> onSound;
    bool voicingYetiStomp = false; // true only while the "pop" of a Yeti punch is requested
    SceneFrame frame;              // the last frame stepped
    CGFloat lastGesture = -120;    // scene time of the last clear, takeover start or wake
    std::optional<HolidayProgram> program;
    bool focused = false;    // the user is working
    bool autoFlight = false; // the sleigh now flying was sent by the director
    bool autoPass = false;   // the plow now running was sent by the director
    bool autoLift = false;   // the cable car now passing was sent by the director
    bool autoYeti = false;   // the Yeti now visiting was sent by the director
    bool yetiWasHere = false;
    bool yetiFled = false;
    bool idleTakeoverHolding = false;
    bool coverIsPreview = false;
    CGFloat stillFor = 0; // seconds the pointer has rested in place
    CGPoint restingAt;
    std::vector<CapCrumb> capCrumbs;
    CGFloat blizzard = 0; // 0...1, the storm before the idle takeover

private:
    WinterScene(CGSize size, std::unique_ptr<Cast> own, Cast* given);

    // The programme's switches for one step, with the defaults of a world that has no programme.
    struct StepInputs {
        AtmosphereMode mode = AtmosphereMode::manual;
        CGFloat night = 0.7;
        std::optional<int> petSkin;
        std::optional<int> yetiSkin = 0;
        std::optional<int> snowmanSkin = 0;
        std::optional<int> plowSkin = 0;
        bool santaEnabled = true;
        bool cableCarEnabled = true;
        bool primary = true;
        bool watching = false;
        bool frostEnabled = true;
        CGFloat workFocus = 0; // 0...1, and 0 unless the programme calms the scene while the user works
    };

    // Scratch frames for the atmosphere and the snow folk, reused every step.
    SceneFrame airFrame;
    SceneFrame folkScratch;

    // The stages of a step, in their order (see the top of this file).
    void beginFrame(const SceneFrame& incoming);
    StepInputs applyProgram();
    void switchVisitors(const StepInputs& in);
    void requestSheets(const StepInputs& in);
    void switchPet(const StepInputs& in);
    void switchLights(const StepInputs& in);
    bool restingCover(std::optional<WinterAction> action);
    void styleAndWeather(const StepInputs& in);
    void stepFireworks();
    void wakeCover();
    void stepHearth();
    void stepSnowAndAir(const StepInputs& in);
    void stepLift(const StepInputs& in);
    void stepFolk(const StepInputs& in);
    void stepTree(const StepInputs& in);
    void stepPlow(const StepInputs& in);
    void stepSleigh();
    void stepYeti();
    void stepPet();
    void stepPointerCap();
    void endVisits();

    void installCallbacks();
    void sound(std::string_view key);
    void shake(CGPoint point, CGFloat radius);
    // The finished snowman, not carried, with the largest non-zero completion stamp.
    const Snowfolk::Resident* newestSnowman() const;
    // The snow folk's frame: the last frame at 0.6 of its scale.
    const SceneFrame& folkFrame();
    bool lowPowerNow() const;
    void triggerYeti();
    void triggerSanta();
    void triggerSnowman();
    void triggerCableCar();
};

} // namespace kestrove
