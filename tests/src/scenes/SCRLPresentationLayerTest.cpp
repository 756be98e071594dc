/*
 * Exercises the presentation layer of a lesson on a four-note layout, with a recording canvas in
 * place of the screen. Setters and advance() change the layer's state, and frame() clears the
 * canvas and draws once, so boxes, bars and meters are read after it. The fixture calls init()
 * before a layout is set; tests that need one call setLayout() themselves, and since that clears
 * the results, tracks meant to be drawn are set after it. Expected positions follow from the 1024
 * x 768 size, with y counted from the bottom.
 */
#include "SCRLPresentationLayer.h"

#include "RecordingCanvas.h"
#include "ScenesTestSupport.h"

#include "JexBorderPanel.h"
#include "label_nodes/CCLabelTTF.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine2d;
using scenestest::DrawCall;
using scenestest::RecordingCanvas;

namespace {

constexpr float kW = 1024.0f;
constexpr float kH = 768.0f;

// SetUp creates the layer with one reference, and TearDown gives that up before the base class
// takes down its own set-up. The layer gets only the addresses of the panel and the canvas, which
// are members here; the panel is unhooked before the release.
class SCRLPresentationLayerTest : public scenestest::ScenesGLTest {
protected:
    void SetUp() override
    {
        ScenesGLTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here; layer then stays null, which TearDown allows for.
        if (HasFatalFailure()) {
            return;
        }
        LayoutPage* page = scenestest::addPage(layout, 0.75f);
        system = scenestest::addSystem(page, 0.1f, 0.1f);
        // Keys 10 to 13 at x 0.1, 0.3, 0.5 and 0.7, starting on beats 0 to 3.
        for (int i = 0; i < 4; ++i) {
            scenestest::addNote(system, 10 + i, 0.1f + 0.2f * static_cast<float>(i), static_cast<float>(i), 1.0f);
        }
        layout.computeCursorSpeeds();
        layer = new SCRLPresentationLayer(CCSize(kW, kH));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(layer->init());
        initOutput = testing::internal::GetCapturedStdout();
        layer->setRootPanel(&root);
        layer->setCanvas(&canvas);
    }
    void TearDown() override
    {
        if (layer) {
            layer->setRootPanel(nullptr);
            layer->release();
        }
        ScenesGLTest::TearDown();
    }
    void frame()
    {
        canvas.clear();
        layer->draw();
    }
    // A track of events with the keys and results.
    static ScoreTrack track(const std::vector<std::pair<int, int>>& events)
    {
        ScoreTrack out;
        float start = 0.0f;
        for (const auto& [key, result] : events) {
            ScoreEvent event;
            event.id = key;
            event.start = start;
            event.result = result;
            // Events follow one beat apart, so an event's index is also its start beat; the check
            // of clearResultsFrom(2.0) relies on this.
            start += 1.0f;
            out.events.push_back(event);
        }
        return out;
    }
    // The input level bars drawn (colour (p, 0.5, 1 - p, 1)).
    std::vector<DrawCall> bars(float p) const { return canvas.solids(ccColor4F{p, 0.5f, 1.0f - p, 1.0f}); }

