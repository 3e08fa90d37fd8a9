/*
 * Synthesises a cue by adding layers into one stereo mix and encoding the sum as a WAV file.
 * render makes a fresh WinterWave, compose finds the key's recipe, and the recipe calls the
 * voices, which hand layer a function of time. Noise filters and running phases live in locals
 * that this function captures, so it must be called once per frame, in order. Layers simply add
 * up, so gains and overlaps set a cue's loudness, and pcm clips whatever goes beyond full scale.
 */
#include "sound/WinterWave.h"

#include <numbers>

// Every expression is evaluated as written, left to right, in double precision; the build compiles this
// file with -ffp-contract=off so that no multiply-add is fused and every compiler gives the same bytes.

namespace kestrove {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2 * pi;
} // namespace

std::optional<std::vector<std::uint8_t>> WinterWave::render(std::string_view key, std::stop_token stop) {
    if (stop.stop_requested()) return std::nullopt;
    WinterWave wave(stop);
    if (!wave.compose(key)) return std::nullopt;
    // A layer cut short by cancellation still lets compose return true, so the partial mix has to
    // be caught here.
    if (wave.cancelled()) return std::nullopt;
    return encode(wave.frames, [&stop] { return stop.stop_requested(); });
}

// Voices.

void WinterWave::bell(double start, double frequency, double decay, double gain, double pan) {
    // A struck tone: the partial at 1.0035 beats slowly against the fundamental, about twice a
    // second at 587.33 Hz. The middle partials carry the envelope e twice and so fade twice as
    // fast, and the highest is gone soon after the strike. The level rises over 1/295 s, about 3.4
    // ms, to avoid a click, and e has fallen to about 0.004 at the end.
    layer(start, decay, pan, [&](double t) {
        const double e = std::exp(-5.5 * t / decay);
        const double th = twoPi * frequency * t;
        return (std::sin(th) + 0.12 * std::sin(1.0035 * th) +
                e * (0.27 * std::sin(2.012 * th) + 0.15 * std::sin(2.756 * th)) +
                0.095 * std::exp(-45 * t) * std::sin(4.054 * th)) *
               e * std::min(295 * t, 1.0) * gain;
    });
}

void WinterWave::brush(double start, double duration, double pan, double smoothing, double gain) {
    if (!valid(start, duration, pan)) return; // the seed below needs a start of 0 or more
    // The seed follows from the start time, so brushes at different times usually get different
    // noise while each render repeats exactly: a start of 0.008 gives 799 + 7311 = 8110.
    Noise noise{static_cast<std::uint64_t>(start * 99991) + 7311};
    double a = 0, b = 0;
    layer(start, duration, pan, [&](double t) {
        const double n = noise.next();
        // Two chained low-pass filters: a smooths the noise, b trails a slowly, and their
        // difference keeps the band between them. A larger smoothing value lets more high
        // frequencies through.
        a = a + (n - a) * smoothing;
        b = b + (a - b) * 0.035;
        return std::sin(pi * t / duration) * (a - b) * gain;
    });
}

void WinterWave::sweep(double start, double duration, double pan, double gain, std::uint64_t seed) {
    Noise noise{seed};
    double a = 0, b = 0;
    layer(start, duration, pan, [&](double t) {
        const double u = t / duration;
        // The square root moves the peak to a quarter of the duration, where u is 0.25 and the
        // sine reaches 1, giving a quick swell and a longer fall.
        const double env = std::sin(pi * std::sqrt(u));
        const double n = noise.next();
        // The filter opens with the envelope and closes towards the end: its factor is 0.14 at the
        // start and about 0.54 at the peak.
        a = a + (n - a) * (0.14 + 0.53 * env * (1 - u));
        b = b + (a - b) * (0.05 + 0.17 * u);
        return (a - b) * gain * (env * env);
    });
}

void WinterWave::glide(double start, double duration, double pan, double f, double g, double gain, double k,
                       double r) {
    layer(start, duration, pan, [&](double t) {
        return std::sin(twoPi * (f * t - g * (t * t))) * gain * std::exp(-k * t) * std::min(r * t, 1.0);
    });
}

