#pragma once
// The displays as the Qt GUI application sees them (needs a QGuiApplication).
#include "platform/screens/ScreenSource.h"

namespace kestrove {

class QtScreenSource final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override;
};

} // namespace kestrove
