#include "render/SpriteBank.h"

#include "core/Log.h"

namespace kestrove {

void SpriteBank::noteMissing(std::string_view key) {
    if (missing.find(key) != missing.end()) return;
    missing.emplace(key);
    logLine(formatMessage("Missing artwork: %@", key));
}

} // namespace kestrove
