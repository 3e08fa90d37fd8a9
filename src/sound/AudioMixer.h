#pragma once
// The one mix every sound plays through: 16 voices of 16-bit stereo sample data at 22,050 Hz summed into
// float stereo frames (a sample is int16/32768 × the voice's gain; the sum is clamped to ±1).
//
// Two sides. The control side (voices claimed, played, stopped, faded, released) is one thread, the main
// thread; it never waits for the other side. The mixing side (`render`) is whichever output thread pulls
// the mix, one at a time: it never allocates, frees, waits or logs. Commands reach it through a fixed
// lock-free queue and are applied at the start of each render; a voice's end comes back as the
// generation of the play that ended, so a late end never clears a newer play. Sample data belongs to the
// control side and is freed only once no render can still be reading it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrove {

class AudioMixer {
public:
    static constexpr int rate = 22050;
    static constexpr int voiceCount = 16;
    using Voice = int; // 0 … voiceCount − 1

    AudioMixer() = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Control side.

    // Takes a free voice for `samples` (interleaved left, right); none when every voice is taken.
    std::optional<Voice> claim(std::vector<std::int16_t> samples);
    // Gives the voice back: stops it; its data is freed once no render can be reading it.
    void release(Voice voice);
    // Starts the voice at `frame` with `gain`; answers the play's generation, 0 when the command queue
    // is full (nothing plays).
    std::uint32_t play(Voice voice, std::size_t frame, float gain);
    void stop(Voice voice);
    // Moves the voice's gain to `gain`: at once, or linearly over `frames` frames from where it is.
    void setGain(Voice voice, float gain, std::size_t frames);
    // Whether the play of `generation` has reached its end in the mix.
    bool ended(Voice voice, std::uint32_t generation) const;
    std::size_t frameCount(Voice voice) const;

    // Either side: no voice sounds and no command waits.
    bool idle() const;

    // Mixing side. Writes `frames` stereo frames to `out`; false, with silence written, when another
    // thread is mixing at this moment.
    bool render(float* out, std::size_t frames) noexcept;

private:
    enum class Op : std::uint8_t { play, stop, gain };
    struct Command {
        Op op = Op::stop;
        std::uint8_t voice = 0;
        std::uint32_t generation = 0;
        const std::int16_t* data = nullptr;
        std::uint32_t frames = 0; // play: the data's length; gain: the ramp's
        std::uint32_t start = 0;
        float gain = 0;
    };
    // What the mixing side knows of a voice.
    struct Live {
        bool active = false;
        std::uint32_t generation = 0;
        const std::int16_t* data = nullptr;
        std::uint32_t frames = 0;
        std::uint32_t position = 0;
        float gain = 0;
        float rampFrom = 0, rampTo = 0;
        std::uint32_t rampLength = 0, rampPosition = 0;
    };
    // What the control side knows of a voice.
    struct Slot {
        enum class State : std::uint8_t { free, claimed, retired } state = State::free;
        std::vector<std::int16_t> samples;
        std::uint32_t generation = 0;
        std::uint64_t retiredAt = 0; // `renders_` when it was retired
    };

    bool push(const Command& c);
    void apply(const Command& c) noexcept;
    void collect();

    static constexpr std::size_t queueSize = 256;
    std::array<Command, queueSize> queue_{};
    std::atomic<std::size_t> head_{0}; // next command to apply (mixing side)
    std::atomic<std::size_t> tail_{0}; // next free place (control side)

    // Odd while a render runs; every render adds 2.
    std::atomic<std::uint64_t> renders_{0};
    std::atomic_flag mixing_ = ATOMIC_FLAG_INIT;
    std::atomic<int> sounding_{0};
    std::array<std::atomic<std::uint32_t>, voiceCount> ended_{};
    std::array<Live, voiceCount> live_{};
    std::array<Slot, voiceCount> slots_{};
};

} // namespace kestrove
