// Snowball bouts between two finished snowmen.
#include "visitors/folk/Snowfolk.h"

namespace kestrove {

void Snowfolk::boutStep(const SceneFrame&) {}

} // namespace kestrove
