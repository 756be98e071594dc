#include "SCRLTakeHandOver.h"

#include <algorithm>
#include <thread>

namespace scrl {

TakeHandOver::TakeHandOver()
{
    newLesson(0);
}

void TakeHandOver::newLesson(size_t noteCount)
{
    // The audio side holds the slots only while it copies one end of take.
    while (busy_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    lesson_.fetch_add(1, std::memory_order_relaxed);
    for (Slot& slot : slots_) {
        slot.results = std::make_unique<NoteResult[]>(noteCount);
        slot.end = TakeEnd{};
    }
    capacity_ = noteCount;
    back_ = 0;
    middle_.store(1, std::memory_order_relaxed);
    front_ = 2;
    currentTake_ = 0;
    loopWrapped_.store(false, std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
}

uint32_t TakeHandOver::startTake()
{
    // Numbers are never used twice (0 means none), whatever the lesson.
    if (++lastTake_ == 0)
        ++lastTake_;
    currentTake_ = lastTake_;
    return currentTake_;
}

bool TakeHandOver::takeEnd(std::vector<NoteResult>& results, TakeEnd& end)
{
    // Only this thread clears kFresh, so an end seen here is still there
    // when the exchange takes it (perhaps a newer one by then).
    if ((middle_.load(std::memory_order_acquire) & kFresh) == 0)
        return false;
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
    const Slot& slot = slots_[front_];
    if (slot.end.take == 0 || slot.end.take != currentTake_) {
        ++staleEnds_;
        return false;
    }
    results.assign(slot.results.get(), slot.results.get() + slot.end.resultCount);
    end = slot.end;
    return true;
}

void TakeHandOver::endOfTake(const NoteResult* data, size_t count, uint32_t take)
{
    if (busy_.exchange(true, std::memory_order_acquire)) {
        // newLesson is replacing the slots: this take belongs to the lesson
        // being left.
        droppedEnds_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = slots_[back_];
    const size_t n = data ? std::min(count, capacity_) : 0;
    int hits = 0;
    double deviations = 0.0;
    for (size_t i = 0; i < n; ++i) {
        slot.results[i] = data[i];
        if (data[i].hit) {
            ++hits;
            deviations += data[i].onsetDeviation;
        }
    }
    slot.end.take = take;
    slot.end.submitRequested = submitOnEnd_.load(std::memory_order_acquire);
    slot.end.hitCount = hits;
    slot.end.meanScore = hits > 0 ? deviations / hits : 0.0;
    slot.end.resultCount = n;
    const uint32_t previous = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    if (previous & kFresh)
        replacedEnds_.fetch_add(1, std::memory_order_relaxed);
    back_ = previous & 3;
    busy_.store(false, std::memory_order_release);
}

void TakeHandOver::push(EvaluationRecord record)
{
    record.lesson = lesson_.load(std::memory_order_relaxed);
    if (!queue_.push(record))
        droppedRecords_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace scrl
