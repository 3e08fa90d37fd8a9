// The music meter over a hand-moved clock and a fake tap, and the tap's measuring of what it hears.
#include "sound/BeatMeter.h"
#include "core/Log.h"
#include "platform/null/ManualClock.h"
#include "platform/null/ManualScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A tap whose connection is scripted: at once, blocking until released or cancelled, or throwing.
class FakeTap final : public BeatTap {
public:
    std::optional<std::int32_t> failWith; // thrown by connect()
    bool block = false;                   // connect() waits for `release()` or cancellation
    // Such a tap fails after the meter has let it go, which shows that a late failure of a
    // replaced tap goes unreported.
    bool stubborn = false;                // … for `release()` only, and fails even when cancelled

    void connect() override {
        note("connect");
        // The lock ends with this block, because note() below takes the same mutex again. Nothing
        // but release() signals wake_, so cancelled() is polled every 1 ms.
        if (block) {
            std::unique_lock hold(mutex_);
            while (!released_ && (stubborn || !cancelled())) wake_.wait_for(hold, 1ms);
        }
        // Noted before the outcome is known: a connection that then fails, or was cancelled, also
        // leaves "connected" in the events.
        note("connected");
        // Thrown ahead of check(), so that cancellation can't take the place of this failure.
        if (failWith && stubborn) throw Failure(*failWith);
        check();
        if (failWith) throw Failure(*failWith);
    }
    // Every call is recorded, a repeated one too, so that the tests can count them.
    void disconnect() override {
        cancel();
        note("disconnect");
    }
    void release() {
        std::lock_guard hold(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    // A peak as given, not as measured.
    void give(float peak) {
        // The reading has the base class's lock_; mutex_ below guards just the script's state,
        // released_ and events_. give() overwrites the peak, where absorb() is expected to keep
        // the largest one.
        std::lock_guard hold(lock_);
        reading_.peak = peak;
    }
    std::mutex& readingLock() { return lock_; }
    std::vector<std::string> events() {
        std::lock_guard hold(mutex_);
        return events_;
    }

private:
    void note(const char* what) {
        std::lock_guard hold(mutex_);
        events_.emplace_back(what);
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<std::string> events_;
};

// A meter wired to hand-driven services. The lambdas hold `this`, so a Rig must stay where it was
// built.
struct Rig {
    // No `usage`: the build's.
    explicit Rig(std::optional<std::string> usage = std::nullopt) {
        BeatMeter::Services s;
        s.scheduler = &scheduler;
        s.uptime = [this] { return clock.uptime(); };
        s.makeTap = [this] {
            taps.push_back(std::make_shared<FakeTap>());
            // The script runs before the meter gets the tap, so its flags are set by the time
            // connect() reads them.
            if (script) script(*taps.back());
            return taps.back();
        };
        s.usage = std::move(usage);
        meter = std::make_unique<BeatMeter>(std::move(s));
        meter->onFailure = [this](const std::string& reason) {
            failures.push_back(reason);
            // One report from another thread makes this false for good.
            failedOnMain = failedOnMain && std::this_thread::get_id() == main;
        };
    }
    // The newest tap. There must be one: call it only after a start() that made a tap.
    FakeTap& tap() { return *taps.back(); }
    // The level after `seconds` more.
    double readAfter(double seconds) {
        clock.advance(seconds);
        return meter->level();
    }

    // The thread that builds the Rig counts as the main thread.
    std::thread::id main = std::this_thread::get_id();
    ManualClock clock{Date{}, 100};
    ManualScheduler scheduler;
    std::function<void(FakeTap&)> script;
    // Shared ownership keeps each tap readable after the meter has dropped it.
    std::vector<std::shared_ptr<FakeTap>> taps;
    std::vector<std::string> failures;
    bool failedOnMain = true;
    // Declared last and so destroyed first, while the clock, scheduler and lists that its
    // callbacks use still exist.
    std::unique_ptr<BeatMeter> meter;
};

// Also the step that the very first read is expected to assume, see the 1 / 60 in the baseline
// check below.
constexpr double frame = 1.0 / 60;

TEST(BeatMeterTest, LevelFollowsThePeaks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float before; // given every frame first, for `beforeSeconds`
        double beforeSeconds;
        float peak; // then given every frame, for `seconds`
        double seconds;
        double brightness; // the level at the end
        double tolerance;
    };
    // The steady values are √(4.5 · (peak − 0.0015)) · 0.23, with the root capped at 1: 0.03536
    // gives 0.390 · 0.23 = 0.0898, while 0.3536 gives 1.26, hence 0.23 flat.
    const Case cases[] = {
        {"below the quiet floor", 0, 0, 0.0015f, 5, 0, 0},
        {"steady music", 0, 0, 0.03536f, 5, 0.0898, 1e-4},
        {"loud music", 0, 0, 0.3536f, 5, 0.23, 1e-9},
        {"a beat after silence leaps to full", 0, 1, 0.2f, frame, 1, 0},
        {"a beat right after the start leaps to full", 0, 0, 0.2f, frame, 1, 0},
        {"not a number counts as silence", 0, 0, nan, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.meter->start();
        double level = 0;
        // The 1e-9 absorbs the rounding of the summed frames. Without it, a sum that falls just
        // short of the end would add a read, and the cases lasting one frame must make exactly
        // one.
        for (double t = 0; t < c.beforeSeconds - 1e-9; t += frame) {
            r.tap().give(c.before);
            level = r.readAfter(frame);
        }
        for (double t = 0; t < c.seconds - 1e-9; t += frame) {
            r.tap().give(c.peak);
            level = r.readAfter(frame);
        }
        EXPECT_NEAR(level, c.brightness, c.tolerance);
        // A not-a-number that got into a running average would never leave it again.
        EXPECT_TRUE(std::isfinite(r.meter->baseline()));
        // Five seconds are about 16 time constants of 0.31 s, which leaves roughly 1e-7 of the
        // starting distance, well within 1e-6.
        if (!std::isnan(c.peak) && c.seconds >= 5) {
            EXPECT_NEAR(r.meter->baseline(), std::max(c.peak - 0.0015, 0.0), 1e-6); // it settled
        }
    }
}

TEST(BeatMeterTest, PeaksAreTakenAtMostEvery3ms) {
    Rig r;
    EXPECT_EQ(r.meter->level(), 0); // no tap
    r.meter->start();
    // 0.1985 over the starting baseline of 0.02 gives far more than full punch, so the sum is
    // capped at exactly 1.
    r.tap().give(0.2f);
    EXPECT_EQ(r.meter->level(), 1);
    r.tap().give(0.01f);
    // After 2 ms the 0.01 peak is left in the tap. When it is taken 8 ms later it is worth only
    // about 0.045 by itself, so what shows is the decay from 1 over 2 + 8 ms, 0.929.
    EXPECT_EQ(r.readAfter(0.002), 1); // the same value, and the peak stays
    // The next read takes it, over the step since the read that counted.
    EXPECT_NEAR(r.readAfter(0.008), std::exp(-0.010 / 0.135), 1e-12);
    // The read that counted also emptied the tap.
    EXPECT_FALSE(r.tap().takePeak());
}

TEST(BeatMeterTest, TheFirstReadIsOneFrameAndThePunchComesFromTheOldBaseline) {
    Rig r;
    r.meter->start();
    r.tap().give(0.03f);
    // The `f` matters: 0.03f lies about 7e-10 below 0.03, and the punch magnifies that some 40
    // times, beyond the 1e-9 allowed.
    const double level = 0.03f - 0.0015;
    const double punch = (level - 1.08 * 0.02) / (0.013 + 0.02) * 1.65; // 0.345
    // The clock has not moved since start(). The sum is 0.345 · 0.83 + 0.358 · 0.23 ≈ 0.369. With
    // the updated baseline, 0.02044, the punch would be about 0.317 instead, so the order of the
    // two steps shows.
    EXPECT_NEAR(r.meter->level(), punch * 0.83 + std::sqrt(4.5 * level) * 0.23, 1e-9);
    EXPECT_NEAR(r.meter->baseline(), 0.02 + (1 - std::exp(-1 / (60 * 0.31))) * (level - 0.02), 1e-12);
}

TEST(BeatMeterTest, WithoutPeaksTheLoudnessIsHeld45msThenTheLightDecaysToZero) {
    Rig r;
    r.meter->start();
    double level = 0;
    // Five seconds let the baseline reach the level itself. The level is then below 1.08 times the
    // baseline, the punch is gone and the loudness term alone remains.
    for (int i = 0; i < 300; ++i) {
        r.tap().give(0.05f);
        level = r.readAfter(frame);
    }
    const double steady = std::sqrt(4.5 * (0.05 - 0.0015)) * 0.23;
    ASSERT_NEAR(level, steady, 1e-6);

    // The loop's last read took the last peak, and none is given from here on.
    EXPECT_NEAR(r.readAfter(0.04), steady, 1e-4); // held
    double held = r.meter->level();
    double t = 0.04;
    std::vector<double> seen;
    while (t < 1) {
        // The read at 0.05 s is the first past the hold, and it decays over its whole 10 ms step,
        // not over the 5 ms beyond 45 ms.
        const double before = held;
        held = r.readAfter(0.01);
        // Time moves in whole steps, so the end is overshot by up to 10 ms: 64 steps give 0.68 s
        // against the exact 0.671 s, hence the tolerance of 0.011.
        t += 0.01;
        const double decayed = before * std::exp(-0.01 / 0.135);
        if (decayed >= 0.001) {
            EXPECT_NEAR(held, decayed, 1e-12) << "at " << t;
        } else {
            EXPECT_EQ(held, 0) << "at " << t; // snapped
            break;
        }
    }
    // From 0.107 down to 0.001 takes 0.135 · ln(107) ≈ 0.63 s.
    EXPECT_NEAR(t, 0.04 + 0.135 * std::log(steady / 0.001), 0.011);
    EXPECT_EQ(r.readAfter(0.5), 0);
}

TEST(BeatMeterTest, OneTapAtATimeAndStartMovesToTheMainThread) {
    Rig r;
    r.meter->stop(); // nothing to stop
    // Joined first, so the empty list below proves that start() made no tap on the calling thread,
    // rather than that it had not got to it yet.
    std::thread([&] { r.meter->start(); }).join();
    EXPECT_TRUE(r.taps.empty());
    EXPECT_EQ(r.scheduler.turn(), 1);
    ASSERT_EQ(r.taps.size(), 1u);
    r.meter->start();
    r.meter->start();
    EXPECT_EQ(r.taps.size(), 1u);
    EXPECT_EQ(r.meter->current(), r.taps[0]);
    // The events are compared only after drain(), since connecting goes on apart from start().
    r.meter->drain();
    EXPECT_EQ(r.tap().events(), (std::vector<std::string>{"connect", "connected"}));

    r.meter->stop();
    // The meter lets go of the tap and cancels it within stop(); the disconnect is looked for only
    // after drain().
    EXPECT_FALSE(r.meter->current());
    EXPECT_TRUE(r.tap().cancelled());
    r.meter->drain();
    EXPECT_EQ(r.tap().events(), (std::vector<std::string>{"connect", "connected", "disconnect"}));
    EXPECT_EQ(r.meter->level(), 0);
}

TEST(BeatMeterTest, AFailureIsReportedOnceOnTheMainThreadAndClearsTheTap) {
    Rig r;
    std::vector<std::string> log;
    setLogSink([&log](std::string_view line) { log.emplace_back(line); });
    r.script = [](FakeTap& t) { t.failWith = 6; };
    r.meter->start();
    r.meter->drain();
    // A connection that failed is disconnected all the same.
    EXPECT_EQ(r.tap().events(), (std::vector<std::string>{"connect", "connected", "disconnect"}));
    EXPECT_TRUE(r.failures.empty()); // not before the main loop turns
    EXPECT_EQ(r.scheduler.turnWhenPosted(), 1);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(r.failedOnMain);
    // Plain words for the user; the sound server's code goes to the log.
    EXPECT_EQ(r.failures[0], "Music sync couldn’t start. Check your audio output and that your sound server "
                             "(PulseAudio or PipeWire) is running. Then turn sync on again.");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Music sync couldn’t start: PulseAudio status 6.");
    EXPECT_FALSE(r.meter->current());
    // Nothing further was posted, so the failure can't be told twice.
    EXPECT_EQ(r.scheduler.turn(), 0);
    EXPECT_EQ(r.failures.size(), 1u);

    // A signed status, and the meter can start again.
    r.script = [](FakeTap& t) { t.failWith = -3; };
    r.meter->start();
    EXPECT_EQ(r.taps.size(), 2u);
    r.meter->drain();
    r.scheduler.turnWhenPosted();
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[1], r.failures[0]);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Music sync couldn’t start: PulseAudio status -3.");
    setLogSink(nullptr);
}

TEST(BeatMeterTest, StopDuringASlowConnectionReportsNothingAndDisconnectsAfterIt) {
    Rig r;
    r.script = [](FakeTap& t) {
        t.block = true;
        t.failWith = 6;
    };
    r.meter->start();
    // Gives the connection time to get into its blocked wait.
    std::this_thread::sleep_for(20ms);
    auto began = Steady::now();
    r.meter->stop();
    EXPECT_LT(Steady::now() - began, 5ms); // returns at once
    r.meter->drain();                      // the connection ends at its next check
    // Both disconnects come after "connected": the tap is not disconnected while connect() is
    // still running.
    EXPECT_EQ(r.taps[0]->events(),
              (std::vector<std::string>{"connect", "connected", "disconnect", "disconnect"}));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(r.scheduler.turn(), 0);

    // A failure of a replaced tap is never reported either.
    r.script = [](FakeTap& t) {
        t.block = true;
        t.stubborn = true;
        t.failWith = 6;
    };
    r.meter->start(); // tap 1, blocked
    r.script = nullptr;
    // The reference outlives the growth of `taps`, since the vector holds pointers and the tap
    // itself stays put.
    FakeTap& replaced = *r.taps[1];
    r.meter->stop();
    r.meter->start(); // tap 2
    // Released only now, so that the old tap throws while tap 2 is the current one. The turn below
    // would deliver a report if one had been posted.
    replaced.release();
    r.meter->drain();
    r.scheduler.turn();
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.meter->current(), r.taps[2]);
}

TEST(BeatMeterTest, ABlankPrivacyDescriptionRefusesAtOnce) {
    for (const char* usage : {"", " \t\n\r "}) {
        Rig r(usage);
        r.meter->start();
        // No turn of the scheduler comes before this: the refusal is reported from within start(),
        // before a tap is made.
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0], BeatMeter::missingUsage);
        EXPECT_TRUE(r.taps.empty());
        EXPECT_FALSE(r.meter->current());
    }
    EXPECT_EQ(std::string(BeatMeter::missingUsage),
              "This build is missing its system audio privacy description. Reinstall Kestrove to use music "
              "sync.");
}

