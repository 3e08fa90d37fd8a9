#pragma once
// The program's log: lines go to standard error (the session journal picks them up).
#include <functional>
#include <string>
#include <string_view>

namespace kestrove {

void logLine(std::string_view line);
// Replaces "%@" in `format` by `value` (first occurrence), as the system's own log texts are written.
std::string formatMessage(std::string_view format, std::string_view value);

// Tests capture the log through this hook; null restores standard error.
void setLogSink(std::function<void(std::string_view)> sink);

} // namespace kestrove
