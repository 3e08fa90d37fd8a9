/*
 * Mixes the claimed voices by passing small commands from the control thread to whichever thread
 * calls render(). play(), stop() and setGain() check the voice's entry in slots_ and push a
 * command; render() applies the waiting commands to live_ and only then mixes. A slot goes from
 * free to claimed to retired and back to free. That last step happens in collect(), which claim()
 * and release() call and which reads renders_ to tell when sample memory can go.
 */
#include "sound/AudioMixer.h"

#include <algorithm>
#include <limits>

namespace kestrove {

// Control side.

std::optional<AudioMixer::Voice> AudioMixer::claim(std::vector<std::int16_t> samples) {
    if (samples.size() % 2 != 0 || samples.size() / 2 > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // Retired slots turn free only in collect(), so it runs first; otherwise a voice could be
    // refused although nothing reads its data any more.
    collect();
    for (Voice v = 0; v < voiceCount; ++v) {
        Slot& slot = slots_[v];
        if (slot.state != Slot::State::free) continue;
        slot.samples = std::move(samples);
        slot.state = Slot::State::claimed;
        return v;
    }
    return std::nullopt;
}

void AudioMixer::release(Voice voice) {
    Slot& slot = slots_[voice];
    if (slot.state != Slot::State::claimed) return;
    slot.state = Slot::State::retired;
    slot.retiredAt = 0; // the stop is not queued yet
    collect();
}

std::uint32_t AudioMixer::play(Voice voice, std::size_t frame, float gain) {
    Slot& slot = slots_[voice];
    if (slot.state != Slot::State::claimed) return 0;
    Command c;
    c.op = Op::play;
    c.voice = static_cast<std::uint8_t>(voice);
    // The count carries on across claims, since collect() leaves it alone, so an end recorded for
    // an earlier owner stays below the next owner's first play. Raising it before use keeps 0 for
    // "not queued".
    c.generation = ++slot.generation;
    c.data = slot.samples.data();
    c.frames = static_cast<std::uint32_t>(slot.samples.size() / 2);
    // A start past the end becomes the end itself, so render() can subtract the position from the
    // length without wrapping below zero.
    c.start = static_cast<std::uint32_t>(std::min<std::size_t>(frame, c.frames));
    c.gain = gain;
    return push(c) ? c.generation : 0;
}

void AudioMixer::stop(Voice voice) {
    if (slots_[voice].state != Slot::State::claimed) return;
    Command c;
    c.op = Op::stop;
    c.voice = static_cast<std::uint8_t>(voice);
    push(c);
}

void AudioMixer::setGain(Voice voice, float gain, std::size_t frames) {
    if (slots_[voice].state != Slot::State::claimed) return;
    Command c;
    c.op = Op::gain;
    c.voice = static_cast<std::uint8_t>(voice);
    c.gain = gain;
    c.frames =
        static_cast<std::uint32_t>(std::min<std::size_t>(frames, std::numeric_limits<std::uint32_t>::max()));
    push(c);
}

bool AudioMixer::ended(Voice voice, std::uint32_t generation) const {
    // Holds the last play that ran out: with 3 stored, plays 2 and 3 count as ended and 4 does
    // not. A stopped play stores nothing here.
    return ended_[voice].load(std::memory_order_acquire) >= generation;
}

std::size_t AudioMixer::frameCount(Voice voice) const {
    return slots_[voice].samples.size() / 2;
}

bool AudioMixer::idle() const {
    return sounding_.load(std::memory_order_acquire) == 0 &&
           head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

bool AudioMixer::push(const Command& c) {
    std::size_t t = tail_.load(std::memory_order_relaxed);
    // Both indices only grow, so their difference is the number waiting: a tail of 300 and a head
    // of 44 give 256, a full queue.
    if (t - head_.load(std::memory_order_acquire) >= queueSize) return false;
    queue_[t % queueSize] = c;
    // Sequentially consistent with the render count below: a render that starts after this store sees
    // the command before it mixes.
    tail_.store(t + 1, std::memory_order_seq_cst);
    return true;
}

// Frees the data of released voices that no render can be reading: their stop is queued and either no
// render was running when it was, or that render has finished since.
void AudioMixer::collect() {
    for (Voice v = 0; v < voiceCount; ++v) {
        Slot& slot = slots_[v];
        if (slot.state != Slot::State::retired) continue;
        if (slot.retiredAt == 0) {
            Command c;
            c.op = Op::stop;
            c.voice = static_cast<std::uint8_t>(v);
            if (!push(c)) continue;
            // Stored + 1 so that 0 keeps meaning "not queued"; odd still means "a render was running".
            slot.retiredAt = renders_.load(std::memory_order_seq_cst) + 1;
        }
        // An even count such as 6 means no render was running, and the next one applies the stop
        // before it mixes, so the data can go now. An odd one such as 7 means that render may have
        // missed the stop, so the slot waits for a later collect() to find the count changed.
        const std::uint64_t at = slot.retiredAt - 1;
        if (at % 2 == 1 && renders_.load(std::memory_order_seq_cst) == at) continue;
        // Swapping with an empty vector gives the memory back, where clear() would keep it
        // allocated.
        std::vector<std::int16_t>().swap(slot.samples);
        slot.state = Slot::State::free;
    }
}

// Mixing side.

void AudioMixer::apply(const Command& c) noexcept {
    Live& v = live_[c.voice];
    switch (c.op) {
    case Op::play:
        v.active = true;
        v.generation = c.generation;
        v.data = c.data;
        v.frames = c.frames;
        v.position = c.start;
        v.gain = c.gain;
        v.rampLength = 0;
        break;
    case Op::stop:
        v.active = false;
        v.data = nullptr;
        break;
    case Op::gain:
        if (c.frames == 0) {
            v.gain = c.gain;
            v.rampLength = 0;
        } else {
            v.rampFrom = v.gain;
            v.rampTo = c.gain;
            v.rampLength = c.frames;
            v.rampPosition = 0;
        }
        break;
    }
}

bool AudioMixer::render(float* out, std::size_t frames) noexcept {
    std::fill(out, out + 2 * frames, 0.f);
    if (mixing_.test_and_set(std::memory_order_acquire)) return false;
    renders_.fetch_add(1, std::memory_order_seq_cst);

    std::size_t h = head_.load(std::memory_order_relaxed);
    const std::size_t t = tail_.load(std::memory_order_seq_cst);
    for (; h != t; ++h) apply(queue_[h % queueSize]);
    head_.store(h, std::memory_order_release);

    int sounding = 0;
    for (int index = 0; index < voiceCount; ++index) {
        Live& v = live_[index];
        if (!v.active) continue;
        const std::size_t n = std::min<std::size_t>(frames, v.frames - v.position);
        const std::int16_t* s = v.data + 2 * static_cast<std::size_t>(v.position);
        for (std::size_t i = 0; i < n; ++i) {
            if (v.rampLength != 0) {
                // The step is counted before the sample is mixed: a ramp from 0 to 1 over 4 frames
                // gives 0.25, 0.5, 0.75 and 1. The last step takes rampTo itself, so no rounding
                // is left over.
                ++v.rampPosition;
                if (v.rampPosition >= v.rampLength) {
                    v.gain = v.rampTo;
                    v.rampLength = 0;
                } else {
                    v.gain = v.rampFrom + (v.rampTo - v.rampFrom) * (static_cast<float>(v.rampPosition) /
                                                                     static_cast<float>(v.rampLength));
                }
            }
            out[2 * i] += static_cast<float>(s[2 * i]) / 32768.f * v.gain;
            out[2 * i + 1] += static_cast<float>(s[2 * i + 1]) / 32768.f * v.gain;
        }
        v.position += static_cast<std::uint32_t>(n);
        if (v.position >= v.frames) {
            v.active = false;
            v.data = nullptr;
            ended_[index].store(v.generation, std::memory_order_release);
        } else {
            ++sounding;
        }
    }
    for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);

    sounding_.store(sounding, std::memory_order_release);
    // Must follow the last read of sample data, because collect() takes this change as leave to
    // free it.
    renders_.fetch_add(1, std::memory_order_seq_cst);
    mixing_.clear(std::memory_order_release);
    return true;
}

} // namespace kestrove