TEST(BeatMeterTest, TheMeterEndsAConnectionUnderWayBeforeItGoes) {
    Rig r;
    r.script = [](FakeTap& t) { t.block = true; };
    r.meter->start();
    std::shared_ptr<FakeTap> tap = r.taps[0];
    std::this_thread::sleep_for(10ms);
    // No drain() follows, so the complete events below show that destroying the meter cancels the
    // connection and waits for its end.
    r.meter.reset();
    EXPECT_EQ(tap->events(), (std::vector<std::string>{"connect", "connected", "disconnect", "disconnect"}));
    EXPECT_EQ(r.scheduler.turn(), 0);
}

// The tap's measuring.

std::vector<float> stereo(std::size_t frames, float left, float right) {
    // Interleaved, left before right, so frame i lies at 2i and 2i + 1.
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
    return out;
}

TEST(BeatTapTest, OneBufferIs512FramesOfTheMonoMixWhateverTheChunks) {
    FakeTap tap;
    BeatTap::Buffer buffer;
    auto loud = stereo(100, 0.5f, 0.5f);
    auto silent = stereo(412, 0, 0);
    tap.absorb(buffer, loud.data(), 100);
    EXPECT_FALSE(tap.takePeak());
    tap.absorb(buffer, silent.data(), 412);
    auto peak = tap.takePeak();
    ASSERT_TRUE(peak);
    // The 412 silent frames count in the mean: √(25 / 512) ≈ 0.221, not 0.5.
    EXPECT_NEAR(*peak, std::sqrt(100 * 0.25 / 512), 1e-6);

    // One chunk across buffers: each full buffer counts, the largest since the read is kept.
    auto a = stereo(512, 0.1f, 0.1f);
    auto b = stereo(700, 0.3f, 0.1f); // mono 0.2
    tap.absorb(buffer, a.data(), 512);
    // 512 of the 700 frames fill a buffer at 0.2, which beats the 0.1 before it, and 188 stay
    // behind in `buffer`.
    tap.absorb(buffer, b.data(), 700);
    EXPECT_NEAR(*tap.takePeak(), 0.2f, 1e-6);
    EXPECT_FALSE(tap.takePeak());
    tap.absorb(buffer, b.data(), 324); // 188 left + 324 make the next buffer
    EXPECT_NEAR(*tap.takePeak(), 0.2f, 1e-6);
}

