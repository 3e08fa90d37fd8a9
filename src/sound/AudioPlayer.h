#pragma once
// One sound ready to play on an output's mix: made from a WAV file of the form the synthesis writes
// (16-bit PCM, stereo, 22,050 Hz, consistent sizes) and holding one of the mixer's voices while it
// lives. Plays once from its position at its volume. Main thread only.
#include <cstdint>
#include <memory>
#include <span>

#include "sound/AudioMixer.h"

namespace kestrove {

class SoundOutput;

class AudioPlayer {
public:
    // None when the data is not of that form or the mixer has no free voice.
    static std::unique_ptr<AudioPlayer> make(SoundOutput& output, std::span<const std::uint8_t> wav);
    ~AudioPlayer(); // stops and gives the voice back
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // From `play` until the last frame is mixed or `stop`.
    bool isPlaying() const;
    double duration() const { return static_cast<double>(frames_) / AudioMixer::rate; }
    // Where the next `play` starts, in seconds (clamped to the sound).
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    // Volume 0…1, at once.
    void setVolume(float volume);
    // Volume 0…1, reached linearly over `fadeDuration` seconds from the volume heard now; at once when
    // not playing.
    void setVolume(float volume, double fadeDuration);
    // Starts playing (nothing while it plays already).
    void play();
    void stop();

private:
    AudioPlayer(SoundOutput& output, AudioMixer::Voice voice, std::size_t frames);
    SoundOutput& output_;
    AudioMixer& mixer_;
    AudioMixer::Voice voice_;
    std::size_t frames_;
    std::size_t position_ = 0;
    float volume_ = 1;
    std::uint32_t generation_ = 0; // of the last play; 0: none, or stopped
};

} // namespace kestrove
