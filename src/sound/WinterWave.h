#pragma once
// The sounds of the scene, made in memory: every cue is a sum of layers mixed into a stereo buffer of
// doubles at 22,050 Hz and encoded as a 16-bit PCM WAV file. Deterministic: a key always gives the same
// bytes. Any number of renders may run at once on any threads (each has its own buffer and noise).
//
// Cancellation is polled at the start of `render`, at the start of every layer, before every 2048th frame
// of a layer, after the recipe and before every 2048th frame of the encoding; a cancelled render gives
// nothing, never a truncated file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace kestrove {

class WinterWave {
public:
    static constexpr int rate = 22050;
    static constexpr std::array<std::string_view, 12> cues{"sleigh", "gift",   "pop",  "build",
                                                           "plow",   "freeze", "lift", "roar",
                                                           "swat",   "whoosh", "tick", "crackle"};
    static bool isCue(std::string_view key) { return std::find(cues.begin(), cues.end(), key) != cues.end(); }

    // The WAV file of a cue; none for a key without a recipe or when `stop` is requested first.
    static std::optional<std::vector<std::uint8_t>> render(std::string_view key, std::stop_token stop = {});

    // A 64-bit linear congruential generator; each value in [-1, 1) from the upper 32 bits.
    struct Noise {
        std::uint64_t state = 0;
        double next() {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(state >> 32) * 0x1p-32 * 2 - 1;
        }
    };

    struct Frame {
        double left = 0;
        double right = 0;
    };

    WinterWave() = default;
    explicit WinterWave(std::stop_token stop) : stop_(std::move(stop)) {}

    // The mix buffer: as long as the furthest layer end so far.
    std::vector<Frame> frames;

    bool cancelled() const { return stop_.stop_requested(); }

    // Adds `sample(t)` (t in seconds from the layer's start) over ⌊duration·rate⌋ frames from frame
    // ⌊start·rate⌋, panned with equal power and released linearly over its last 86 frames. The buffer is
    // padded to the layer's end first, even when the layer adds nothing. A start or duration that is
    // negative or not finite, or a pan outside −1…1, is a recipe fault: such a layer adds nothing.
    template <class Sample> void layer(double start, double duration, double pan, Sample&& sample);

    void bell(double start, double frequency, double decay, double gain, double pan);
    void brush(double start, double duration, double pan, double smoothing, double gain);
    void sweep(double start, double duration, double pan, double gain, std::uint64_t seed);
    // sin(2π(f·t − g·t²)) · gain · e^(−k·t) · min(r·t, 1): a tone from f Hz falling by 2g Hz a second.
    void glide(double start, double duration, double pan, double f, double g, double gain, double k,
               double r);
    // Runs the key's recipe; false for a key without one.
    bool compose(std::string_view key);

    // The 16-bit sample a buffer value becomes: below 1, max(x, −1)·32767 truncated; else (NaN too) 32767.
    static std::int16_t pcm(double x) {
        return x < 1 ? static_cast<std::int16_t>(std::max(x, -1.0) * 32767) : std::int16_t{32767};
    }
    // The WAV file of `frames`; none as soon as `cancelled()` answers true (asked before frames 0, 2048, …).
    template <class Cancelled>
    static std::optional<std::vector<std::uint8_t>> encode(const std::vector<Frame>& frames,
                                                           Cancelled&& cancelled);

private:
    static bool valid(double start, double duration, double pan) {
        return std::isfinite(start) && start >= 0 && std::isfinite(duration) && duration >= 0 &&
               std::abs(pan) <= 1;
    }
    void pad(std::size_t end) {
        if (frames.size() < end) frames.resize(end);
    }
    static constexpr std::size_t pollEvery = 2048;
    std::stop_token stop_;
};

template <class Sample> void WinterWave::layer(double start, double duration, double pan, Sample&& sample) {
    if (cancelled() || !valid(start, duration, pan)) return;
    const auto o = static_cast<std::size_t>(start * rate);
    const auto n = static_cast<std::size_t>(duration * rate);
    pad(o + n);
    if (n == 0) return;
    const double left = std::sqrt((1 - pan) / 2);
    const double right = std::sqrt((1 + pan) / 2);
    Frame* out = frames.data() + o;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % pollEvery == 0 && cancelled()) return;
        const double t = static_cast<double>(i) / rate;
        const double v = sample(t) * std::min(static_cast<double>(n - 1 - i) / 86, 1.0);
        out[i].left += v * left;
        out[i].right += v * right;
    }
}

template <class Cancelled>
std::optional<std::vector<std::uint8_t>> WinterWave::encode(const std::vector<Frame>& frames,
                                                            Cancelled&& cancelled) {
    const std::size_t n = frames.size();
    std::vector<std::uint8_t> out;
    out.reserve(44 + 4 * n);
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    };
    auto tag = [&out](const char(&s)[5]) { out.insert(out.end(), s, s + 4); };
    const auto data = static_cast<std::uint32_t>(4 * n);
    tag("RIFF");
    put(data + 36, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // integer PCM
    put(2, 2); // channels
    put(rate, 4);
    put(rate * 4, 4); // byte rate
    put(4, 2);        // block alignment
    put(16, 2);       // bits per sample
    tag("data");
    put(data, 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % pollEvery == 0 && cancelled()) return std::nullopt;
        put(static_cast<std::uint16_t>(pcm(frames[i].left)), 2);
        put(static_cast<std::uint16_t>(pcm(frames[i].right)), 2);
    }
    return out;
}

} // namespace kestrove
