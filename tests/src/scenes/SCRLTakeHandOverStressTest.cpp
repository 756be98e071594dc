// The audio side of a take (evaluation reports, ends of take, loop passes)
// at random on one thread, against the tick, the transport and reloads on
// another, through the hand-over alone: no GL and no audio engine, so the
// ThreadSanitizer pass sees only the two threads and the hand-over.
//
// The audio thread plays a small player: the main thread's controls reach
// it through a command queue, a play carrying the number of the take it
// starts; it ends a take only while playing, with that number, and stops
// itself then; and a reload waits until it has stopped (as loading waits for
// the block in progress), so every end of take belongs to the lesson it was
// played in. The main thread stops and plays again, often at once, so ends
// of a take come after the main thread has stopped it or started the next.

#include "SCRLTakeHandOver.h"
#include "SCRLTickMachine.h"

#include "SCRLTickFakes.h"
#include "VLSpscQueue.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace scrl;

namespace {

enum Control : int32_t { kPlay, kStop, kSeek, kReload };

struct Command {
    Control control = kPlay;
    int32_t lesson = 0;
    uint32_t take = 0;  // kPlay: the take it starts
};

constexpr int kMaxNotes = 8;

TEST(SCRLTakeHandOverStress, EveryEndOfTakeIsHandledOnceAgainstTickTransportAndReloads)
{
    const unsigned seed = vltest::testSeed();
    TakeHandOver handOver;
    TakeFields state;
    TickMachine machine(handOver, state.bind());
    scenestest::FakeTickHost host;

    VLSpscQueue<Command, 256> commands;
    std::atomic<int32_t> stoppedForLesson{-1};  // the audio side's acknowledgement of a reload
    std::atomic<bool> done{false};
    std::atomic<long> published{0};

    std::thread audio([&] {
        std::mt19937 random(seed + 1);
        bool playing = false;
        uint32_t take = 0;
        int32_t lesson = 0;
        int notes = 1;
        NoteResult results[kMaxNotes];
        while (!done.load(std::memory_order_acquire)) {
            Command c;
            while (commands.pop(c)) {
                switch (c.control) {
                case kPlay:
                    playing = true;
                    take = c.take;
                    break;
                case kStop:
                    playing = false;
                    break;
                case kSeek:
                    break;
                case kReload:
                    playing = false;
                    lesson = c.lesson;
                    notes = 1 + lesson % kMaxNotes;
                    stoppedForLesson.store(lesson, std::memory_order_release);
                    break;
                }
            }
            const int what = static_cast<int>(random() % 100);
            const int id = lesson * 1000 + static_cast<int>(random() % static_cast<unsigned>(notes));
            if (what < 30) {
                handOver.noteStarted(id, 60);
            } else if (what < 60) {
                handOver.pitchResult(id, what % 2 == 0);
            } else if (what < 75) {
                handOver.onsetResult(id, what % 3);
            } else if (what < 80) {
                handOver.loopWrapped();
            } else if (what < 84 && playing) {
                // The pass that ends a take takes a while: the main thread
                // may stop it or start the next meanwhile. Every result
                // carries the take's number.
                std::this_thread::yield();
                for (int i = 0; i < notes; ++i)
                    results[i] = {lesson * 1000 + i, random() % 2 == 0, static_cast<double>(take)};
                handOver.endOfTake(results, static_cast<size_t>(notes), take);
                published.fetch_add(1, std::memory_order_relaxed);
                playing = false;  // the player stops itself at the end
            } else if (what > 97) {
                std::this_thread::yield();
            }
        }
    });

    std::mt19937 random(seed);
    int32_t lesson = 0;
    int mode = 0;
    long takenByTick = 0;
    long takenByTransport = 0;
    long submittedByTick = 0;
    long mustSubmit = 0;
    std::set<uint32_t> submitted;
    bool submittedTwice = false;
    int wrongLessonReports = 0;
    int endsNotFinished = 0;
    int endsOfAnotherTake = 0;
    long restarts = 0;

    // An end just handed over belongs to the take in progress, and so do
    // its results.
    auto checkTaken = [&] {
        bool same = state.lastTake != 0 && state.lastTake == handOver.currentTake();
        for (const NoteResult& r : state.results)
            same = same && r.onsetDeviation == static_cast<double>(state.lastTake);
        if (!same)
            ++endsOfAnotherTake;
    };

    host.onSubmit = [&] {
        if (!submitted.insert(state.lastTake).second)
            submittedTwice = true;
    };

    auto send = [&](Command c) {
        // The audio thread drains it all the time; a full queue only waits.
        while (!commands.push(c))
            std::this_thread::yield();
    };
    auto transport = [&](Control control) {
        if (machine.collectEnd()) {
            ++takenByTransport;
            checkTaken();
        }
        uint32_t take = 0;
        switch (control) {
        case kPlay:
            state.submitRequested = false;
            state.playing = true;
            state.optionsShown = false;
            take = handOver.startTake();
            break;
        case kStop:
            handOver.stopTake();
            state.playing = false;
            state.finished = false;
            break;
        default:
            break;
        }
        send({control, lesson, take});
    };
    auto reload = [&] {
        ++lesson;
        send({kReload, lesson});
        while (stoppedForLesson.load(std::memory_order_acquire) != lesson)
            std::this_thread::yield();
        // An end of take the player made before it stopped belongs to the
        // lesson being left; loading drops it with everything else queued.
        if (machine.collectEnd()) {
            ++takenByTransport;
            checkTaken();
        }
        mode = static_cast<int>(random() % 3);
        handOver.newLesson(static_cast<size_t>(1 + lesson % kMaxNotes));
        handOver.setSubmitOnEnd(mode != 1);
        state = TakeFields{};
        state.tickScheduled = true;
        state.autoSubmit = static_cast<int>(random() % 3);
    };
    reload();

    // At least 20000 steps, 300 ends of take, 10 of them taken by the tick
    // and 10 that came after their take was stopped or followed, however the
    // two threads are scheduled.
    for (long step = 0; step < 20000 || ((published.load(std::memory_order_relaxed) < 300 || takenByTick < 10 ||
                                          handOver.staleEnds() < 10) &&
                                         step < 20000000);
         ++step) {
        if (step % 64 == 0)
            std::this_thread::yield();
        const int what = static_cast<int>(random() % 100);
        if (!state.tickScheduled || what < 2) {
            reload();
        } else if (what < 60) {
            const uint32_t before = state.lastTake;
            const size_t submittedBefore = submitted.size();
            host.evaluation.clear();
            machine.tick(host);
            for (const scenestest::EvaluationCall& call : host.evaluation) {
                if (call.noteId / 1000 != lesson)
                    ++wrongLessonReports;
            }
            if (state.lastTake != before) {
                // The tick took an end of take: it is in state 5 now, and
                // submitted in this very tick when the launch allows it.
                ++takenByTick;
                checkTaken();
                if (machine.lastTickState() != kSCRLStateFinished)
                    ++endsNotFinished;
                if (mode != 1 && state.autoSubmit > 0) {
                    ++mustSubmit;
                    if (submitted.size() == submittedBefore + 1 && submitted.count(state.lastTake))
                        ++submittedByTick;
                }
            }
        } else if (what < 75) {
            if (state.viewReady && !state.playing)
                transport(kPlay);
        } else if (what < 80) {
            transport(kStop);
        } else if (what < 85) {
            // Stop and play again at once, as a restart does.
            if (state.viewReady) {
                transport(kStop);
                transport(kPlay);
                ++restarts;
            }
        } else if (what < 95) {
            transport(kSeek);
        } else {
            // Options: touch a flag the walk reads.
            state.optionsShown = !state.optionsShown;
        }
    }
    done.store(true, std::memory_order_release);
    audio.join();
    // What the audio side left behind is taken last.
    if (machine.collectEnd()) {
        ++takenByTransport;
        checkTaken();
    }

    // An end can be replaced before it is taken, or dropped as another
    // take's, only when the main thread stopped or started a take just as
    // one ended (the commands reached the player after its end).
    EXPECT_EQ(published.load(), takenByTick + takenByTransport + static_cast<long>(handOver.replacedEnds()) +
                                    static_cast<long>(handOver.staleEnds()))
        << "an end of take was lost or taken twice";
    EXPECT_EQ(endsOfAnotherTake, 0) << "an end was applied to a take that did not produce it";
    EXPECT_GT(handOver.staleEnds(), 0u) << "no end came after its take was stopped or followed";
    EXPECT_GT(takenByTick, 0) << "the walk never reached an end of take";
    EXPECT_EQ(endsNotFinished, 0);
    EXPECT_EQ(submittedByTick, mustSubmit);
    EXPECT_FALSE(submittedTwice);
    EXPECT_EQ(wrongLessonReports, 0) << "a report of an earlier lesson reached the display";
    EXPECT_EQ(handOver.droppedEnds(), 0u);
    std::printf("ends %ld (tick %ld, transport %ld, replaced %llu, of another take %llu), restarts %ld, "
                "submitted %zu, records dropped %llu\n",
                published.load(), takenByTick, takenByTransport,
                static_cast<unsigned long long>(handOver.replacedEnds()),
                static_cast<unsigned long long>(handOver.staleEnds()), restarts, submitted.size(),
                static_cast<unsigned long long>(handOver.droppedRecords()));
}

} // namespace