    ScoreLayout layout;
    LayoutSystem* system = nullptr;
    SCRLPresentationLayer* layer = nullptr;
    JexBorderPanel root;
    RecordingCanvas canvas;
    std::string initOutput;
};

TEST_F(SCRLPresentationLayerTest, InitBuildsTheDynamicLayerLabelsStarsAndIcons)
{
    EXPECT_EQ(initOutput, "SCRLPresentationLayer::init()");
    ASSERT_NE(layer->getDynamicLayer(), nullptr);
    EXPECT_EQ(layer->getDynamicLayer()->getParent(), layer);
    ASSERT_NE(layer->getScoreLabel(), nullptr);
    EXPECT_EQ(layer->getScoreLabel()->getZOrder(), 1000);
    EXPECT_EQ(layer->getScoreLabel()->getOpacity(), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(layer->getStar(i), nullptr);
        EXPECT_EQ(layer->getStar(i)->getOpacity(), 0);
    }
    ASSERT_NE(layer->getMetronomeIcon(), nullptr);
    const float m = layer->getMetronomeIcon()->getContentSize().width;
    // The scale brings the image to a share of the layer's width: 0.16 x 1024 = 163.84 for the
    // metronome, 0.36 x 1024 = 368.64 for the play icon. The same m serves for the play and
    // microphone icons, which holds only while the images are equally wide.
    EXPECT_FLOAT_EQ(layer->getMetronomeIcon()->getScale(), 0.16f * kW / m);
    EXPECT_FLOAT_EQ(layer->getPlayIcon()->getScale(), 0.36f * kW / m);
    EXPECT_TRUE(layer->getNoteMarks().empty()) << "no layout at init";

    layer->resize(CCSize(2048, 1536));
    EXPECT_FLOAT_EQ(layer->getMicIcon()->getScale(), 0.16f * 2048 / m);
    EXPECT_EQ(layer->getContentSize().width, 2048.0f);
}

TEST_F(SCRLPresentationLayerTest, AccuracyTexts)
{
    struct Case {
        int hits, total;
        const char* score;
        const char* accuracy;
    };
    // The percentage is the result post's (truncated, so 100% only with
    // every note hit).
    const Case cases[] = {
        {7, 9, "77%", "7 out of 9 = 77%"},
        {1, 3, "33%", "1 out of 3 = 33%"},
        {2, 3, "66%", "2 out of 3 = 66%"},
        {0, 0, "0%", "0 out of 0 = 0%"},
        {3, 3, "100%", "3 out of 3 = 100%"},
        {58, 62, "93%", "58 out of 62 = 93%"},
        {61, 62, "98%", "61 out of 62 = 98%"},
    };
    // A scroll other than 0 shows that it is added to the label heights: 768 / 1.5 + 100 = 612 and
    // 768 / 3 + 100 = 356.
    layer->setScrollOffset(0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy);
        layer->setStarsEnabled(true);
        layer->showAccuracy(c.hits, c.total, 0.0);
        EXPECT_STREQ(layer->getScoreLabel()->getString(), c.score);
        EXPECT_STREQ(layer->getAccuracyLabel()->getString(), c.accuracy);
        EXPECT_EQ(layer->getScoreLabel()->getOpacity(), 255);
        EXPECT_EQ(layer->getAccuracyLabel()->getOpacity(), 255);
        EXPECT_EQ(layer->getScoreLabel()->getPosition(), CCPoint(kW / 2, kH / 1.5f + 100));
        EXPECT_EQ(layer->getAccuracyLabel()->getPosition(), CCPoint(kW / 2, kH / 3 + 100));
        // Five stars stand for every note hit, so 7 of 9 gives about 3.89; a total of 0 must give
        // 0 and not a division by zero.
        const float target = c.total ? static_cast<float>(c.hits) / static_cast<float>(c.total) * 5.0f : 0.0f;
        EXPECT_FLOAT_EQ(layer->getStarsTarget(), target);
    }
}

TEST_F(SCRLPresentationLayerTest, StarsAnimateAndSoundTheArpeggioOnlyWhenEnabled)
{
    std::vector<int> sounded;
    layer->setStarSound([&](int pitch, int velocity) {
        EXPECT_EQ(velocity, 100);
        sounded.push_back(pitch);
    });
    layout.keyTonic = 2;
    layer->setLayout(&layout);
    layer->showAccuracy(3, 3, 0.0);
    EXPECT_FALSE(layer->isStarsAnimating()) << "stars are off by default";
    layer->updateStars(0.0);
    EXPECT_TRUE(sounded.empty());

    layer->setStarsEnabled(true);
    layer->showAccuracy(2, 4, 0.0);
    // 20 is the opacity of an unlit star; showAccuracy sets the target but lights nothing until
    // the stars are stepped.
    EXPECT_EQ(layer->getStar(0)->getOpacity(), 20);
    // The limit of 100 steps keeps the test from hanging if the stars never settle. The target is
    // 2 / 4 x 5 = 2.5 stars, and the half star adds no third note.
    for (int i = 0; i < 100 && layer->isStarsAnimating(); ++i) {
        layer->updateStars(0.0);
    }
    EXPECT_FALSE(layer->isStarsAnimating());
    EXPECT_FLOAT_EQ(layer->getStarsShown(), 2.5f);
    EXPECT_EQ(sounded, (std::vector<int>{38, 42})) << "tonic + 36 + 0 and + 4";
    EXPECT_EQ(layer->getStar(0)->getOpacity(), 255);
    EXPECT_EQ(layer->getStar(2)->getOpacity(), 155) << "half a star: 0.5 x 200 + 55";
    EXPECT_EQ(layer->getStar(3)->getOpacity(), 20);
}

