// The evaluator's thread adds mark rows, verdicts and note results while the
// main thread moves the cursor, walks the marks and the results as a frame
// does and clears them. No GL here (the drawing goes to a recording canvas),
// so that the ThreadSanitizer pass sees only our own threads.

#include "SCRLDynamicLayer.h"
#include "SCRLNoteResults.h"

#include "RecordingCanvas.h"
#include "SceneTestLayouts.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace engine2d;

namespace {

// The layer is reference counted, so the unique_ptr gives back its reference instead of deleting
// the object.
struct Release {
    void operator()(CCObject* object) const { object->release(); }
};

TEST(SCRLMarksConcurrent, RowsVerdictsAndResultsWhileTheMainThreadDrawsAndClears)
{
    CCPoolManager::sharedPoolManager()->push();
    ScoreLayout layout;
    LayoutPage* page = scenestest::addPage(layout, 0.75f);
    LayoutSystem* system = scenestest::addSystem(page, 0.2f, 0.1f);
    constexpr int kNotes = 16;
    ScoreTrack track;
    for (int i = 0; i < kNotes; ++i) {
        scenestest::addNote(system, i, 0.05f * static_cast<float>(i), static_cast<float>(i), 1.0f);
        ScoreEvent event;
        event.id = i;
        event.start = static_cast<float>(i);
        track.events.push_back(event);
    }
    layout.computeCursorSpeeds();
    ScoreTrackSet set;
    // Both tracks hold the same 16 event ids, so a note could be met twice; the box count below
    // checks that it isn't.
    set.tracks = {track, track};
    SCRLNoteResults results;
    results.assign(set);

    std::unique_ptr<SCRLDynamicLayer, Release> layer(new SCRLDynamicLayer(CCSize(1024, 768)));
    scenestest::RecordingCanvas canvas;
    layer->setCanvas(&canvas);
    layer->setLayout(&layout);
    layer->setCursorRect(1, 100, 200, 0);
    layer->syncMarkCursor();

    std::atomic<bool> done{false};
    // Since kNotes is even, a key has the parity of its round: even keys get result 2 and odd ones
    // -1. The two progress calls run through all four pairs of outcomes in six rounds.
    std::thread evaluator([&] {
        for (int round = 0; round < 2000; ++round) {
            const int key = round % kNotes;
            layer->addMarkRow(key, 100.0f, 10.0f);
            layer->markProgress(key, round % 3 != 0);
            layer->markProgress(key, round % 2 == 0);
            results.setNoteResult(key, round % 2 == 0 ? 2 : -1);
            if (round % 5 == 0) {
                layer->syncMarkCursor();
            }
            layer->removeMarkRow(round % 4 == 0 ? key : -1);
        }
        done.store(true);
    });

    int frames = 0;
    // At least ten frames run even when the evaluator is done first, so drawing and clearing get
    // exercised whatever the timing.
    while (!done.load() || frames < 10) {
        // The cursor only moves forward, as it does between two seeks.
        layer->setCursorRect(1 + frames * 3, 100, 200, 0);
        canvas.clear();
        layer->draw();
        int boxes = 0;
        results.forEachBox(layout.notes, 0, [&](const LayoutNote*, int result) {
            EXPECT_TRUE(result == 2 || result == -1) << result;
            ++boxes;
        });
        EXPECT_LE(boxes, kNotes) << "the shared index gives each note at most one box";
        const int verdict = layer->getCursorVerdict();
        EXPECT_TRUE(verdict >= 0 && verdict <= 2) << verdict;
        for (const SCRLDynamicLayer::MarkRow& row : layer->copyMarkRows()) {
            for (size_t i = 1; i < row.green.size(); ++i) {
                EXPECT_LT(row.green[i - 1], row.green[i]) << "columns grow to the right";
            }
        }
        // The clears fall at arbitrary points of the evaluator's rounds; a multiple of 64 is one
        // of 16 too, so there both blocks run in the same frame.
        if (frames % 16 == 0) {
            layer->clearMarkRows();
            results.clearFrom(8.0);
        }
        if (frames % 64 == 0) {
            results.clearAll();
            layer->removeMarkRow(-1);
        }
        ++frames;
    }
    // Joined before the last clear, or the evaluator could add a row between it and the check for
    // none.
    evaluator.join();
    layer->clearMarkRows();
    EXPECT_TRUE(layer->copyMarkRows().empty());
    // canvas was declared after the layer and would be destroyed before it, so the layer, which
    // was given its address, is released here while canvas still exists.
    layer.reset();
    CCPoolManager::sharedPoolManager()->pop();
}

} // namespace