TEST(BeatTapTest, WhatIsNotMeasured) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto quiet = stereo(512, 0.1f, 0.1f);

    // A hole starts the buffer again.
    {
        FakeTap tap;
        BeatTap::Buffer buffer;
        auto loud = stereo(300, 0.9f, 0.9f);
        tap.absorb(buffer, loud.data(), 300);
        // Null data stands for the hole. Had the 300 loud frames survived it, the next 300 would
        // complete a buffer and give a peak.
        tap.absorb(buffer, nullptr, 2048);
        tap.absorb(buffer, quiet.data(), 300);
        EXPECT_FALSE(tap.takePeak());
        tap.absorb(buffer, quiet.data(), 212);
        EXPECT_NEAR(*tap.takePeak(), 0.1f, 1e-6);
    }
    // Too loud is 1; not finite is dropped; opposite channels cancel.
    struct Case {
        const char* name;
        float left, right;
        bool everyFrame; // else frame 50 only, the others silent
        std::optional<float> peak;
    };
    const Case cases[] = {
        {"root mean square 1.7", 1.7f, 1.7f, true, 1.f},
        {"not a number", nan, 0, false, std::nullopt},
        {"infinite", inf, 0, false, std::nullopt},
        {"opposite infinities", -inf, inf, false, std::nullopt},
        {"left against right", 0.4f, -0.4f, true, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTap tap;
        BeatTap::Buffer buffer;
        auto frames = c.everyFrame ? stereo(512, c.left, c.right) : stereo(512, 0, 0);
        // Elements 100 and 101 are the left and right of frame 50.
        frames[100] = c.left;
        frames[101] = c.right;
        tap.absorb(buffer, frames.data(), 512);
        EXPECT_EQ(tap.takePeak(), c.peak);
        // One bad sample must not linger in the running sum, or every later buffer would be lost
        // too.
        tap.absorb(buffer, quiet.data(), 512); // the next buffer counts
        EXPECT_NEAR(*tap.takePeak(), 0.1f, 1e-6);
    }
}

TEST(BeatTapTest, ABusyLockDropsTheBufferAndCancellingEndsIt) {
    FakeTap tap;
    BeatTap::Buffer buffer;
    auto loud = stereo(512, 0.5f, 0.5f);
    auto quiet = stereo(512, 0.1f, 0.1f);
    {
        std::lock_guard hold(tap.readingLock());
        // On a thread of its own, because a thread must not try a std::mutex it already holds. If
        // absorb() waited for the lock, the join would never return.
        std::thread([&] { tap.absorb(buffer, loud.data(), 512); }).join(); // never waits
    }
    EXPECT_FALSE(tap.takePeak());
    tap.absorb(buffer, quiet.data(), 512);
    // The dropped buffer leaves no trace: neither its 0.5 nor its frames carry over into this one.
    EXPECT_NEAR(*tap.takePeak(), 0.1f, 1e-6);

    tap.absorb(buffer, loud.data(), 512);
    tap.cancel();
    // Cancelling withdraws a peak that was already waiting, and the full buffer absorbed
    // afterwards adds none.
    EXPECT_FALSE(tap.takePeak());
    tap.absorb(buffer, loud.data(), 512);
    EXPECT_FALSE(tap.takePeak());
}

} // namespace
} // namespace kestrove
