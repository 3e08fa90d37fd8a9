/*
 * Gives prepare, update and yetiLeft empty bodies, so calling them changes nothing.
 */
#include "world/HolidayDirector.h"

namespace kestrove {

void HolidayDirector::prepare(const HolidayProgram&, WinterScene&) {}
void HolidayDirector::update(const SceneFrame&, const HolidayProgram&, WinterScene&) {}
void HolidayDirector::yetiLeft(bool) {}

} // namespace kestrove