// The fade is stepped by the ticks (advance) and shown by the frames.
TEST_F(SCRLPresentationLayerTest, PlayIconFadesAndThenIsLeftAlone)
{
    // The play fade starts at 0.5, so the icon shows 0.5 x 255 = 127.5, cut to 127. One unit of
    // advance() takes off 0.01, and 0.49 x 255 = 124.95 gives 124.
    layer->setPlaying(true);
    EXPECT_FLOAT_EQ(layer->getPauseFade(), 0.0f);
    frame();
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 127);
    EXPECT_EQ(layer->getPlayIcon()->getPosition(), CCPoint(kW / 2, kH / 2));
    frame();
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 127) << "a frame without a tick shows the same";
    layer->advance(1.0f);
    frame();
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 124);
    for (int i = 0; i < 60; ++i) {
        layer->advance(1.0f);
        frame();
    }
    EXPECT_LT(layer->getPlayFade(), 0.0f);
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 0) << "faded out";
    const float frozen = layer->getPlayFade();
    // The layer would not set 77 here, so finding it after another tick and frame proves that the
    // icon was not written.
    layer->getPlayIcon()->setOpacity(77);
    layer->advance(1.0f);
    frame();
    EXPECT_EQ(layer->getPlayFade(), frozen) << "no longer updated";
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 77);

    layer->setPlaying(false);
    // Pausing starts the pause fade at 0.5 and sets the play fade to exactly 0, which is not yet
    // below zero: the next frame still writes it, and opacity 0 replaces the 77.
    EXPECT_FLOAT_EQ(layer->getPauseFade(), 0.5f);
    EXPECT_FLOAT_EQ(layer->getPlayFade(), 0.0f);
    frame();
    EXPECT_EQ(layer->getPauseIcon()->getOpacity(), 127);
    EXPECT_EQ(layer->getPlayIcon()->getOpacity(), 0);
}

// Stepped every 1/10, 1/30, 1/60 or 1/100 s, the icon fade and the stars
// are where 100 steps a second have them at every 0.1 s, and the star
// arpeggio has sounded as many notes.
TEST_F(SCRLPresentationLayerTest, FadesAndStarsKeepTheirSpeedAtAnyFrameRate)
{
    layout.keyTonic = 0;
    layer->setLayout(&layout);
    layer->setStarsEnabled(true);
    struct Sample {
        float playFade;
        float stars;
        size_t sounds;
    };
    std::vector<std::vector<Sample>> byRate;
    for (int rate : {100, 60, 30, 10}) {
        size_t sounds = 0;
        layer->setStarSound([&](int, int) { ++sounds; });
        // The rates share one layer, so each round has to restart the fade and the stars, or it
        // would begin where the last one ended.
        layer->clearResults();
        layer->setPlaying(true);
        layer->showAccuracy(4, 5, 0.0);  // a target of 4 stars
        std::vector<Sample> samples;
        for (int sample = 0; sample < 10; ++sample) {
            // A sample covers 0.1 s, which is 10 units at each rate: 10 x 1, 6 x 1.67, 3 x 3.33 or
            // 1 x 10.
            for (int i = 0; i < rate / 10; ++i)
                layer->advance(100.0f / static_cast<float>(rate));
            samples.push_back({layer->getPlayFade(), layer->getStarsShown(), sounds});
        }
        byRate.push_back(samples);
    }
    const std::vector<Sample>& at100 = byRate[0];
    // After ten units the fade is 0.5 - 0.1 = 0.4 and 0.8 of a star is lit; after 50 units all 4
    // are. The first note is already out at 0.8, so it does not wait for a full star.
    EXPECT_NEAR(at100[0].playFade, 0.4f, 1e-4f);
    EXPECT_NEAR(at100[0].stars, 0.8f, 1e-4f);
    EXPECT_EQ(at100[0].sounds, 1u);
    EXPECT_NEAR(at100[4].stars, 4.0f, 1e-4f);
    EXPECT_EQ(at100[9].sounds, 4u);
    for (size_t r = 1; r < byRate.size(); ++r) {
        for (size_t i = 0; i < at100.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "rate " << r << " at " << (i + 1) * 0.1 << " s");
            // At 0.5 s (i = 4) the fade is about zero and rounding decides its sign, so that
            // sample is left out. Later only the sign is compared, because the fade stops at its
            // first value below zero and that depends on the step: about -0.01 with steps of 1,
            // -0.1 with steps of 10.
            if (at100[i].playFade >= 1e-3f) {
                EXPECT_NEAR(byRate[r][i].playFade, at100[i].playFade, 1e-4f);
            } else if (i > 4) {
                EXPECT_LT(byRate[r][i].playFade, 0.0f) << "faded out";
            }
            EXPECT_NEAR(byRate[r][i].stars, at100[i].stars, 1e-4f);
            EXPECT_EQ(byRate[r][i].sounds, at100[i].sounds);
        }
    }
}

