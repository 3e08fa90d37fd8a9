/*
 * In paced mode gives the mixer to a PacedDrain that pulls it in real time; otherwise sound
 * advances only when `pull` renders two floats per frame.
 */
#include "platform/null/NullOutput.h"

namespace kestrove {

NullOutput::NullOutput(Mode mode) {
    if (mode == Mode::paced) drain_ = std::make_unique<PacedDrain>(mixer());
}

NullOutput::~NullOutput() {
    drain_.reset(); // stops pulling before the mixer goes
}

std::vector<float> NullOutput::pull(std::size_t frames) {
    std::vector<float> out(2 * frames);
    mixer().render(out.data(), frames);
    return out;
}

void NullOutput::wake() {
    ++wakes_;
    if (drain_) drain_->wake();
}

} // namespace kestrove
