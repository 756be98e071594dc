// The score game's tick, reported beside its time as "tick_percent": the
// share of the tick's 10 ms interval it takes.
//
// - BM_TickFullQueue: one tick while playing a 2000-note score (40 pages of
//   5 systems of 10 notes) with the evaluation queue full (1024 reports:
//   note starts, pitch verdicts and onset results of the notes around the
//   beat), the navigator following the beat and the presentation layer
//   taking the marks and results. Filling the queue (audio-thread work) is
//   not timed.
// - BM_TickEmptyQueue: the same tick with nothing queued.

#include "SCRLNavigator.h"
#include "SCRLPresentationLayer.h"
#include "SCRLTakeHandOver.h"
#include "SCRLTickMachine.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"

#include "CCDirector.h"
#include "JexBorderPanel.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"

#include "ScoreBenchStage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using namespace engine2d;

// LeakSanitizer looks this hook up by its unmangled name, hence the C linkage. Leaks with
// libfontconfig.so in their allocation stack are left out of its report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}


namespace {

using scorebench::Stage;
// The view, the layer and the note head rectangles all use this size, so their coordinates agree.
constexpr int kWidth = scorebench::kWidth;
constexpr int kHeight = scorebench::kHeight;

std::unique_ptr<ScoreLayout> makeScore(int pages, int systems, int notesPerSystem)
{
    return scorebench::makeScore(pages, systems, notesPerSystem, false);
}

// The tick's calls on the real navigator and presentation layer, as the
// scene makes them.
class BenchHost : public scrl::TickHost {
public:
    // Keeps plain pointers and owns none of the three; they must outlive the host.
    BenchHost(ScoreLayout* layout, SCRLNavigator* navigator, SCRLPresentationLayer* layer)
        : m_layout(layout), m_navigator(navigator), m_layer(layer)
    {
    }
    // The song position the tick sees. Only runTicks moves it, between ticks, so it stands still
    // during one.
    double beat = 0.0;

