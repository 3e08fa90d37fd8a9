#pragma once
// A failure of the renderer that the user is told about: its text is the message shown.
#include <stdexcept>
#include <string>

namespace kestrove {

class EngineFailure : public std::runtime_error {
public:
    explicit EngineFailure(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace kestrove
