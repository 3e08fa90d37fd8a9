#pragma once
// Where the mix goes: the seam between the sound player and the sound server (or nothing). An output owns
// the mixer and pulls it on its own threads; the player's calls come from the main thread and never wait.
#include "sound/AudioMixer.h"

namespace kestrove {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    AudioMixer& mixer() { return mixer_; }

    // Sound may be wanted from now on: get ready (connect) if not yet. Idempotent.
    virtual void open() = 0;
    // A voice started: pull the mix from now on.
    virtual void wake() = 0;
    // Everything was stopped: pause.
    virtual void rest() = 0;

private:
    AudioMixer mixer_;
};

} // namespace kestrove
