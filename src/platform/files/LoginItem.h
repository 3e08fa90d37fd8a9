#pragma once
// Starting the program when the user logs in.
#include <string>

namespace kestrove {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // Registers (true) or removes (false) the item; answers an empty string, else what failed.
    virtual std::string setEnabled(bool on) = 0;
};

} // namespace kestrove
