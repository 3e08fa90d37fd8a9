#pragma once

namespace kestrove {

// A GPU texture, defined by the renderer. The world only passes it along.
class Texture;

} // namespace kestrove
