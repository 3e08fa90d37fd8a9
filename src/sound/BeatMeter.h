#pragma once
// The music level for the lights, from what other programs play. Not connected yet: the level stays 0.
#include <functional>
#include <string>

#include "core/Geometry.h"

namespace kestrove {

class BeatMeter {
public:
    // Starts listening when not already; failures arrive through onFailure on the main queue.
    void start();
    // Stops listening and resets the level; safe to call repeatedly.
    void stop();
    // The light brightness for this frame, 0...1; 0 while not listening.
    CGFloat level() const { return level_; }

    std::function<void(const std::string& reason)> onFailure;

private:
    CGFloat level_ = 0;
};

} // namespace kestrove
