/*
 * Plays the mixer's sound through one PulseAudio stream that a threaded main loop owns. The main
 * thread's open(), wake() and rest() set atomics and write to an eventfd; the loop's thread then
 * connects, starts or corks the stream in handleRequests(). A periodic check() retries lost
 * connections and streams and corks an idle one, while onWrite() renders audio whenever the server
 * asks for it. The atomics ready, lastPull and woke tell the drain, through running(), whether the
 * stream is consuming the mix. open() has to come first: until the loop has started, wake()
 * reaches only the drain and rest() does nothing.
 */
#include "platform/pulse/PulseOutput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/Log.h"

namespace kestrove {

namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a change of the wall clock can't upset the delays and the freshness test.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t pullFresh = 150 * ms;   // a stream that pulled this recently runs
constexpr std::int64_t idleCork = 1000 * ms;   // corked after this long without a voice
constexpr std::int64_t retryDelay = 1000 * ms; // a new connection this long after a failure
constexpr std::int64_t stuckLimit = 5000 * ms; // a connection that never completes is tried afresh
// In microseconds, unlike the nanosecond constants above. The limits are tested only at these
// checks, so each can be overrun by about 250 ms.
constexpr pa_usec_t checkEvery = 250'000;
constexpr std::size_t frameBytes = 2 * sizeof(float);

const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioMixer::rate, 2};

// Gives up our reference to a request whose outcome nobody awaits; the request still goes through.
// A request that could not be made is null.
void done(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

} // namespace

// Everything but the atomics is touched on the loop's thread only (or before it starts / after it stops).
struct PulseOutput::Loop {
    explicit Loop(PulseOutput& owner, std::string id) : output(owner), applicationID(std::move(id)) {}

    PulseOutput& output;
    std::string applicationID;

    pa_threaded_mainloop* mainloop = nullptr;
    pa_mainloop_api* api = nullptr;
    // An eventfd: post() writes to it from the main thread, and that makes the loop call
    // onRequest().
    int wakeFd = -1;
    pa_io_event* requests = nullptr;
    pa_time_event* checks = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Main thread → loop: the latest of wake (run) and rest, by sequence.
    std::uint64_t sequence = 0; // main thread
    // Both draw on one counter, so the larger value is the later call. Wake 1 then rest 2 ends in
    // a pause; a further wake 3 runs the stream again, even if the loop sees all three at once.
    std::atomic<std::uint64_t> wakeAt{0}, restAt{0};
    std::atomic<bool> openWanted{false};
    // The values last acted on, so that a wakeup with nothing new does not restart or pause the
    // stream.
    std::uint64_t seenWake = 0, seenRest = 0;

    // Loop → drain and tests.
    std::atomic<bool> ready{false};
    // True also while there is no stream, so run() and pause() can test it together with ready.
    std::atomic<bool> corked{true};
    std::atomic<std::int64_t> lastPull{0};
    std::atomic<std::int64_t> woke{0}; // when a voice last started while the stream was ready

    std::int64_t connectingSince = 0;
    std::int64_t retryAfter = 0;  // 0: no new connection due
    std::int64_t streamAfter = 0; // when a lost stream is made again
    // When a check first found the mixer without a voice; 0 while one plays or since the last
    // run().
    std::int64_t idleSince = 0;
    // One log line per outage: set by missing(), cleared when a connection becomes ready.
    bool missingLogged = false;

    bool start();
    void stop();
    void post();
    bool running() const;

    void connect();
    void drop();
    void makeStream();
    void run();
    void pause(bool flush);
    void handleRequests();
    void check();
    void missing(const char* why);

