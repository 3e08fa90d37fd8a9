#pragma once
// Starting the program when the user logs in.
#include <optional>
#include <string>

namespace kestrove {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // Registers (true) or removes (false) the item; answers an empty string, else what failed.
    virtual std::string setEnabled(bool on) = 0;
    // Why no item can be registered at all, in words for the user; none when one can.
    virtual std::optional<std::string> unavailable() const { return std::nullopt; }
};

} // namespace kestrove