TEST_F(SCRLPresentationLayerTest, ResultBoxesTakeTheResultsColourAndShareOneNoteIndex)
{
    ScoreTrackSet set;
    set.tempo = 90.0f;
    // Keys 10..13 with results 2, 1, -1, 3; the second track repeats keys
    // 10 and 11, which the shared index has already passed.
    set.tracks.push_back(track({{10, 2}, {11, 1}, {12, -1}, {13, 3}}));
    set.tracks.push_back(track({{10, 3}, {11, 3}}));
    // This first hand-over is there to show that setLayout takes the results away; the set is
    // given again afterwards for the drawing.
    layer->setTracks(set);
    layer->setLayout(&layout);
    EXPECT_EQ(layer->results().result(0, 0), 0) << "setLayout clears the results";
    layer->setTracks(set);
    EXPECT_FLOAT_EQ(layer->results().tracks().tempo, 90.0f);
    frame();
    const int results[] = {2, 1, -1, 3};
    size_t boxes = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto drawn = canvas.solids(SCRLPresentationLayer::boxColor(results[i]));
        const LayoutRect head = layout.notes[static_cast<size_t>(i)]->headRect(static_cast<int>(kW));
        ASSERT_EQ(drawn.size(), 1u) << canvas.text();
        // The layout measures y down from the top and the canvas up from the bottom, hence kH
        // minus the edges of the rectangle.
        EXPECT_EQ(drawn[0].a, CCPoint(static_cast<float>(head.x), kH - static_cast<float>(head.y)));
        EXPECT_EQ(drawn[0].b, CCPoint(static_cast<float>(head.x + head.w), kH - static_cast<float>(head.y + head.h)));
        boxes += drawn.size();
    }
    EXPECT_EQ(boxes, 4u) << "the second track's events get no box";
    const ccColor4F cyan = SCRLPresentationLayer::boxColor(3);
    EXPECT_EQ(cyan.r, 0.0f);
    EXPECT_EQ(cyan.g, 0.8f);
    EXPECT_EQ(cyan.b, 0.8f);
    EXPECT_EQ(cyan.a, 0.6f);

    // Result 0 is the filter: no box.
    layer->setNoteResult(13, 0);
    layer->setNoteResult(10, 1);
    frame();
    EXPECT_EQ(canvas.solids(cyan).size(), 0u);
    EXPECT_EQ(canvas.solids(SCRLPresentationLayer::boxColor(1)).size(), 2u);

    layer->setResultBoxesEnabled(false);
    frame();
    EXPECT_TRUE(canvas.solids(SCRLPresentationLayer::boxColor(1)).empty());
    layer->setResultBoxesEnabled(true);

    // From beat 2 on the results go; earlier ones stay.
    layer->clearResultsFrom(2.0);
    EXPECT_EQ(layer->results().result(0, 1), 1);
    EXPECT_EQ(layer->results().result(0, 2), 0);
    // A key's result goes to its events in both tracks: key 10 is event 0 of each, though only the
    // first track's event is drawn.
    layer->setResultsForKeys({10, 12}, 2);
    EXPECT_EQ(layer->results().result(0, 2), 2);
    EXPECT_EQ(layer->results().result(1, 0), 2);

    // The debug filter gives every event a box, result 0 included.
    layer->setDebugOverlays(true);
    // The filter leaves out the events whose result equals it, not those below it: a -1 got its
    // box under filter 0. No result used here is -4, so nothing is held back.
    EXPECT_EQ(layer->getResultFilter(), -4);
    EXPECT_TRUE(layer->getDynamicLayer()->isGridVisible());
    layer->clearResults();
    frame();
    EXPECT_EQ(canvas.solids(SCRLPresentationLayer::boxColor(0)).size(), 4u);
    layer->setDebugOverlays(false);
    EXPECT_EQ(layer->getResultFilter(), 0);
}

