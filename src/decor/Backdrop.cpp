#include "decor/Backdrop.h"

namespace kestrove {

void Backdrop::show(std::optional<int> number, const std::vector<std::string>& screens) {
    shown_ = screens.empty() ? std::nullopt : number;
}

void Backdrop::close() {
    shown_.reset();
}

} // namespace kestrove
