#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <thread>

// A trace log that real-time code may write to: off by default, and when on,
// a write formats one line into a fixed slot of a lock-free ring and returns.
// It never blocks, allocates, locks or touches a file; a full ring drops the
// line and counts it. Lines are taken out on another thread: by drain, or by
// the writer thread that start() runs until stop().
//
// Threads: write and enabled from any thread (several producers at once);
// drain from one consumer thread at a time; setEnabled, start and stop from
// the main thread.
class VLAudioLog {
public:
    static constexpr size_t kLineSize = 160;  // longer lines are cut
    static constexpr size_t kCapacity = 1024;  // lines held before dropping

    // The process's log, used by the audio code.
    static VLAudioLog& shared();

    VLAudioLog();
    ~VLAudioLog();
    VLAudioLog(const VLAudioLog&) = delete;
    VLAudioLog& operator=(const VLAudioLog&) = delete;

    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

    // printf-style; does nothing while the log is off. A trailing newline is
    // not needed (each line is one record).
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Hands every waiting line to sink, oldest first; returns the count.
    size_t drain(const std::function<void(const char* line)>& sink);

    // Lines dropped because the ring was full.
    size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Turns the log on and starts a thread that copies the lines to out every
    // 10 ms; stop() drains what is left, ends the thread and turns it off.
    void start(FILE* out);
    void stop();

private:
    struct Slot {
        std::atomic<size_t> sequence{0};
        char text[kLineSize];
    };

    std::atomic<bool> enabled_{false};
    std::atomic<size_t> dropped_{0};
    alignas(64) std::atomic<size_t> head_{0};  // next slot to fill
    alignas(64) std::atomic<size_t> tail_{0};  // next slot to read
    Slot* slots_;

    std::thread writer_;
    std::atomic<bool> running_{false};
};

// Writes to the shared log only when it is on, so the arguments cost nothing
// otherwise.
#define VL_AUDIO_LOG(...)                                  \
    do {                                                   \
        if (VLAudioLog::shared().enabled())                \
            VLAudioLog::shared().write(__VA_ARGS__);       \
    } while (0)
