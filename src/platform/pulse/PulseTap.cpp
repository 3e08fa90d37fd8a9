/*
 * Records the playback streams of other programs from the sound server and hands their samples to
 * absorb(), one buffer per stream. connect() starts a threaded main loop, waits for the
 * connection, then subscribes to changes and lists the streams already playing. Both paths lead to
 * consider(), which gives a stream a slot in the fixed device array and opens a recording for it.
 * From then on the callbacks on the loop's thread do the work: onRead() passes on samples,
 * onStream() follows each recording's state and onEvent() frees or refreshes slots. disconnect()
 * undoes all of it, also after a connect() that threw partway.
 */
#include "platform/pulse/PulseTap.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "core/Log.h"

namespace kestrove {

namespace {

// Each wait in connect() lasts about a second at most, 40 times 25 ms, and there are two of them.
constexpr int attempts = 40;
constexpr auto attemptDelay = std::chrono::milliseconds(25);
constexpr const char* streamName = "Kestrove Music Lights";
constexpr std::size_t frameBytes = 2 * sizeof(float);
const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};

void done(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

int errorOf(pa_context* c) {
    const int e = c ? pa_context_errno(c) : 0;
    // Never 0, because Link::failure uses 0 for no error.
    return e != 0 ? e : PA_ERR_UNKNOWN;
}

// The failure of a sound-server error, with the server's words for it.
BeatTap::Failure serverFailure(int e) {
    const char* words = pa_strerror(e);
    return BeatTap::Failure(e, words ? words : "");
}

// Holds the loop's lock for a scope, also when an exception leaves it. Not for use in the
// callbacks: they run on the loop's thread, which holds the lock already.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

// The fields below `loop` are touched on the loop's thread, or under its lock, or while it doesn't run.
struct PulseTap::Link {
    // One slot of the array. The streams' callbacks get its address, which stays the same as long
    // as the link lives. A slot with an input but no stream is still taken: its recording failed,
    // ended or was refused.
    struct Monitor {
        Link* link = nullptr;
        std::uint32_t input = PA_INVALID_INDEX; // the playback stream heard; invalid: a free slot
        pa_stream* stream = nullptr;
        bool ready = false;   // came up in our format
        bool refused = false; // came up in another format: not made again
        Buffer buffer;
    };

    explicit Link(PulseTap& t) : owner(t), pid(static_cast<long>(getpid())) {
        for (auto& m : device) m.link = this;
    }

    PulseTap& owner;
    const long pid;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* tap = nullptr;              // the connection
    std::array<Monitor, maxStreams> device; // the recordings, one per playback stream heard
    bool io = false;                        // the subscription and the read callbacks are installed
    bool running = false;                   // the loop's thread runs
    bool listed = false;
    bool subscribed = false;
    int failure = 0; // the listing's or the subscription's error
    // Set once and not cleared by disconnect(), so the message appears once per tap.
    bool fullLogged = false;

    bool ours(const pa_proplist* props) const;
    Monitor* find(std::uint32_t input);
    void consider(const pa_sink_input_info& info);
    void open(Monitor& m);
    void release(Monitor& m);
    void close(std::uint32_t input);
    void ask(std::uint32_t input);

    static void onEvent(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onSubscribed(pa_context* c, int success, void* self);
    static void onListed(pa_context* c, const pa_sink_input_info* info, int eol, void* self);
    static void onInput(pa_context* c, const pa_sink_input_info* info, int eol, void* self);
    static void onStream(pa_stream* s, void* self);
    static void onRead(pa_stream* s, std::size_t bytes, void* self);
};

// Keeps our own sound out of the tap by comparing process ids. The whole text must be a number:
// 123 can match, 123x can't. A stream that names no process counts as foreign and is recorded.
bool PulseTap::Link::ours(const pa_proplist* props) const {
    const char* value = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!value) return false;
    char* end = nullptr;
    const long id = std::strtol(value, &end, 10);
    return end != value && *end == '\0' && id == pid;
}

// Given PA_INVALID_INDEX, this finds the first free slot.
PulseTap::Link::Monitor* PulseTap::Link::find(std::uint32_t input) {
    for (auto& m : device)
        if (m.input == input) return &m;
    return nullptr;
}

void PulseTap::Link::consider(const pa_sink_input_info& info) {
    // An invalid index would match a free slot below and be taken for a stream already heard.
    if (info.index == PA_INVALID_INDEX || ours(info.proplist)) return;
    // Called for new and changed streams alike, so a stream may come by many times; one that is
    // already recorded is left alone.
    if (Monitor* m = find(info.index)) {
        if (!m->stream && !m->refused) open(*m); // one that could not be made, or was ended: again
        return;
    }
    Monitor* m = find(PA_INVALID_INDEX);
    if (!m) {
        if (!fullLogged)
            logLine("Music sync: more than " + std::to_string(maxStreams) +
                    " playback streams at once; the others are not heard");
        fullLogged = true;
        return;
    }
    m->input = info.index;
    open(*m);
}

// Tries to start the recording for the slot's input. m.stream is set only on success; after a
// failure the slot keeps its input, so the next change to that playback stream tries again.
void PulseTap::Link::open(Monitor& m) {
    m.ready = false;
    m.buffer = Buffer{};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, streamName);
    pa_stream* s = pa_stream_new_with_proplist(tap, streamName, &spec, &map, props);
    pa_proplist_free(props);
    if (!s) return;
    // Restricted to the one playback stream: the server records it from its sink's monitor.
    if (pa_stream_set_monitor_stream(s, m.input) < 0) {
        pa_stream_unref(s);
        return;
    }
    pa_stream_set_state_callback(s, onStream, &m);
    pa_stream_set_read_callback(s, onRead, &m);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // Asks for pieces of 10 ms: 480 frames at 48,000 Hz, or 3840 bytes at 8 bytes a frame.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
    // DONT_MOVE ties the recording to the source it started on. DONT_INHIBIT_AUTO_SUSPEND lets an
    // otherwise idle device go to sleep although we listen.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    if (pa_stream_connect_record(s, nullptr, &attr, flags) < 0) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_read_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
        return;
    }
    m.stream = s;
}