TEST_F(SCRLPresentationLayerTest, AnUnchangedScrollOffsetMakesNoCall)
{
    // The panel moves against the scroll on both axes, while the dynamic layer takes the vertical
    // part only: its x offset ends at 0 although the scroll is 3.
    layer->setScrollOffset(3, 40);
    EXPECT_EQ(root.getBounds().origin, CCPoint(-3, -40));
    EXPECT_EQ(layer->getDynamicLayer()->getOffsetY(), 40);
    // Marks that a call would overwrite.
    root.setBounds(CCRect(7, 7, 10, 10));
    layer->getDynamicLayer()->setOffset(1, 2);
    layer->setScrollOffset(3, 40);
    EXPECT_EQ(root.getBounds().origin, CCPoint(7, 7));
    EXPECT_EQ(layer->getDynamicLayer()->getOffsetY(), 2);
    layer->setScrollOffset(3, 41);
    EXPECT_EQ(root.getBounds().origin, CCPoint(-3, -41));
    EXPECT_EQ(layer->getDynamicLayer()->getOffsetX(), 0);
    EXPECT_EQ(layer->getScroll(), CCPoint(3, 41));
}

TEST_F(SCRLPresentationLayerTest, FlashInputLevelGivesExactlyOneTallBar)
{
    layer->setScrollOffset(10, 100);
    layer->setInputLevel(0.5f);
    layer->flashInputLevel(false);
    frame();
    ASSERT_EQ(bars(0.5f).size(), 1u);
    // The bar starts at the negated x scroll and is 0.5 x 1024 = 512 wide. With a vertical scroll
    // of 100 it runs from 102 to 114, and the flash stretches that to 100 to 120.
    EXPECT_EQ(bars(0.5f)[0].a, CCPoint(-10, 114));
    EXPECT_EQ(bars(0.5f)[0].b, CCPoint(-10 + kW / 2, 102));
    layer->flashInputLevel(true);
    frame();
    ASSERT_EQ(bars(0.5f).size(), 1u);
    EXPECT_EQ(bars(0.5f)[0].a, CCPoint(-10, 120));
    EXPECT_EQ(bars(0.5f)[0].b, CCPoint(-10 + kW / 2, 100));
    frame();
    EXPECT_EQ(bars(0.5f)[0].a, CCPoint(-10, 114)) << "only one frame";
}

TEST_F(SCRLPresentationLayerTest, EdgeMetersShowOnlyWithALevel)
{
    layer->setLevels(0, 0, 0.7f, 0.4f);
    frame();
    EXPECT_EQ(canvas.calls.size(), 1u) << "the input bar alone\n" << canvas.text();
    EXPECT_EQ(layer->getMetronomeIcon()->getOpacity(), 0);

    layer->setLevels(65, 13, 0.5f, 1.0f);
    // The first two levels come out as shares of 65: 65 / 65 = 1 and 13 / 65 = 0.2. The icon
    // opacities below are 60 times these, so 60 and 12.
    EXPECT_FLOAT_EQ(layer->getLevel1(), 1.0f);
    EXPECT_FLOAT_EQ(layer->getLevel2(), 0.2f);
    frame();
    const auto left = canvas.solids(ccColor4F{1, 1, 1, 1});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].a, CCPoint(0, kH));
    EXPECT_EQ(left[0].b, CCPoint(0.2f * kW, 0));
    const auto leftFill = canvas.solids(ccColor4F{1 / 1.2f, 1 / 1.2f, 1 / 1.2f, 1});
    ASSERT_EQ(leftFill.size(), 1u);
    EXPECT_EQ(leftFill[0].a, CCPoint(0, kH / 2));
    EXPECT_EQ(layer->getMetronomeIcon()->getOpacity(), 60);
    EXPECT_EQ(layer->getMetronomeIcon()->getPosition(), CCPoint(0.1f * kW, kH / 2));
    EXPECT_EQ(layer->getMicIcon()->getOpacity(), 12);
    EXPECT_NEAR(layer->getMicIcon()->getPosition().x, 0.9f * kW, 0.001f);
    EXPECT_EQ(layer->getMicIcon()->getPosition().y, kH / 2);
}

