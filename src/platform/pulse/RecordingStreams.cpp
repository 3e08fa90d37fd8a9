/*
 * Takes a one-time snapshot of the server's source outputs over a connection and main loop that
 * live only for the call. The source list and the source-output list are requested together, their
 * callbacks fill one Reading on the caller's stack, and the two are joined by source index once
 * both have ended. A timeout, a lost connection or a failed list gives no result.
 */
#include "platform/pulse/RecordingStreams.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace kestrove {

namespace {

constexpr size_t maxStreams = 256;

// Filled by callbacks that run only while the loop is dispatched on the calling thread, so it
// needs no lock. `pending` counts the lists still to end.
struct Reading {
    bool failed = false;
    int pending = 0;
    std::map<uint32_t, bool> monitors; // source index → is a monitor
    struct Output {
        uint32_t source = PA_INVALID_INDEX;
        RecordingStream stream;
    };
    std::vector<Output> outputs;
};

std::string property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? std::string(value).substr(0, 256) : std::string();
}

// Called with eol 0 for a source, then a last time with eol positive at the end or negative on
// error. Both finish the list, so `pending` drops either way and a failed list can't hold up the
// wait.
void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* r = static_cast<Reading*>(data);
    if (eol < 0) r->failed = true;
    if (eol != 0) {
        --r->pending;
        return;
    }
    if (info && r->monitors.size() < maxStreams)
        r->monitors[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
}

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* r = static_cast<Reading*>(data);
    if (eol < 0) r->failed = true;
    if (eol != 0) {
        --r->pending;
        return;
    }
    if (!info || r->outputs.size() >= maxStreams) return;
    Reading::Output out;
    out.source = info->source;
    out.stream.corked = info->corked != 0;
    // A source output that no client owns was made inside the server.
    out.stream.serverModule = info->client == PA_INVALID_INDEX;
    out.stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    out.stream.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
    std::string pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid.empty()) {
        char* end = nullptr;
        long value = std::strtol(pid.c_str(), &end, 10);
        // Only a whole positive number counts: "4120" is stored, while "4120x" stops short of the
        // text's end and leaves the default pid.
        if (end && *end == '\0' && value > 0 && value < (1L << 30)) out.stream.pid = static_cast<int>(value);
    }
    r->outputs.push_back(std::move(out));
}

} // namespace

std::optional<std::vector<RecordingStream>> readRecordingStreams(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers connecting and both lists: if connecting takes 400 of 1500 ms, 1100
    // remain for the answers.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kestrove");
    pa_context* context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), "Kestrove", props);
    pa_proplist_free(props);
    if (!context) {
        pa_mainloop_free(loop);
        return std::nullopt;
    }

    // Runs the loop until `done` holds or the deadline passes; false on timeout.
    auto runUntil = [&](auto done) {
        while (!done()) {
            auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            if (pa_mainloop_prepare(loop, static_cast<int>(left)) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
        }
        return true;
    };

    std::optional<std::vector<RecordingStream>> result;
    Reading reading;
    // NOAUTOSPAWN keeps a mere query from starting a sound server.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto settled = [&] {
            pa_context_state_t s = pa_context_get_state(context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        };
        if (runUntil(settled) && pa_context_get_state(context) == PA_CONTEXT_READY) {
            pa_operation* sources = pa_context_get_source_info_list(context, onSource, &reading);
            pa_operation* outputs = pa_context_get_source_output_info_list(context, onSourceOutput, &reading);
            // Counting after the requests is early enough, as no callback runs before the loop is
            // next dispatched.
            if (sources) ++reading.pending;
            if (outputs) ++reading.pending;
            bool answered =
                sources && outputs && runUntil([&] {
                    // A broken connection never delivers the missing list ends, so its state ends
                    // the wait too.
                    return reading.pending == 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
                });
            if (sources) pa_operation_unref(sources);
            if (outputs) pa_operation_unref(outputs);
            if (answered && reading.pending == 0 && !reading.failed) {
                std::vector<RecordingStream> streams;
                for (auto& out : reading.outputs) {
                    // Joined only after both lists have ended; a source index not in the map
                    // counts as no monitor.
                    auto it = reading.monitors.find(out.source);
                    out.stream.monitorSource = it != reading.monitors.end() && it->second;
                    streams.push_back(std::move(out.stream));
                }
                result = std::move(streams);
            }
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

} // namespace kestrove
