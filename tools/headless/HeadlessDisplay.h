#pragma once
// A private X display for headless rendering: starts Xvfb (software GL through Mesa) when no display is set
// and stops it again; the server never outlives the process that started it. For the preview and the
// benchmarks; not part of the program.
#include <string>
#include <sys/types.h>

namespace kestrove {

class HeadlessDisplay {
public:
    HeadlessDisplay();
    ~HeadlessDisplay();
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    // False when no display was set and none could be started.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    pid_t server_ = -1;
    bool ok_ = false;
    std::string error_;
};

} // namespace kestrove