    bool gameSceneShown() override { return true; }
    double currentBeat() override { return beat; }
    uint32_t playerMoves() override { return 0; }
    scrl::ViewPoint viewPosition() override { return m_view; }
    // Keeps the exact position for viewPosition() but hands the layer whole pixels, with x negated
    // and fractions cut off: (12.7, 30.9) becomes (-12, 30).
    void scrollScoreTo(float x, float y) override
    {
        m_view = {x, y};
        m_layer->setScrollOffset(static_cast<int>(-x), static_cast<int>(y));
    }
    float maxScroll() override { return m_navigator->getScoreHeight(); }
    // Moves the navigator first, so the offset returned belongs to beat b. The view itself is not
    // scrolled here; that happens in scrollScoreTo().
    scrl::ViewPoint followBeat(double b, float ticks) override
    {
        m_navigator->update(b, ticks);
        m_layer->setInputLevel(0.5f);
        const NavigatorRect scroll = m_navigator->getScrollOffset();
        return {static_cast<float>(scroll.rect.x), static_cast<float>(scroll.rect.y)};
    }
    // The cursor comes from the navigator's last update or seek, not from the beat passed in. It
    // ends 10 below the rectangle: y = 100 and h = 50 give 100 to 160.
    void showPosition(double, float ticks) override
    {
        m_layer->advance(ticks);
        const NavigatorRect c = m_navigator->getCursorRect();
        m_layer->setCursor(c.rect.x, c.rect.y, c.rect.y + c.rect.h + 10, 0);
    }
    void showRange() override {}
    void showCountInDigit(int) override {}
    void musicCameIn(double) override {}
    void seekToLoopStart() override {}
    void loopCameRound(double b) override { m_navigator->seek(b); }
    void clearSequencerLoop() override {}
    void setScrollTarget(float y) override { m_navigator->setScrollAmount(y); }
    void showControls(bool, bool, bool) override {}
    void showAccuracy(int hits, int count, double mean) override { m_layer->showAccuracy(hits, count, mean); }
    void enableRootPanel() override {}
    bool clockRunning() override { return false; }
    // So large that no run can use it up.
    double clockRemaining() override { return 1e64; }
    void showCountdown() override {}
    void clockExpired() override {}
    void submitResults() override {}
    // Adds the row that onsetResult() later removes under the same id. An id the layout does not
    // know gets no row.
    void noteStarted(int noteId) override
    {
        m_layer->syncMarkCursor();
        if (const LayoutNote* note = m_layout->findNoteById(noteId)) {
            const LayoutRect r = note->headRect(kWidth);
            m_layer->addMarkRow(noteId, static_cast<float>(r.y), static_cast<float>(r.h));
        }
    }
    void onsetResult(int noteId, int stored) override
    {
        m_layer->setNoteResult(noteId, stored);
        m_layer->syncMarkCursor();
        m_layer->removeMarkRow(noteId);
    }
    void pitchResult(int noteId, bool correct) override { m_layer->markProgress(noteId, correct); }

private:
    ScoreLayout* m_layout;
    SCRLNavigator* m_navigator;
    SCRLPresentationLayer* m_layer;
    scrl::ViewPoint m_view;
};

// Ticks frameSeconds apart (0.01: one a tick; 0.1: a slow machine's ten
// frames a second, each tick stepping the view for ten).
void runTicks(benchmark::State& state, bool fullQueue, float frameSeconds = scrl::kTickSeconds)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    // 40 x 5 x 10 = 2000 notes.
    std::unique_ptr<ScoreLayout> layout = makeScore(40, 5, 10);
    ScoreTrackSet tracks;
    // Only the first track gets events, one for each note with just its id and start; the other
    // two stay empty.
    tracks.tracks.resize(3);
    for (const LayoutNote* note : layout->notes) {
        ScoreEvent event;
        event.id = note->id;
        event.start = note->start;
        tracks.tracks[0].events.push_back(event);
    }
    CCNode* view = CCNode::create();
    // The layer below comes from new and already holds its one reference, but a node from create()
    // needs this retain to last through the run. Both are released at the end.
    view->retain();
    view->setContentSize(CCSize(kWidth, kHeight));
    auto* layer = new SCRLPresentationLayer(CCSize(kWidth, kHeight));
    layer->init();
    JexBorderPanel root;
    layer->setRootPanel(&root);
    layer->setLayout(layout.get());
    layer->setTracks(tracks);
    {
        // The inner block destroys the host, the machine and the navigator before the layer and
        // the view they work on are released.
        SCRLNavigator navigator(view);
        navigator.setLayout(layout.get());
        navigator.init({});
        navigator.seek(0);

        scrl::TakeHandOver handOver;
        handOver.newLesson(layout->notes.size());
        scrl::TakeFields take;
        // Set by hand, as no scene starts a take here. The fields and the hand-over are declared
        // before the machine built on them, so they outlive it.
        take.tickScheduled = true;
        take.viewReady = true;
        take.playing = true;
        scrl::TickMachine machine(handOver, take.bind());
        BenchHost host(layout.get(), &navigator, layer);
        const double end = layout->length();
        const int notes = static_cast<int>(layout->notes.size());
        double elapsed = 0.0;
        for (auto _ : state) {
            if (fullQueue) {
                // The notes around the beat: a start, verdicts, the onset.
                const int first = static_cast<int>(host.beat);
                // Eight records go to each note: a start, six verdicts that alternate wrong and
                // right, then an onset result. 1024 records thus cover 128 notes.
                for (size_t i = 0; i < scrl::TakeHandOver::kQueueCapacity; ++i) {
                    // The whole part of the beat serves as the first note's number and wraps at
                    // the end of the score: first = 1990 and i = 100 give (1990 + 12) % 2000 = 2.
                    const int id = (first + static_cast<int>(i / 8)) % notes;
                    switch (i % 8) {
                    case 0:
                        handOver.noteStarted(id, 60);
                        break;
                    case 7:
                        handOver.onsetResult(id, static_cast<int>(i % 3));
                        break;
                    default:
                        handOver.pitchResult(id, i % 2 == 0);
                        break;
                    }
                }
            }
            // Only the tick lies between the two clock readings; filling the queue and moving the
            // beat stay outside.
            const auto started = std::chrono::steady_clock::now();
            machine.tick(host, frameSeconds);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            state.SetIterationTime(seconds);
            elapsed += seconds;
            // Two beats a second: a tick of 0.01 s moves 0.02 beats, one of 0.1 s moves 0.2.
            host.beat += 2.0 * static_cast<double>(frameSeconds);
            // Past the end the score starts over, so a run can have any number of iterations. The
            // navigator must go back along with the beat.
            if (host.beat > end) {
                host.beat = 0.0;
                navigator.seek(0);
            }
        }
        // Guards the division when no iteration ran.
        const double perTick = state.iterations() > 0 ? elapsed / static_cast<double>(state.iterations()) : 0.0;
        // A tick of 50 microseconds reads as 0.5. The base stays 10 ms even when frameSeconds is
        // 0.1.
        state.counters["tick_percent"] = perTick / 0.010 * 100.0;
        // Each filled pass offers a whole queue's worth, so records the queue could not take show
        // up here.
        state.counters["dropped"] = static_cast<double>(handOver.droppedRecords());
    }
    // The panel lives on this stack frame, so the layer lets go of it before its own release.
    layer->setRootPanel(nullptr);
    layer->release();
    view->release();
}

void BM_TickFullQueue(benchmark::State& state)
{
    runTicks(state, true);
}
// Without manual time the benchmark would ignore SetIterationTime() and count the filling of the
// queue as well.
BENCHMARK(BM_TickFullQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Set against BM_TickFullQueue, this shows how much of a tick goes into handling the reports.
void BM_TickEmptyQueue(benchmark::State& state)
{
    runTicks(state, false);
}
BENCHMARK(BM_TickEmptyQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TickTenFramesASecond(benchmark::State& state)
{
    runTicks(state, true, 0.1f);
}
BENCHMARK(BM_TickTenFramesASecond)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// Stands outside the unnamed namespace because a member of scorebench::Stage can only be defined
// in a namespace that encloses it.
const char* scorebench::Stage::program()
{
    return "scene_tick";
}
