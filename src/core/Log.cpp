/*
 * Sends each line to the installed sink, or else to standard error, under one mutex that also
 * covers replacing the sink.
 */
#include "core/Log.h"

#include <cstdio>
#include <mutex>

namespace kestrove {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::function<void(std::string_view)>& logSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}
} // namespace

void logLine(std::string_view line) {
    std::lock_guard lock(logMutex());
    if (auto& sink = logSink()) {
        // Runs with the mutex held, so a sink must not call logLine or setLogSink itself.
        sink(line);
        return;
    }
    // The precision bounds the read, as a string_view need not end in a null.
    std::fprintf(stderr, "kestrove: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::string formatMessage(std::string_view format, std::string_view value) {
    std::string out(format);
    if (auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

void setLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

} // namespace kestrove
