#include "SCRLTakeHandOver.h"

#include <algorithm>
#include <thread>

namespace scrl {

TakeHandOver::TakeHandOver()
{
    newLesson(0);
}

void TakeHandOver::newLesson(size_t noteCount, const std::vector<int32_t>& noteIds)
{
    std::vector<int32_t> ids = noteIds;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto judgedIn = std::make_unique<uint32_t[]>(ids.size());
    // The audio side holds the slots only while it copies one end of take.
    while (busy_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    lesson_.fetch_add(1, std::memory_order_relaxed);
    for (Slot& slot : slots_) {
        slot.results = std::make_unique<NoteResult[]>(noteCount);
        slot.end = TakeEnd{};
    }
    capacity_ = noteCount;
    noteIds_.swap(ids);
    judgedIn_.swap(judgedIn);
    freshTake_.store(0, std::memory_order_relaxed);
    back_ = 0;
    middle_.store(1, std::memory_order_relaxed);
    front_ = 2;
    currentTake_ = 0;
    loopWrapped_.store(false, std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
}

uint32_t TakeHandOver::startTake(bool playsOn)
{
    // Numbers are never used twice (0 means none), whatever the lesson.
    if (++lastTake_ == 0)
        ++lastTake_;
    currentTake_ = lastTake_;
    // Published before the number goes to the player with the play command,
    // so the audio side sees it by the time this take can end.
    if (!playsOn)
        freshTake_.store(currentTake_, std::memory_order_release);
    return currentTake_;
}

void TakeHandOver::noteStarted(int noteId, int pitch, uint32_t take)
{
    push({EvaluationRecord::kNoteStarted, noteId, pitch, 0});
    // A try-lock: while newLesson replaces the table the note belongs to
    // the lesson being left.
    if (take == 0 || busy_.exchange(true, std::memory_order_acquire))
        return;
    const auto at = std::lower_bound(noteIds_.begin(), noteIds_.end(), noteId);
    if (at != noteIds_.end() && *at == noteId)
        judgedIn_[static_cast<size_t>(at - noteIds_.begin())] = take;
    busy_.store(false, std::memory_order_release);
}

bool TakeHandOver::judgedSinceFresh(int32_t noteId) const
{
    const auto at = std::lower_bound(noteIds_.begin(), noteIds_.end(), noteId);
    if (at == noteIds_.end() || *at != noteId)
        return true;
    const uint32_t fresh = freshTake_.load(std::memory_order_acquire);
    const uint32_t judged = judgedIn_[static_cast<size_t>(at - noteIds_.begin())];
    if (fresh == 0)
        return true;  // no take started yet: nothing to tell apart
    // Take numbers grow (wrapping after 2^32); a take at or after the fresh
    // one judged it.
    return judged != 0 && static_cast<int32_t>(judged - fresh) >= 0;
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
        // A verdict the evaluator kept from before this take started afresh
        // (a note the take never reached) is no hit of this take.
        if (slot.results[i].hit && !judgedSinceFresh(data[i].noteId)) {
            slot.results[i].hit = false;
            slot.results[i].onsetDeviation = 0.0;
        }
        if (slot.results[i].hit) {
            ++hits;
            deviations += slot.results[i].onsetDeviation;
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
