// What the audio thread hands the score game's main thread during a take:
// the evaluator's per-note reports, the end of a take with its results, and
// the loop's passes. The audio side only records; the tick takes
// everything and acts on it.
//
// Threads:
// - Audio thread (one producer): noteStarted, onsetResult, pitchResult,
//   loopWrapped and endOfTake. None of them allocates, locks, waits or
//   prints: the records go onto a fixed-size queue (a full queue drops the
//   record and counts it), the end of a take is written into a buffer of its
//   own and swapped into the middle of a triple buffer, so it never waits
//   for the main thread and a later end never tears an earlier one.
// - Main thread (one consumer): every other call. takeEnd, takeLoopWrap and
//   drain never wait. newLesson waits, at most for one endOfTake copy in
//   progress, and drops whatever the previous lesson left: queued records,
//   an end of take not yet taken and a pending loop pass. An end of take that
//   arrives while newLesson holds the buffers is dropped (it belongs to the
//   previous lesson).
//
// Takes: the main thread numbers each take as it starts it (startTake) and
// hands the number to the player with its play command; the audio side
// gives the number of the playback that ended with its end (the player's
// playingTake). takeEnd hands over only an end of the take in progress: an
// end of a take stopped or started again before the player carried out the
// stop or play is dropped, as is one arriving after stopTake.
#pragma once

#include "TGX_Evaluator.h"

#include "VLSpscQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scrl {

// One evaluator report, as queued.
struct EvaluationRecord {
    enum Kind : int32_t {
        kNoteStarted = 0,  // value: the pitch (not used)
        kOnset = 1,        // value: the onset result, 0 = not played
        kPitch = 2,        // value: 1 correct, 0 wrong
    };
    int32_t kind = kNoteStarted;
    int32_t noteId = 0;
    int32_t value = 0;
    uint32_t lesson = 0;  // the lesson it was recorded for
};

// The end of a take as the main thread receives it.
struct TakeEnd {
    uint32_t take = 0;             // the number of the take that ended (startTake)
    bool submitRequested = false;  // the take ended in a mode that submits
    int hitCount = 0;
    double meanScore = 0.0;        // mean onset deviation of the hit notes, 0 with none
    size_t resultCount = 0;
};

class TakeHandOver {
public:
    static constexpr size_t kQueueCapacity = 1024;

    TakeHandOver();
    TakeHandOver(const TakeHandOver&) = delete;
    TakeHandOver& operator=(const TakeHandOver&) = delete;

    // --- Main thread ---

    // A new lesson of noteCount expected notes: result storage for that many
    // (an end of take with more keeps the first noteCount), and nothing of
    // the previous lesson is handed over any more.
    void newLesson(size_t noteCount);
    size_t capacity() const { return capacity_; }
    // Whether the next end of take asks for a submission (assessment and
    // replay modes).
    void setSubmitOnEnd(bool on) { submitOnEnd_.store(on, std::memory_order_release); }

    // A take starts: its number (never 0), for the play command. From now on
    // only an end of this take is handed over.
    uint32_t startTake();
    // The take in progress is stopped: no end is handed over until the next
    // startTake.
    void stopTake() { currentTake_ = 0; }
    // The take in progress (0: none).
    uint32_t currentTake() const { return currentTake_; }

    // The last end of take not yet taken, when it is of the take in
    // progress: its results copied into results (replacing what it held)
    // and its summary into end. False when there is none (an end of another
    // take is dropped then).
    bool takeEnd(std::vector<NoteResult>& results, TakeEnd& end);
    // True once after one or more loop passes reported since the last call.
    bool takeLoopWrap() { return loopWrapped_.exchange(false, std::memory_order_acq_rel); }
    // Hands every queued record of the current lesson to visit (records of
    // an earlier lesson are dropped); returns the number handed on.
    template <typename Visit>
    size_t drain(Visit&& visit);

    uint64_t droppedRecords() const { return droppedRecords_.load(std::memory_order_relaxed); }
    uint64_t droppedEnds() const { return droppedEnds_.load(std::memory_order_relaxed); }
    // Ends of take replaced by a later one before the main thread took them
    // (a take stopped and started again just as it ended).
    uint64_t replacedEnds() const { return replacedEnds_.load(std::memory_order_relaxed); }
    // Ends of another take than the one in progress, dropped by takeEnd
    // (main thread).
    uint64_t staleEnds() const { return staleEnds_; }

    // --- Audio thread ---

    void noteStarted(int noteId, int pitch) { push({EvaluationRecord::kNoteStarted, noteId, pitch, 0}); }
    void onsetResult(int noteId, int result) { push({EvaluationRecord::kOnset, noteId, result, 0}); }
    void pitchResult(int noteId, bool correct) { push({EvaluationRecord::kPitch, noteId, correct ? 1 : 0, 0}); }
    void loopWrapped() { loopWrapped_.store(true, std::memory_order_release); }
    // The take numbered `take` ended with these results (count of them at
    // data).
    void endOfTake(const NoteResult* data, size_t count, uint32_t take);

private:
    struct Slot {
        std::unique_ptr<NoteResult[]> results;
        TakeEnd end;
    };
    static constexpr uint32_t kFresh = 4;  // in middle_: the middle slot holds an end not yet taken

    void push(EvaluationRecord record);

    VLSpscQueue<EvaluationRecord, kQueueCapacity> queue_;
    std::atomic<uint32_t> lesson_{0};
    std::atomic<bool> submitOnEnd_{false};
    std::atomic<bool> loopWrapped_{false};
    std::atomic<uint64_t> droppedRecords_{0};
    std::atomic<uint64_t> droppedEnds_{0};
    std::atomic<uint64_t> replacedEnds_{0};

    // The triple buffer of ends of take: the audio side writes slots_[back_],
    // the main thread reads slots_[front_], middle_ holds the third index
    // (with kFresh when it holds an end not yet taken).
    Slot slots_[3];
    size_t capacity_ = 0;          // results per slot (changed under busy_)
    std::atomic<uint32_t> middle_{1};
    uint32_t back_ = 0;            // audio side (and newLesson under busy_)
    uint32_t front_ = 2;           // main thread
    uint32_t currentTake_ = 0;     // main thread
    uint32_t lastTake_ = 0;        // main thread: the last number given
    uint64_t staleEnds_ = 0;       // main thread
    std::atomic<bool> busy_{false};  // endOfTake in progress, or newLesson holding the slots
};

template <typename Visit>
size_t TakeHandOver::drain(Visit&& visit)
{
    const uint32_t lesson = lesson_.load(std::memory_order_relaxed);
    size_t handed = 0;
    EvaluationRecord record;
    while (queue_.pop(record)) {
        if (record.lesson != lesson)
            continue;
        visit(record);
        ++handed;
    }
    return handed;
}

} // namespace scrl
