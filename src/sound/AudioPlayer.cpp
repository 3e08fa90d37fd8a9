/*
 * Turns a checked WAV image into samples held by a mixer voice and steers that voice. make()
 * copies the samples into the mixer, so the WAV bytes are not needed afterwards, but the output
 * must outlive the player. Position and volume are kept here and handed over by play();
 * generation_ links the player to that one play.
 */
#include "sound/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "sound/SoundOutput.h"

namespace kestrove {

namespace {

constexpr std::size_t headerSize = 44;
// Ten minutes: far longer than any sound of the scene.
constexpr std::size_t maxFrames = 600 * AudioMixer::rate;

// Puts the bytes together lowest first, as WAV stores them: 0x22, 0x56 gives 0x5622, which is
// 22050. It checks no bounds, so make() compares the size with headerSize before any read.
std::uint32_t read(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= static_cast<std::uint32_t>(data[at + b]) << (8 * b);
    return v;
}

bool tagAt(std::span<const std::uint8_t> data, std::size_t at, std::string_view tag) {
    return std::memcmp(data.data() + at, tag.data(), 4) == 0;
}

float unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::make(SoundOutput& output, std::span<const std::uint8_t> wav) {
    if (wav.size() < headerSize) return nullptr;
    const std::size_t dataSize = wav.size() - headerSize;
    const bool ours = tagAt(wav, 0, "RIFF") && read(wav, 4, 4) == dataSize + 36 && tagAt(wav, 8, "WAVE") &&
                      tagAt(wav, 12, "fmt ") && read(wav, 16, 4) == 16 && read(wav, 20, 2) == 1 &&
                      read(wav, 22, 2) == 2 && read(wav, 24, 4) == AudioMixer::rate &&
                      read(wav, 28, 4) == AudioMixer::rate * 4 && read(wav, 32, 2) == 4 &&
                      read(wav, 34, 2) == 16 && tagAt(wav, 36, "data") && read(wav, 40, 4) == dataSize &&
                      dataSize % 4 == 0 && dataSize / 4 <= maxFrames;
    if (!ours) return nullptr;
    std::vector<std::int16_t> samples(dataSize / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(read(wav, headerSize + 2 * i, 2));
    const std::size_t frames = dataSize / 4;
    auto voice = output.mixer().claim(std::move(samples));
    if (!voice) return nullptr;
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(output, *voice, frames));
}

AudioPlayer::AudioPlayer(SoundOutput& output, AudioMixer::Voice voice, std::size_t frames)
    : output_(output), mixer_(output.mixer()), voice_(voice), frames_(frames) {}

AudioPlayer::~AudioPlayer() {
    mixer_.release(voice_);
}

bool AudioPlayer::isPlaying() const {
    return generation_ != 0 && !mixer_.ended(voice_, generation_);
}

void AudioPlayer::setCurrentTime(double seconds) {
    // Half a second becomes frame 11025. A time past the end becomes frames_, so the next play
    // ends in the first render that mixes it. A play already running is not moved.
    double frame = std::isfinite(seconds) ? std::floor(seconds * AudioMixer::rate) : 0;
    position_ = static_cast<std::size_t>(std::clamp(frame, 0.0, static_cast<double>(frames_)));
}

void AudioPlayer::setVolume(float volume) {
    volume_ = unit(volume);
    if (isPlaying()) mixer_.setGain(voice_, volume_, 0);
}

void AudioPlayer::setVolume(float volume, double fadeDuration) {
    // Takes the target at once, so volume() reports the end of a fade while the mixer is still on
    // its way there.
    volume_ = unit(volume);
    if (!isPlaying()) return;
    double frames = std::isfinite(fadeDuration) ? std::clamp(fadeDuration, 0.0, 60.0) * AudioMixer::rate : 0;
    mixer_.setGain(voice_, volume_, static_cast<std::size_t>(frames));
}

void AudioPlayer::play() {
    if (isPlaying()) return;
    generation_ = mixer_.play(voice_, position_, volume_);
    if (generation_ != 0) output_.wake();
}

void AudioPlayer::stop() {
    if (isPlaying()) mixer_.stop(voice_);
    // The mixer records no end for a stopped play, so without this reset isPlaying() would stay
    // true and play() would do nothing.
    generation_ = 0;
}

} // namespace kestrove
