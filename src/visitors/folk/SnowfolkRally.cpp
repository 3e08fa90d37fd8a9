// New loose balls, the gathering of three into a snowman, and the rally that stacks them.
#include "visitors/folk/Snowfolk.h"

namespace kestrove {

std::optional<Snowfolk::Stage> Snowfolk::stage(const SceneFrame&) const {
    return std::nullopt;
}

bool Snowfolk::sprinkle(const SceneFrame&, std::optional<uint64_t>) {
    return false;
}

bool Snowfolk::gather(const SceneFrame&) {
    return false;
}

void Snowfolk::rallyStep(const SceneFrame&) {}

} // namespace kestrove
