#pragma once
// The system audio tap: hears what other programs play and keeps the loudest buffer since it was last
// read. This half is the shared state and the measuring; the sound server's side (`connect`,
// `disconnect`) is the platform's.
//
// Three threads meet here. The meter's control queue runs `connect()` and `disconnect()`, never at the same
// time. The audio thread feeds `absorb`, which never allocates or waits: it only try-locks `reading` and
// drops the buffer while the lock is busy. The main thread takes the peak and cancels under the same lock,
// for a few instructions.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace kestrove {

class BeatTap {
public:
    struct Reading {
        bool cancelled = false;    // set once the tap is being torn down; never cleared
        std::optional<float> peak; // the largest buffer loudness (0…1) since the last read
    };

    // Why `connect()` could not finish; `status` is the sound server's error number, or one of the codes
    // below, and `detail` the server's words for it. `what()` is the text for the user, in plain words;
    // `logText()` names the code, for the log.
    class Failure : public std::exception {
    public:
        explicit Failure(std::int32_t status, std::string detail = {});
        std::int32_t status() const { return status_; }
        const char* what() const noexcept override;
        std::string logText() const;

    private:
        std::int32_t status_;
        std::string detail_;
    };
    // `connect()` stopped because the tap is being torn down. Never shown.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "cancelled"; }
    };

    static constexpr std::int32_t badObject = 560947818;   // '!obj': no connection object
    static constexpr std::int32_t notRunning = 1937010544; // 'stop': the server did not answer in time

    // One measured buffer is this many frames (about 10.7 ms at 48 kHz), however the server chunks them.
    static constexpr std::size_t bufferFrames = 512;
    // The frames gathered so far towards one buffer, one per stream heard.
    struct Buffer {
        double squares = 0; // sum of the squared mono samples
        std::size_t frames = 0;
    };

    BeatTap() = default;
    virtual ~BeatTap() = default;
    BeatTap(const BeatTap&) = delete;
    BeatTap& operator=(const BeatTap&) = delete;

    // Control queue. Sets up the listening and starts it; throws `Failure`, or `Cancelled` once
    // cancelled. May block for about a second.
    virtual void connect() = 0;
    // Control queue. Tears down whatever exists and cancels; never fails; repeatable.
    virtual void disconnect() = 0;

    // Audio thread. Adds `frames` interleaved stereo frames to `buffer`; each full buffer's loudness, the
    // root mean square of (L + R) / 2, becomes the peak when larger. `stereo` null is a hole: nothing is
    // measured and the buffer starts again.
    void absorb(Buffer& buffer, const float* stereo, std::size_t frames) noexcept;

    // Main thread. Takes the peak, leaving none.
    std::optional<float> takePeak();
    // Any thread. Cancels: no more peaks, and a connection under way stops at its next check.
    void cancel();
    bool cancelled() const;

protected:
    // Throws `Cancelled` when cancelled.
    void check() const;

    mutable std::mutex lock_; // guards `reading_`
    Reading reading_;

private:
    void measured(float rms) noexcept;
};

} // namespace kestrove