    static void onRequest(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self);
    static void onCheck(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void onContext(pa_context* c, void* self);
    static void onStream(pa_stream* s, void* self);
    static void onWrite(pa_stream* s, std::size_t bytes, void* self);
};

bool PulseOutput::Loop::start() {
    mainloop = pa_threaded_mainloop_new();
    if (!mainloop) return false;
    api = pa_threaded_mainloop_get_api(mainloop);
    // Non-blocking on both ends, so neither the main thread's write nor the loop's read can hang.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
        return false;
    }
    // Made before the loop's thread runs, so no lock is needed.
    requests = api->io_new(api, wakeFd, PA_IO_EVENT_INPUT, onRequest, this);
    struct timeval tv;
    checks = api->time_new(api, pa_timeval_add(pa_gettimeofday(&tv), checkEvery), onCheck, this);
    pa_threaded_mainloop_set_name(mainloop, "Kestrove.sound");
    // On failure everything made so far is undone and mainloop is null again, which is what
    // wake(), rest() and stop() test before touching the loop.
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        api->io_free(requests);
        api->time_free(checks);
        pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
        close(wakeFd);
        wakeFd = -1;
        return false;
    }
    return true;
}

void PulseOutput::Loop::stop() {
    if (!mainloop) return;
    // The loop's thread still runs, so its objects may be freed only under the lock.
    pa_threaded_mainloop_lock(mainloop);
    drop();
    api->io_free(requests);
    api->time_free(checks);
    // The lock must be released before the stop, which waits for the loop's thread to end; that
    // thread needs the lock to finish.
    pa_threaded_mainloop_unlock(mainloop);
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
    mainloop = nullptr;
    close(wakeFd);
    wakeFd = -1;
}

void PulseOutput::Loop::post() {
    // The eventfd adds up writes until it is read, so several posts may arrive as one wakeup. That
    // loses nothing, because the request itself lies in the atomics.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wakeFd, &one, sizeof one); // never blocks (non-blocking fd)
}

bool PulseOutput::Loop::running() const {
    if (!ready.load(std::memory_order_acquire)) return false;
    // A recent start counts like a pull, which covers the gap until the server's first request.
    // With the last pull 200 ms ago and a wake 20 ms ago the stream still counts as running;
    // without that wake it would not.
    const std::int64_t since =
        std::max(lastPull.load(std::memory_order_acquire), woke.load(std::memory_order_acquire));
    return nowNs() - since < pullFresh;
}

void PulseOutput::Loop::missing(const char* why) {
    if (missingLogged) return;
    missingLogged = true;
    logLine(std::string("Sound: no sound server (") + why + "); sounds stay silent until one answers");
}

void PulseOutput::Loop::connect() {
    if (context) return;
    retryAfter = 0;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kestrove");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, applicationID.c_str());
    // No media.role: "event" would put the scene under the desktop's system-sounds volume.
    context = pa_context_new_with_proplist(api, "Kestrove", props);
    pa_proplist_free(props);
    if (!context) {
        retryAfter = nowNs() + retryDelay;
        return;
    }
    // Set before connecting, so that no change of state is missed.
    pa_context_set_state_callback(context, onContext, this);
    connectingSince = nowNs();
    // NOFAIL lets the context wait for a server that is not there yet instead of failing, so
    // check() needs stuckLimit to end an attempt that leads nowhere.
    if (pa_context_connect(context, nullptr,
                           static_cast<pa_context_flags_t>(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL),
                           nullptr) < 0) {
        missing(pa_strerror(pa_context_errno(context)));
        drop();
        retryAfter = nowNs() + retryDelay;
    }
}

