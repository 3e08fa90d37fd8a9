#pragma once
// A failure shown to the user: the message is the user-facing text.
#include <stdexcept>
#include <string>

namespace kestrove {

class EngineFailure : public std::runtime_error {
  public:
    explicit EngineFailure(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace kestrove