// Recipes.

namespace {

void sleigh(WinterWave& w) {
    static constexpr double starts[] = {0, 0.135, 0.354, 0.494, 0.69, 0.83};
    static constexpr double frequencies[] = {1174.66, 880, 1174.66, 987.77, 1318.51, 1174.66};
    for (int h = 0; h < 6; ++h) {
        const double s = starts[h];
        const double f = frequencies[h];
        // Pans the strokes from -0.58 on the left to 0.52 on the right; with the 0.07 added below,
        // the furthest is 0.59, inside the range layer accepts.
        const double p = h * 0.22 - 0.58;
        const double d = h % 2 == 0 ? 0.43 : 0.3;
        w.bell(s, f, d, 0.095, p);
        w.bell(s + 0.022, f * 1.502, 0.24, 0.043, p + 0.07);
        w.brush(s, 0.085, p, 0.67, 0.034);
    }
}

void gift(WinterWave& w) {
    w.bell(0, 587.33, 0.79, 0.19, -0.23);
    w.bell(0.095, 739.99, 0.75, 0.15, 0.21);
    w.bell(0.195, 880, 0.86, 0.16, -0.12);
    w.bell(0.333, 1318.51, 1.1, 0.105, 0.29);
    w.bell(0.36, 1174.66, 1.23, 0.086, -0.21);
}

void pop(WinterWave& w) {
    // Falls by 2 · 630 = 1260 Hz a second, so the tone sinks from 375 Hz to about 148 Hz over its
    // 0.18 s.
    w.glide(0, 0.18, 0, 375, 630, 0.25, 30, 320);
    w.brush(0.008, 0.1, 0.1, 0.24, 0.09);
}

void crackle(WinterWave& w) {
    static constexpr double starts[] = {0, 0.043, 0.15, 0.19, 0.32, 0.51};
    for (int i = 0; i < 6; ++i) {
        const double s = starts[i];
        const double p = i % 2 == 0 ? -0.3 : 0.24; // the first, third and fifth snaps lean left
        w.brush(s, 0.06, p, 0.36, 0.16);
        w.glide(s, 0.07, p, 940, 4500, 0.19, 98, 620);
    }
}

void tick(WinterWave& w) {
    w.glide(0, 0.12, 0.05, 620, 900, 0.16, 62, 400);
    w.brush(0.002, 0.06, -0.05, 0.3, 0.05);
}

void build(WinterWave& w) {
    w.brush(0, 0.195, -0.14, 0.14, 0.115);
    w.bell(0.02, 293.66, 0.29, 0.18, -0.24);
    w.bell(0.127, 440, 0.33, 0.18, 0.18);
    w.bell(0.227, 587.33, 0.78, 0.16, 0);
}

// Two harmonics of a pitch that sinks by 15 % a second, under a squared half-sine of 0.158 s.
void motor(WinterWave& w, double start, double frequency) {
    constexpr double length = 0.158;
    // The pan comes from the start time, so the two calls in plow land at -0.125 and 0.048; a
    // start above 1.2 would push it out of range and silence the layer.
    w.layer(start, length, start - 0.2, [&](double t) {
        const double th = twoPi * frequency * (t - 0.075 * (t * t));
        const double env = std::sin(pi * t / length);
        return (std::sin(th) + 0.18 * std::sin(2 * th)) * 0.128 * (env * env);
    });
}

void plow(WinterWave& w) {
    w.brush(0, 0.68, -0.38, 0.11, 0.14);
    w.brush(0.235, 0.68, 0.36, 0.22, 0.095);
    motor(w, 0.075, 293.66);
    motor(w, 0.248, 369.99);
}

void freeze(WinterWave& w) {
    static constexpr double frequencies[] = {1760, 1480, 1318.51, 1174.66, 880, 739.99};
    w.brush(0, 0.93, 0.13, 0.51, 0.067);
    // The quadratic term widens the gaps: the bells start at 0, 0.05, 0.118, 0.204, 0.308 and 0.43
    // s, while the pan moves from 0.55 to -0.55.
    for (int i = 0; i < 6; ++i)
        w.bell(i * 0.009 * i + i * 0.041, frequencies[i], 0.75, 0.083, 0.55 - 0.22 * i);
}

void lift(WinterWave& w) {
    w.brush(0, 0.47, -0.19, 0.21, 0.065);
    w.bell(0, 440, 0.64, 0.14, -0.26);
    w.bell(0.128, 659.26, 0.81, 0.13, 0);
    w.bell(0.219, 987.77, 1.03, 0.103, 0.28);
}

// A waveshaped low voice whose pitch drifts and wobbles; its phase advances before each frame uses it.
void growl(WinterWave& w) {
    constexpr double length = 0.416;
    double phi = 0;
    w.layer(0.018, length, 0.04, [&](double t) {
        const double wob = std::sin(twoPi * (23 * t - 9 * (t * t)));
        const double u = t / length;
        // Starts at 125 Hz, swells, and ends near 86 Hz, with the wobble adding up to 7 Hz either
        // way.
        const double pitch = 125 + 56 * std::sin(pi * std::pow(u, 0.74)) - 39 * u + 7 * wob;
        // Adds one frame's worth of phase at the current pitch, so the wave stays continuous while
        // the pitch moves; multiplying the pitch by t instead would bend it wrongly.
        phi += twoPi * pitch / WinterWave::rate;
        const double envelope = std::sin(pi * std::pow(u, 0.69)) * std::min(28 * t, 1.0) * 0.215;
        // tanh keeps the shaped sum within ±1 and adds overtones, so the factors after it alone
        // set the level.
        return std::tanh(1.48 *
                         (std::sin(phi) + 0.32 * std::sin(2 * phi + 0.36) + 0.16 * std::sin(3 * phi))) *
               (0.84 + 0.16 * wob) * envelope;
    });
}

void roar(WinterWave& w) {
    w.glide(0, 0.15, -0.12, 118, 229, 0.15, 24, 190);
    w.brush(0, 0.16, -0.27, 0.125, 0.14);
    growl(w);
    w.brush(0.045, 0.405, 0.32, 0.22, 0.105);
}

// A rising tone with a wobble that dies away.
void zap(WinterWave& w) {
    w.layer(0.027, 0.23, 0.06, [](double t) {
        // Without the wobble the pitch is 234 + 1610t Hz, rising to about 604 Hz at the end of the
        // layer.
        const double phi = twoPi * (234 * t + 805 * (t * t)) + 1.05 * std::sin(74 * t) * std::exp(-10 * t);
        return (std::sin(phi) + 0.15 * std::sin(2 * phi)) * 0.157 * std::min(220 * t, 1.0) *
               std::exp(-13 * t);
    });
}

void swat(WinterWave& w) {
    // The two sweeps overlap, and their different seeds keep the noise on the left and right from
    // being the same.
    w.sweep(0, 0.105, -0.48, 0.19, 61121);
    w.sweep(0.027, 0.116, 0.44, 0.13, 61122);
    zap(w);
    w.bell(0.115, 987.77, 0.21, 0.095, -0.28);
    w.bell(0.185, 1479.98, 0.195, 0.082, 0.31);
}

void whoosh(WinterWave& w) {
    w.sweep(0, 0.156, -0.36, 0.166, 61889);
    w.sweep(0.021, 0.159, 0.45, 0.135, 61890);
    w.glide(0, 0.106, -0.05, 550, 1740, 0.076, 31, 250);
}

} // namespace

bool WinterWave::compose(std::string_view key) {
    // The names match the header's cues, which isCue consults instead of this table, so a new
    // recipe needs an entry in both.
    static constexpr std::pair<std::string_view, void (*)(WinterWave&)> recipes[] = {
        {"sleigh", sleigh}, {"gift", gift},     {"pop", pop},   {"build", build},
        {"plow", plow},     {"freeze", freeze}, {"lift", lift}, {"roar", roar},
        {"swat", swat},     {"whoosh", whoosh}, {"tick", tick}, {"crackle", crackle}};
    for (const auto& [name, recipe] : recipes) {
        if (name == key) {
            recipe(*this);
            return true;
        }
    }
    return false;
}

} // namespace kestrove