void PulseOutput::Loop::drop() {
    // Cleared first, so that running() turns false and the drain can take over before the stream
    // is torn down.
    ready.store(false, std::memory_order_release);
    corked.store(true, std::memory_order_release);
    if (stream) {
        // With the callbacks removed, disconnecting can't call back into onStream() or onContext()
        // halfway through. The stream goes before the context it belongs to.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
}

void PulseOutput::Loop::makeStream() {
    if (stream || !context) return;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Kestrove");
    stream = pa_stream_new_with_proplist(context, "Kestrove", &spec, &map, props);
    pa_proplist_free(props);
    if (!stream) return;
    pa_stream_set_state_callback(stream, onStream, this);
    pa_stream_set_write_callback(stream, onWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The 50 ms come to 1102 whole frames at 22,050 Hz, or 8816 bytes at 8 bytes a frame. The
    // fields set to -1 leave the choice to the server.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50'000, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The stream starts corked so that nothing is pulled before a voice plays; ADJUST_LATENCY
    // makes the 50 ms a goal for the whole path, not just for the stream's own buffer.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        stream = nullptr;
    }
}

// Plays what the mixer has from now: what the corked stream holds is dropped and the server asks anew.
void PulseOutput::Loop::run() {
    idleSince = 0;
    // A wake that comes before the stream is ready ends here; onStream() makes up for it by
    // looking at the mixer once the stream is up.
    if (!stream || !ready.load(std::memory_order_relaxed) || !corked.load(std::memory_order_relaxed)) return;
    done(pa_stream_flush(stream, nullptr, nullptr));
    done(pa_stream_cork(stream, 0, nullptr, nullptr));
    corked.store(false, std::memory_order_release);
    // Stamped after uncorking, so that running() holds until the first pull.
    woke.store(nowNs(), std::memory_order_release);
}

void PulseOutput::Loop::pause(bool flush) {
    if (!stream || !ready.load(std::memory_order_relaxed) || corked.load(std::memory_order_relaxed)) return;
    done(pa_stream_cork(stream, 1, nullptr, nullptr));
    // rest() drops what is still buffered. An idle stream keeps it, and run() flushes it before
    // the next start.
    if (flush) done(pa_stream_flush(stream, nullptr, nullptr));
    corked.store(true, std::memory_order_release);
}

void PulseOutput::Loop::handleRequests() {
    // Only the first connection is made here. After a failure retryAfter is set and check()
    // connects once the delay is over, so frequent wakes can't hammer the server.
    if (openWanted.load(std::memory_order_acquire) && !context && retryAfter == 0) connect();
    const std::uint64_t w = wakeAt.load(std::memory_order_acquire);
    const std::uint64_t r = restAt.load(std::memory_order_acquire);
    if (w == seenWake && r == seenRest) return;
    seenWake = w;
    seenRest = r;
    if (w > r)
        run();
    else
        pause(true);
}

void PulseOutput::Loop::check() {
    const std::int64_t now = nowNs();
    if (openWanted.load(std::memory_order_acquire)) {
        if (!context && retryAfter != 0 && now >= retryAfter) connect();
        // connect() sets connectingSince anew, so each attempt gets its full five seconds.
        if (context && pa_context_get_state(context) != PA_CONTEXT_READY &&
            now - connectingSince > stuckLimit) {
            missing("no answer");
            drop();
            connect();
        }
        // Makes a new stream on a connection that is still good, after one was lost or could not
        // be made.
        if (context && !stream && pa_context_get_state(context) == PA_CONTEXT_READY && now >= streamAfter)
            makeStream();
    }
    if (stream && !corked.load(std::memory_order_relaxed)) {
        // If the mixer is first found idle at one check, the stream is corked at the first check a
        // second or more later; a voice in between starts the count again.
        if (!output.mixer().idle()) {
            idleSince = 0;
        } else if (idleSince == 0) {
            idleSince = now;
        } else if (now - idleSince >= idleCork) {
            pause(false);
        }
    }
}

void PulseOutput::Loop::onRequest(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    std::uint64_t count;
    // Reading resets the eventfd to zero; otherwise it would stay readable and the loop would
    // spin.
    [[maybe_unused]] auto n = read(fd, &count, sizeof count);
    static_cast<Loop*>(self)->handleRequests();
}

void PulseOutput::Loop::onCheck(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    static_cast<Loop*>(self)->check();
    struct timeval tv;
    // A time event fires once, so each check has to arm the next.
    api->time_restart(e, pa_timeval_add(pa_gettimeofday(&tv), checkEvery));
}

void PulseOutput::Loop::onContext(pa_context* c, void* self) {
    auto* loop = static_cast<Loop*>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        loop->missingLogged = false;
        loop->makeStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        loop->missing(pa_strerror(pa_context_errno(c)));
        loop->drop(); // the context holds a reference of its own while it calls us
        loop->retryAfter = nowNs() + retryDelay;
        break;
    default:
        break;
    }
}