TEST_F(SCRLPresentationLayerTest, NoteMarksAreMadeByInitWhenALayoutIsSet)
{
    scenestest::addNote(system, 20, 0.9f, 4.0f, 1.0f, 0);  // a rest: no marks
    // The fixture's layer ran init() without a layout and so has no marks; this one gets the
    // layout first. With the rest the layout has five notes, but four marks are expected.
    auto* second = new SCRLPresentationLayer(CCSize(kW, kH));
    second->setLayout(&layout);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(second->init());
    testing::internal::GetCapturedStdout();
    // A reference to the layer's own list, so the changes made below show through it; it must not
    // be read after the release.
    const auto& marks = second->getNoteMarks();
    ASSERT_EQ(marks.size(), 4u);
    const LayoutNote* note = layout.notes[1];
    const float x = static_cast<float>(note->cursorRect(static_cast<int>(kW), 0.0f).x);
    const float s = static_cast<float>(note->systemRect(static_cast<int>(kW)).y);
    EXPECT_EQ(marks[1].key, 11);
    // The mark sits 5 to the right of the note's cursor position and 30 above the top of its
    // system, turned into upward y.
    EXPECT_EQ(marks[1].correct->getPosition(), CCPoint(x + 5, kH - (s - 30)));
    EXPECT_FLOAT_EQ(marks[1].incorrect->getScale(), 0.2f);
    second->showNoteMark(11, 1);
    EXPECT_EQ(marks[1].correct->getOpacity(), 255);
    EXPECT_EQ(marks[1].shown, 1);
    second->showNoteMark(11, -1);
    EXPECT_EQ(marks[1].incorrect->getOpacity(), 255);
    EXPECT_EQ(marks[1].correct->getOpacity(), 0);
    second->clearResults();
    EXPECT_EQ(marks[1].incorrect->getOpacity(), 0);
    second->release();
}

TEST_F(SCRLPresentationLayerTest, ForwardsToTheDynamicLayer)
{
    SCRLDynamicLayer* dynamic = layer->getDynamicLayer();
    layer->setLayout(&layout);
    EXPECT_EQ(dynamic->getLayout(), &layout);
    layer->setCursor(100, 10, 20, 3);
    EXPECT_EQ(dynamic->getCursor().spare, 3);
    layer->setLoopStartMarker(5, 6, 7, 8);
    layer->setLoopEndMarker(9, 10, 11, 12);
    EXPECT_EQ(dynamic->getLoopEnd().bottom, 11);
    layer->setLoopStartVisible(false);
    layer->setLoopEndVisible(false);
    layer->setCursorVisible(false);
    layer->setMarksVisible(false);
    EXPECT_FALSE(dynamic->isLoopStartVisible() || dynamic->isLoopEndVisible() || dynamic->isCursorVisible() ||
                 dynamic->isMarksVisible());
    layer->syncMarkCursor();
    layer->addMarkRow(11, 50, 10);
    layer->setCursor(110, 10, 20, 3);
    layer->markProgress(11, true);
    EXPECT_EQ(dynamic->copyMarkRows().at(0).green.size(), 10u);
    layer->removeMarkRow(11);
    EXPECT_TRUE(dynamic->copyMarkRows().empty());
    layer->setBox(1, 2, 3, 4);
    EXPECT_EQ(dynamic->copyBoxes().size(), 1u);
    // Clearing reaches the dynamic layer too: from beat 0 on, it also takes away the box set
    // above.
    layer->clearResultsFrom(0.0);
    EXPECT_TRUE(dynamic->copyBoxes().empty());
    layer->moveTo(CCPoint(3, 4));
    EXPECT_EQ(layer->getPosition(), CCPoint(3, 4));
    layer->setPosition(5, 6);
    EXPECT_EQ(layer->getPosition(), CCPoint(5, 6));
}

} // namespace
