#include "world/Fireworks.h"

namespace kestrove {

Fireworks::Fireworks() {
    shells.reserve(shellCapacity);
}
void Fireworks::update(const SceneFrame&, const std::optional<HolidayProgram>&) {}
void Fireworks::clear() {}
std::vector<CGPoint> Fireworks::points(std::string_view) {
    return {};
}
void Fireworks::launch(CGFloat, bool, bool) {}

} // namespace kestrove