// Ends the recording but leaves input and refused as they are, so the slot stays taken until
// close() or disconnect() frees it.
void PulseTap::Link::release(Monitor& m) {
    if (m.stream) {
        // Removed first, so that disconnecting doesn't call onStream(), which would release the
        // stream a second time.
        pa_stream_set_state_callback(m.stream, nullptr, nullptr);
        pa_stream_set_read_callback(m.stream, nullptr, nullptr);
        pa_stream_disconnect(m.stream);
        pa_stream_unref(m.stream);
        m.stream = nullptr;
    }
    m.ready = false;
}

void PulseTap::Link::close(std::uint32_t input) {
    if (Monitor* m = find(input)) {
        release(*m);
        // The mark belongs to the playback stream that ended, not to the slot's next one.
        m->refused = false;
        m->input = PA_INVALID_INDEX;
    }
}

void PulseTap::Link::ask(std::uint32_t input) {
    // The answer comes later, through onInput() to consider().
    done(pa_context_get_sink_input_info(tap, input, onInput, this));
}

void PulseTap::Link::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                             void* self) {
    auto* link = static_cast<Link*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
        link->close(index);
    else
        link->ask(index); // new, or changed (moved to another sink, among others)
}

void PulseTap::Link::onSubscribed(pa_context* c, int success, void* self) {
    auto* link = static_cast<Link*>(self);
    link->subscribed = true;
    // The first error is kept, whether it comes from here or from onListed(); connect() throws it
    // from its own thread.
    if (!success && link->failure == 0) link->failure = errorOf(c);
}

void PulseTap::Link::onListed(pa_context* c, const pa_sink_input_info* info, int eol, void* self) {
    auto* link = static_cast<Link*>(self);
    if (eol < 0 && link->failure == 0) link->failure = errorOf(c);
    // The callback runs once per stream with eol 0, then a last time with a positive value at the
    // end or a negative one on failure. Either end counts as listed, so connect() stops waiting.
    if (eol != 0) {
        link->listed = true;
        return;
    }
    if (info) link->consider(*info);
}

void PulseTap::Link::onInput(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    if (eol == 0 && info) static_cast<Link*>(self)->consider(*info); // gone meanwhile: nothing
}

void PulseTap::Link::onStream(pa_stream* s, void* self) {
    auto* m = static_cast<Monitor*>(self);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY: {
        const pa_sample_spec* got = pa_stream_get_sample_spec(s);
        if (!got || got->format != spec.format || got->channels != spec.channels) {
            // The slot stays taken and marked, so later changes to this playback stream don't open
            // it again and again; its removal clears the mark.
            m->refused = true;
            m->link->release(*m);
            return;
        }
        m->ready = true;
        break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        // PulseAudio ends a recording whose playback stream moved to another sink: made again there. One
        // that never came up is left until its stream changes.
        const bool wasReady = m->ready;
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_read_callback(s, nullptr, nullptr);
        pa_stream_unref(s); // the stream holds a reference of its own while it calls us
        m->stream = nullptr;
        m->ready = false;
        if (wasReady) m->link->ask(m->input);
        break;
    }
    default:
        break;
    }
}

// Every chunk peeked is dropped, holes too, or the stream stalls.
void PulseTap::Link::onRead(pa_stream* s, std::size_t, void* self) {
    auto* m = static_cast<Monitor*>(self);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // No bytes means the queue is empty, and then there is nothing to drop.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        // A hole has a size but no data. Like a chunk with a broken frame or misaligned floats, it
        // reaches absorb() as null with 0 frames; a chunk of 3840 bytes arrives as 480 frames.
        const bool whole =
            data && bytes % frameBytes == 0 && reinterpret_cast<std::uintptr_t>(data) % alignof(float) == 0;
        if (whole)
            m->link->owner.absorb(m->buffer, static_cast<const float*>(data), bytes / frameBytes);
        else
            m->link->owner.absorb(m->buffer, nullptr, 0);
        pa_stream_drop(s);
    }
}

