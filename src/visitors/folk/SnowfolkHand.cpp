// The pointer's hold on a resident: press, release, let go and the grip step.
#include "visitors/folk/Snowfolk.h"

namespace kestrove {

bool Snowfolk::press(CGPoint at, bool, bool) {
    if (carrying) return false;
    return reachable(at) != nullptr;
}

void Snowfolk::release(std::optional<CGPoint>) {
    handDown = false;
}

void Snowfolk::letGo() {
    if (!grip) return;
    grip.reset();
    handDown = false;
    if (carrying) {
        carrying->droppedFrom.reset();
        carrying->vx = 0;
        carrying->vy = 0;
        carrying = nullptr;
    }
}

void Snowfolk::gripStep(const SceneFrame&, SnowPack&) {}

} // namespace kestrove