void PulseOutput::Loop::onStream(pa_stream* s, void* self) {
    auto* loop = static_cast<Loop*>(self);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        loop->corked.store(true, std::memory_order_release);
        loop->ready.store(true, std::memory_order_release);
        // Its wake may have been handled while no stream was ready, and no further one need come.
        if (!loop->output.mixer().idle()) loop->run(); // a sound plays already: heard from here on
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The connection may still be good (the stream was killed): a check makes a new stream.
        loop->ready.store(false, std::memory_order_release);
        loop->corked.store(true, std::memory_order_release);
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_write_callback(s, nullptr, nullptr);
        // Only the current stream is released and replaced; the delay keeps a server that kills
        // each new stream from being asked again at once.
        if (loop->stream == s) {
            pa_stream_unref(s); // the stream holds a reference of its own while it calls us
            loop->stream = nullptr;
            loop->streamAfter = nowNs() + retryDelay;
        }
        break;
    default:
        break;
    }
}

void PulseOutput::Loop::onWrite(pa_stream* s, std::size_t bytes, void* self) {
    auto* loop = static_cast<Loop*>(self);
    while (bytes >= frameBytes) {
        void* buffer = nullptr;
        std::size_t n = bytes;
        // The server may offer less room than asked for, so the loop goes on until the request is
        // filled.
        if (pa_stream_begin_write(s, &buffer, &n) < 0 || !buffer) return;
        n = std::min(n, bytes);
        // Only whole 8-byte frames are rendered: of 100 bytes 96 are written, and the 4 left over
        // end the loop.
        n -= n % frameBytes;
        if (n == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        loop->output.mixer().render(static_cast<float*>(buffer), n / frameBytes); // silence when busy
        if (pa_stream_write(s, buffer, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
    // Reached only when the request was served, so a stream whose writes fail soon stops counting
    // as running.
    loop->lastPull.store(nowNs(), std::memory_order_release);
}

// The output.

PulseOutput::PulseOutput(std::string applicationID)
    : loop_(std::make_unique<Loop>(*this, std::move(applicationID))),
      drain_(mixer(), [loop = loop_.get()] { return loop->running(); }) {}

PulseOutput::~PulseOutput() {
    // The loop's thread renders from the mixer and calls into this object, so it must have ended
    // before any member goes.
    loop_->stop(); // the drain stops after, then the mixer
}

void PulseOutput::open() {
    // Only the first call starts the loop. If that fails it is not tried again, and mainloop stays
    // null.
    if (loop_->openWanted.exchange(true)) return;
    if (!loop_->start()) {
        logLine("Sound: the sound server's main loop could not start; sounds stay silent");
        return;
    }
    loop_->post();
}

void PulseOutput::wake() {
    // Marks the stream as running before the drain wakes, so that the drain leaves the new voice
    // to the stream. Without a ready stream the mark is left out and the drain mixes.
    if (loop_->ready.load(std::memory_order_acquire)) loop_->woke.store(nowNs(), std::memory_order_release);
    drain_.wake();
    if (!loop_->mainloop) return;
    loop_->wakeAt.store(++loop_->sequence, std::memory_order_release);
    loop_->post();
}

void PulseOutput::rest() {
    if (!loop_->mainloop) return;
    loop_->restAt.store(++loop_->sequence, std::memory_order_release);
    loop_->post();
}

bool PulseOutput::ready() const {
    return loop_->ready.load(std::memory_order_acquire);
}

bool PulseOutput::corked() const {
    return loop_->corked.load(std::memory_order_acquire);
}

} // namespace kestrove