// The tap.

PulseTap::PulseTap() : link_(std::make_unique<Link>(*this)) {}

PulseTap::~PulseTap() {
    disconnect();
}

// Returns once the server has confirmed the subscription and listed its streams, and throws a
// Failure otherwise. What was made before a throw stays in the link for disconnect(), which must
// run before another connect(), since loop and tap are overwritten here.
void PulseTap::connect() {
    Link& k = *link_;
    check();
    k.loop = pa_threaded_mainloop_new();
    if (!k.loop) throw Failure(badObject, "no connection object");
    pa_threaded_mainloop_set_name(k.loop, "Kestrove.tap");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kestrove");
    k.tap = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(k.loop), "Kestrove", props);
    pa_proplist_free(props);
    if (!k.tap) throw Failure(badObject, "no connection object");
    // The loop's thread does not run yet, so no lock is needed up to the start below.
    if (pa_context_connect(k.tap, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw serverFailure(errorOf(k.tap));
    if (pa_threaded_mainloop_start(k.loop) < 0) throw Failure(badObject, "its thread did not start");
    k.running = true;

    // Polls `answered` under the loop's lock, 40 times 25 ms at most, stopping when cancelled.
    auto await = [&](auto answered) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            check();
            {
                // Held only for the look at the state: the loop's thread needs the lock to make
                // progress, so the sleep comes after its release.
                LoopLock hold(k.loop);
                const pa_context_state_t state = pa_context_get_state(k.tap);
                if (!PA_CONTEXT_IS_GOOD(state)) throw serverFailure(errorOf(k.tap));
                if (answered(state)) return;
            }
            std::this_thread::sleep_for(attemptDelay);
        }
        throw Failure(notRunning, "the server did not answer in time");
    };
    await([](pa_context_state_t state) { return state == PA_CONTEXT_READY; });
    check();

    {
        LoopLock hold(k.loop);
        // Subscribed before listing, so that a stream which starts in between is not missed. One
        // reported both ways is harmless, since consider() finds its slot.
        pa_context_set_subscribe_callback(k.tap, Link::onEvent, &k);
        k.io = true;
        pa_operation* subscribe =
            pa_context_subscribe(k.tap, PA_SUBSCRIPTION_MASK_SINK_INPUT, Link::onSubscribed, &k);
        pa_operation* list = pa_context_get_sink_input_info_list(k.tap, Link::onListed, &k);
        done(subscribe);
        done(list);
        if (!subscribe || !list) throw serverFailure(errorOf(k.tap));
    }
    await([&](pa_context_state_t) {
        // Tested first, because a failed listing or subscription also sets its done flag.
        if (k.failure != 0) throw serverFailure(k.failure);
        return k.listed && k.subscribed;
    });
    check();
}

void PulseTap::disconnect() {
    // Comes first, so that a connect() still waiting can give up.
    cancel();
    Link& k = *link_;
    if (!k.loop) return;
    {
        std::unique_ptr<LoopLock> hold;
        // Before the thread runs there is nothing to lock against, so a connect() that failed
        // early is taken down without the lock.
        if (k.running) hold = std::make_unique<LoopLock>(k.loop);
        for (auto& m : k.device) {
            k.release(m);
            m.input = PA_INVALID_INDEX;
            m.refused = false;
        }
        if (k.tap) {
            pa_context_set_subscribe_callback(k.tap, nullptr, nullptr);
            pa_context_set_state_callback(k.tap, nullptr, nullptr);
            pa_context_disconnect(k.tap);
        }
        k.io = false;
    }
    // The lock was released at the end of the block above; stopping waits for the loop's thread,
    // which could not end while we held it.
    if (k.running) pa_threaded_mainloop_stop(k.loop);
    k.running = false;
    // Let go only once the thread has ended, when no callback can be using it.
    if (k.tap) pa_context_unref(k.tap);
    k.tap = nullptr;
    pa_threaded_mainloop_free(k.loop);
    k.loop = nullptr;
    // Cleared for the next connect(), which would otherwise take the old answers for new ones.
    k.listed = k.subscribed = false;
    k.failure = 0;
}

// Counts the recordings that came up in our format, not the slots taken. Takes the loop's lock, so
// it must not be called from the loop's own thread.
int PulseTap::recording() const {
    Link& k = *link_;
    if (!k.loop || !k.running) return 0;
    LoopLock hold(k.loop);
    int n = 0;
    for (const auto& m : k.device) n += m.ready ? 1 : 0;
    return n;
}

} // namespace kestrove
