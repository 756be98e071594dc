/*
 * Carries formatted lines from the threads that log to a writer thread that prints them, without a
 * lock. write claims a position through head_, formats into its slot of a fixed ring and publishes
 * it by the slot's sequence; drain takes slots in order through tail_ and frees them for the next
 * lap. start launches the thread that drains about every 10 ms, and stop joins it.
 */
#include "VLAudioLog.h"

#include <chrono>
#include <cstdarg>

VLAudioLog& VLAudioLog::shared()
{
    static VLAudioLog log;
    return log;
}

VLAudioLog::VLAudioLog() : slots_(new Slot[kCapacity])
{
    // Sequence i marks slot i as free for position i, which is what write looks for on the first
    // lap.
    for (size_t i = 0; i < kCapacity; ++i)
        slots_[i].sequence.store(i, std::memory_order_relaxed);
}

VLAudioLog::~VLAudioLog()
{
    stop();
    delete[] slots_;
}

void VLAudioLog::write(const char* format, ...)
{
    if (!enabled())
        return;
    // A bounded multi-producer ring: each slot's sequence says whether it is
    // free for the producer at this position or holds a line for the reader.
    size_t pos = head_.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        // The mask wraps correctly only while kCapacity is a power of two.
        slot = &slots_[pos & (kCapacity - 1)];
        const size_t seq = slot->sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                break;
        } else if (diff < 0) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            pos = head_.load(std::memory_order_relaxed);
        }
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(slot->text, kLineSize, format, args);
    va_end(args);
    if (n < 0)
        slot->text[0] = '\0';
    // One record is one line: drop a trailing newline the format carried.
    size_t len = n < 0 ? 0 : (static_cast<size_t>(n) < kLineSize ? static_cast<size_t>(n) : kLineSize - 1);
    while (len > 0 && slot->text[len - 1] == '\n')
        slot->text[--len] = '\0';
    // The release makes the finished text visible to the reader that acquires pos + 1.
    slot->sequence.store(pos + 1, std::memory_order_release);
}

size_t VLAudioLog::drain(const std::function<void(const char* line)>& sink)
{
    size_t count = 0;
    char line[kLineSize];
    for (;;) {
        size_t pos = tail_.load(std::memory_order_relaxed);
        Slot* slot = &slots_[pos & (kCapacity - 1)];
        const size_t seq = slot->sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
        if (diff < 0)
            return count;  // empty, or the producer is still writing this slot
        if (diff > 0 || !tail_.compare_exchange_strong(pos, pos + 1, std::memory_order_relaxed))
            continue;  // another reader took it
        // Copied before the slot is freed, as a producer may overwrite it from then on.
        for (size_t i = 0; i < kLineSize; ++i) {
            line[i] = slot->text[i];
            if (line[i] == '\0')
                break;
        }
        line[kLineSize - 1] = '\0';
        slot->sequence.store(pos + kCapacity, std::memory_order_release);
        sink(line);
        ++count;
    }
}

void VLAudioLog::start(FILE* out)
{
    if (running_.exchange(true))
        return;
    setEnabled(true);
    writer_ = std::thread([this, out] {
        const auto print = [out](const char* line) { std::fprintf(out, "%s\n", line); };
        while (running_.load(std::memory_order_acquire)) {
            if (drain(print) > 0)
                std::fflush(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Prints what arrived during the last sleep; out must stay open until stop has joined.
        drain(print);
        std::fflush(out);
    });
}

void VLAudioLog::stop()
{
    if (!running_.load())
        return;
    setEnabled(false);
    running_.store(false, std::memory_order_release);
    if (writer_.joinable())
        writer_.join();
}
