// The score game's takes as a player goes through them, on the whole scene
// with real lessons played through the process's audio engine (its stream
// never started) in 10 ms blocks, each followed by a tick: the count-in's
// digits and clicks wherever a take starts, a new take started from a
// result screen, the verdicts a new take keeps, the percentage the result
// screen shows beside the one posted, and the saving screen in the frame
// after Save score.
#include "SCRLScene.h"

#include "../analysis/EvaluatorTakes.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexScaledSlider.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexToggleButton.h"
#include "LayoutNote.h"
#include "SCRLDynamicLayer.h"
#include "SCRLNavigator.h"
#include "SCRLPresentationLayer.h"
#include "SCRLResultSubmission.h"
#include "ScoreGameTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLInstrument.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLTestSupport.h"
#include "VLVoice.h"

#include "label_nodes/CCLabelTTF.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace engine2d;

namespace {

// The metronome's bank: count-in and score clicks both sound on it.
constexpr int kMetronomeBank = 4;
// The piano: the reference voice's notes.
constexpr int kPianoBank = 0;

// The value of key in a post's body ("" when absent).
std::string valueOf(const std::string& body, const std::string& key)
{
    const std::string from = "&" + key + "=";
    size_t at = body.rfind(from);
    if (at == std::string::npos) {
        if (body.compare(0, key.size() + 1, key + "=") != 0)
            return "";
        at = 0;
    } else {
        at += 1;
    }
    at += key.size() + 1;
    return body.substr(at, body.find('&', at) - at);
}

class SCRLSceneTakeTest : public scenestest::ScoreGameTakeTest {
protected:
    // A fixture lesson; forceModeAssessment -10 is a practice launch, 1 an
    // assessed one; autoSubmit 1 posts an assessed take by itself.
    void launch(const std::string& file, int forceModeAssessment, int autoSubmit = 0, int tempo = 360)
    {
        SCRLGameInfo info = fastLesson(file, "lesson" + std::to_string(++launches));
        info.forceTempo = tempo;
        info.forceModeAssessment = forceModeAssessment;
        info.autoSubmit = autoSubmit;
        show(info);
        if (HasFatalFailure())
            return;
        step();  // the view home
        ASSERT_TRUE(scene->viewReady);
    }
    // Play pressed, its lines kept.
    void play()
    {
        testing::internal::CaptureStdout();
        scene->play();
        said += testing::internal::GetCapturedStdout();
    }
    // Loop ticked, as a click on its box.
    void tickLoop()
    {
        scene->loopCheck->setChecked(true);
        press(scene->loopCheck);
    }
    // The loop's sliders moved to [start, end), its end first, and Loop ticked.
    void loopOver(double start, double end)
    {
        slide(scene->loopEndSlider, end);
        slide(scene->loopStartSlider, start);
        tickLoop();
    }
    // The count-in or countdown digit the message line shows (0: none).
    int digitShown()
    {
        CCLabelTTF* label = scene->messageLabel->getLabel();
        const std::string text = scene->messageLabel->getText();
        if (!label || label->getOpacity() == 0 || text.empty() || text.size() > 2)
            return 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return 0;
        }
        return std::stoi(text);
    }
    // Where a node of the game scene stands in the window (lower-left
    // origin, points): the view's corner is (x, -y) in the scene.
    CCPoint onScreen(const CCPoint& p)
    {
        const CCPoint view = scene->viewPosition();
        return CCPoint(p.x - view.x, p.y + view.y);
    }
    CCPoint messageOnScreen() { return onScreen(scene->messageLabel->getLabel()->getPosition()); }
    CCPoint optionsButtonOnScreen() { return onScreen(scene->toolsButton->getImage()->getPosition()); }

    // The demo site's Ode to Joy, launched for practice as its page launches
    // it (part 1, lesson kind 2), at the fastest forced tempo.
    void launchOde()
    {
        const std::string lessons = std::string(VL_SOURCE_DIR) + "/tools/fake-lesson-site/demo/lessons/";
        SCRLGameInfo info = scenestest::lessonBundle(scratch, lessons + "ode.zml", "ode");
        std::filesystem::create_symlink(lessons + "ode1.png", info.bundleBase + "1.png");
        info.zmlScore = true;
        info.part = 1;
        info.kind = 2;
        info.forceTempo = 360;
        info.forceModeAssessment = -10;
        show(info);
        if (HasFatalFailure())
            return;
        step();  // the view home
        ASSERT_TRUE(scene->viewReady);
    }

    // The demo Ode as its page launches it (part 1, lesson kind 2), at the
    // fastest forced tempo: for practice (-10) or assessed (1), posted by
    // itself when autoSubmit is 1, started by a countdown of that many
    // seconds when above 1. The bundle is made once a test.
    void launchOdeAs(int forceModeAssessment, int autoSubmit, int countdown)
    {
        const std::string lessons = std::string(VL_SOURCE_DIR) + "/tools/fake-lesson-site/demo/lessons/";
        const std::string name = "ode" + std::to_string(++launches);
        SCRLGameInfo info = scenestest::lessonBundle(scratch, lessons + "ode.zml", name);
        std::filesystem::create_symlink(lessons + "ode1.png", info.bundleBase + "1.png");
        info.zmlScore = true;
        info.part = 1;
        info.kind = 2;
        info.forceTempo = 360;
        info.forceModeAssessment = forceModeAssessment;
        info.autoSubmit = autoSubmit;
        info.countdown = countdown;
        show(info);
    }

    std::vector<int> newClicks()
    {
        std::vector<int> pitches;
        for (const VLVoice* v : newVoices(kMetronomeBank, clickVoices))
            pitches.push_back(v->pitch);
        return pitches;
    }

    // What a take let hear and see: its clicks (the beat heard, the pitch),
    // the digit shown on each whole beat while it played, and the beats at
    // which a digit stood over the music.
    struct TakeHeard {
        std::vector<std::pair<double, int>> clicks;
        std::map<int, int> digitAt;
        std::vector<double> digitsDuringMusic;
    };
    // The count-in's clicks, one a beat from its first (the bar line two
    // bars before the music's) up to where the music comes in, accented on
    // its bar lines; the digits of its last bar only, each with its click;
    // none over the music; and the score's clicks going on to the last
    // beat and stopping with the last note.
    void expectCountInAndEnd(const TakeHeard& heard, int firstClick, int bar, double music, double lastNoteEnd)
    {
        std::vector<std::pair<int, int>> countIn;
        for (const auto& [beat, pitch] : heard.clicks) {
            if (beat < music - 0.05)
                countIn.emplace_back(static_cast<int>(std::lround(beat)), pitch);
        }
        std::vector<std::pair<int, int>> expectedCountIn;
        for (int beat = firstClick; beat < music; ++beat)
            expectedCountIn.emplace_back(beat, (beat - firstClick) % bar == 0 ? 46 : 47);
        EXPECT_EQ(countIn, expectedCountIn);
        std::map<int, int> expectedDigits;
        for (int beat = firstClick + bar; beat < music; ++beat)
            expectedDigits[beat] = beat - firstClick - bar + 1;
        EXPECT_EQ(heard.digitAt, expectedDigits);
        EXPECT_TRUE(heard.digitsDuringMusic.empty())
            << "digits over the music at " << ::testing::PrintToString(heard.digitsDuringMusic);
        ASSERT_FALSE(heard.clicks.empty());
        for (const auto& [beat, pitch] : heard.clicks)
            EXPECT_LT(beat, lastNoteEnd) << "a click (" << pitch << ") after the last note has ended";
        EXPECT_GE(heard.clicks.back().first, lastNoteEnd - 1.1) << "the last beat's click is missing";
    }

    // One frame: `blocks` audio blocks of 10 ms, then the tick, which the
    // frame drawn after it shows. What it shows as a count-in digit (0 for
    // none: a digit while no take plays is the page's countdown) and what
    // the game said in it.
    struct Frame {
        int countInDigit = 0;
        int countdownDigit = 0;
        std::string said;
        // Where said stood once the frame was ticked: what was said from
        // the frame before's end to this one's came before this frame was
        // drawn (presses between the frames included).
        size_t end = 0;
    };
    Frame frame(int blocks)
    {
        const size_t before = said.size();
        std::vector<float> out(441 * 2);
        testing::internal::CaptureStdout();
        for (int i = 0; i < blocks; ++i)
            VLAudioEngine::getInstance()->process(nullptr, out.data(), 441);
        scene->tick(0.01f * static_cast<float>(blocks));
        said += testing::internal::GetCapturedStdout();
        return {scene->playing ? digitShown() : 0, scene->playing ? 0 : digitShown(), said.substr(before),
                said.size()};
    }
    // The digits of the lines of text that match line (its first group).
    static std::vector<int> digitsOf(const std::string& text, const std::regex& line)
    {
        std::vector<int> digits;
        std::istringstream lines(text);
        std::smatch m;
        for (std::string one; std::getline(lines, one);) {
            if (std::regex_match(one, m, line))
                digits.push_back(std::stoi(m[1].str()));
        }
        return digits;
    }
    // The count-in digits lines say go (the message line shows them no
    // more from the next frame on).
    static std::vector<int> goneLines(const std::string& text)
    {
        static const std::regex line("count-in digit ([0-9]+) goes at beat -?[0-9.]+, clock [0-9.]+ s");
        return digitsOf(text, line);
    }
    // The count-in digits (or the countdown's) a frame's lines say are set
    // to show.
    static std::vector<int> digitLines(const std::string& text, bool countdown = false)
    {
        static const std::regex countIn("count-in digit ([0-9]+) shows at beat -?[0-9.]+, clock [0-9.]+ s");
        static const std::regex countdownLine("countdown digit ([0-9]+) shows, clock [0-9.]+ s");
        return digitsOf(text, countdown ? countdownLine : countIn);
    }

    int launches = 0;
    std::map<const VLVoice*, int32_t> clickVoices;
    std::vector<Frame> frames;
};

// The count-in from the start, from inside a bar in the middle and from the
// second beat of the last bar (3/4): every click of the count-in's last bar
// shows its digit, counting that bar's beats (1 on the bar line), no digit
// shows once the music comes in, and no click sounds once the last note
// has ended. The clicks before the last count-in bar show none, as from
// the start.
TEST_F(SCRLSceneTakeTest, CountInDigitsKeepStepWithTheClicksWhereverATakeStarts)
{
    launch("meter-3-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    const double lastNoteEnd = player->lastNoteEndBeat(kMetronomeBank);
    ASSERT_DOUBLE_EQ(lastNoteEnd, 12.0) << "four 3/4 bars of quarters";
    ASSERT_NE(player->synth()->instrument(kMetronomeBank), nullptr);
    constexpr int kBar = 3;

    struct Case {
        const char* name;
        double from;      // the note the take resumes at
        int firstClick;   // the count-in's first click (the player's first beat)
        int firstDigit;   // the bar line of its last bar
    };
    const Case cases[] = {
        {"from the start", 0.0, -6, -3},
        {"from the third beat of bar 2", 5.0, 0, 3},
        {"from the second beat of the last bar", 10.0, 6, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor inside the note: the take resumes at its start.
        if (c.from > 0.0)
            scene->seek(c.from + 0.5);
        runAudioBlocks();
        newClicks();
        play();
        ASSERT_EQ(scene->countInEndBeat, static_cast<int>(c.from)) << said;

        TakeHeard heard;
        for (int i = 0; i < 3000; ++i) {
            step();
            const double beat = player->currentBeat();
            for (int pitch : newClicks())
                heard.clicks.emplace_back(beat, pitch);
            const int digit = digitShown();
            if (digit > 0 && beat >= c.from + 0.07)
                heard.digitsDuringMusic.push_back(beat);
            if (digit > 0 && scene->playing)
                heard.digitAt.emplace(static_cast<int>(std::floor(beat)), digit);
            if (scene->resultsShown)
                break;
        }
        ASSERT_TRUE(scene->resultsShown) << "the take never ended\n" << said;
        ASSERT_EQ(c.firstDigit, c.firstClick + kBar);
        expectCountInAndEnd(heard, c.firstClick, kBar, c.from, lastNoteEnd);
    }
}

// The demo Ode's end (its last note, G2, from beat 62 to 64; the note before
// it from 61.5): Next until it stops (on the last beat's click, inside the
// last note), the position slider inside the last note, Next to the end and
// Back twice (the note before), then Play. The take counts in from beat 56,
// its digits count 1 and 2 with the clicks on 60 and 61 and stop where the
// music comes in, the last note's event reaches the synthesizer at its start
// and sounds to its end, and no click sounds after it has ended. Beside
// them, as before: a take from the start (digits 1 to 4 over the second
// count-in bar) and one played on after a pause inside a note (from that
// note, counted in from the bar before).
TEST_F(SCRLSceneTakeTest, PlayedFromTheEndTheLastNoteSoundsAfterItsCountIn)
{
    launchOde();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    constexpr double kLastStart = 62.0;
    constexpr double kLastEnd = 64.0;
    ASSERT_DOUBLE_EQ(player->lastNoteEndBeat(kMetronomeBank), kLastEnd) << "the Ode's last note ends on beat 64";
    ASSERT_NE(player->synth()->instrument(kPianoBank), nullptr);

    // Next until the cursor stops; where it stopped.
    auto nextToTheEnd = [&] {
        double was = -1.0;
        for (int i = 0; i < 200 && player->currentBeat() != was; ++i) {
            was = player->currentBeat();
            press(scene->nextButton);
            step();
        }
        return player->currentBeat();
    };
    struct Case {
        const char* name;
        std::function<void()> place;
        double cursor;   // where the cursor stands when Play is pressed
        double resume;   // the first note played
        int firstClick;  // the count-in's first click (the bar line two bars before)
    };
    const Case cases[] = {
        {"from the start", [] {}, 0.0, 0.0, -8},
        {"played on after a pause inside the note on beat 30",
         [&] {
             press(scene->playButton);  // Play
             ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= 30.3; })) << "never reached beat 30.3";
             press(scene->playButton);  // Pause
         },
         30.3, 30.0, 24},
        {"Next until the end", [&] { nextToTheEnd(); }, 63.0, kLastStart, 56},
        {"the position slider inside the last note",
         [&] {
             scene->progressSlider->setValue(63.5f);
             scene->valueChanged(scene->progressSlider, 63.5);
             step();
         },
         63.5, kLastStart, 56},
        {"Back to the note before it",
         [&] {
             nextToTheEnd();
             press(scene->prevButton);
             step();
             press(scene->prevButton);
             step();
         },
         61.5, 61.5, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (scene->resultsShown) {
            press(scene->startOverButton);
            ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); })) << "no options after Start over";
        }
        c.place();
        if (HasFatalFailure())
            return;
        ASSERT_NEAR(player->currentBeat(), c.cursor, 0.07) << said;
        ASSERT_FALSE(scene->playing);
        newClicks();
        std::map<const VLVoice*, int32_t> pianoVoices;
        newVoices(kPianoBank, pianoVoices);
        said.clear();
        press(scene->playButton);  // Play
        ASSERT_TRUE(scene->playing) << said;
        const int bar = 4;
        EXPECT_EQ(scene->countInStartBeat, c.firstClick + bar) << said;
        EXPECT_NEAR(scene->countInEndBeat, c.resume, 0.001) << "the digits end where the music comes in\n" << said;

        TakeHeard heard;
        std::vector<double> notesStarted;     // beats the piano's notes started at
        const VLVoice* last = nullptr;        // the last note's voice
        std::vector<double> lastNotSounding;  // beats inside the last note without it
        for (int i = 0; i < 3000 && !scene->resultsShown; ++i) {
            step();
            const double beat = player->currentBeat();
            for (int pitch : newClicks())
                heard.clicks.emplace_back(beat, pitch);
            for (const VLVoice* v : newVoices(kPianoBank, pianoVoices)) {
                notesStarted.push_back(beat);
                if (beat >= kLastStart - 0.01 && beat < kLastStart + 0.2 && v->pitch == 43)
                    last = v;
            }
            if (scene->playing && beat > kLastStart + 0.2 && beat < kLastEnd - 0.1 &&
                !(last && last->isHeld() && last->pitch == 43 && last->gain > 0.0))
                lastNotSounding.push_back(beat);
            const int digit = digitShown();
            if (digit > 0 && beat >= c.resume + 0.07)
                heard.digitsDuringMusic.push_back(beat);
            if (digit > 0 && scene->playing)
                heard.digitAt.emplace(static_cast<int>(std::floor(beat)), digit);
        }
        ASSERT_TRUE(scene->resultsShown) << "the take never ended\n" << said;

        // The music comes in where the case says, and the last note sounds
        // from its start to its end.
        ASSERT_FALSE(notesStarted.empty()) << "no note was played";
        EXPECT_NEAR(notesStarted.front(), c.resume, 0.1) << ::testing::PrintToString(notesStarted);
        EXPECT_NE(last, nullptr) << "the last note never started; notes at " << ::testing::PrintToString(notesStarted);
        EXPECT_TRUE(lastNotSounding.empty()) << "the last note silent at " << ::testing::PrintToString(lastNotSounding);

        expectCountInAndEnd(heard, c.firstClick, bar, c.resume, kLastEnd);
    }
}

// The Ode practised with Loop ticked over its last two bars (beats 56 to 64,
// the loop's end the score's end): every pass plays the bars' notes, the
// last one included, to its end; no count-in digit stands over the music
// of any pass, and no click sounds after the last note has ended.
TEST_F(SCRLSceneTakeTest, ALoopOverTheLastBarsPlaysTheLastNoteOnEveryPass)
{
    launchOde();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    constexpr double kLoopStart = 56.0;
    constexpr double kLastStart = 62.0;
    constexpr double kLastEnd = 64.0;
    loopOver(kLoopStart, kLastEnd);
    ASSERT_TRUE(scene->loopEnabled);
    ASSERT_EQ(scene->loopStartBeat, 56);
    ASSERT_EQ(scene->loopEndBeat, 64);

    newClicks();
    std::map<const VLVoice*, int32_t> pianoVoices;
    newVoices(kPianoBank, pianoVoices);
    press(scene->playButton);  // Play
    ASSERT_TRUE(scene->playing) << said;

    struct Pass {
        std::vector<double> notes;   // beats the piano's notes started at
        std::vector<double> clicks;  // beats clicks started at
        std::vector<double> digits;  // beats a digit showed at over the music
        const VLVoice* last = nullptr;
        std::vector<double> lastNotSounding;
    };
    std::vector<Pass> passes(1);
    double was = player->currentBeat();
    for (int i = 0; i < 3000 && passes.size() < 4; ++i) {
        step();
        const double beat = player->currentBeat();
        if (beat < was - 4.0)
            passes.emplace_back();  // the loop came round
        was = beat;
        Pass& pass = passes.back();
        for (const VLVoice* v : newVoices(kPianoBank, pianoVoices)) {
            pass.notes.push_back(beat);
            if (beat >= kLastStart - 0.01 && beat < kLastStart + 0.2 && v->pitch == 43)
                pass.last = v;
        }
        for (size_t k = newClicks().size(); k > 0; --k)
            pass.clicks.push_back(beat);
        if (digitShown() > 0 && beat >= kLoopStart + 0.07)
            pass.digits.push_back(beat);
        if (beat > kLastStart + 0.2 && beat < kLastEnd - 0.1 &&
            !(pass.last && pass.last->isHeld() && pass.last->pitch == 43 && pass.last->gain > 0.0))
            pass.lastNotSounding.push_back(beat);
    }
    ASSERT_EQ(passes.size(), 4u) << "the loop did not come round three times\n" << said;
    EXPECT_TRUE(scene->playing);
    // The first three passes are whole.
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("pass " + std::to_string(k + 1));
        const Pass& pass = passes[k];
        // The bars' notes: 56, 57, 58, 59, 60, 61.5 and the last, 62.
        ASSERT_EQ(pass.notes.size(), 7u) << ::testing::PrintToString(pass.notes);
        EXPECT_NEAR(pass.notes.front(), kLoopStart, 0.1);
        EXPECT_NE(pass.last, nullptr) << "the last note never started";
        EXPECT_TRUE(pass.lastNotSounding.empty())
            << "the last note silent at " << ::testing::PrintToString(pass.lastNotSounding);
        EXPECT_TRUE(pass.digits.empty()) << "digits over the music at " << ::testing::PrintToString(pass.digits);
        for (double beat : pass.clicks)
            EXPECT_LT(beat, kLastEnd) << "a click after the last note has ended";
        const auto withTheMusic = std::count_if(pass.clicks.begin(), pass.clicks.end(),
                                                [&](double beat) { return beat >= kLoopStart; });
        EXPECT_EQ(withTheMusic, 8) << "one click a beat of the two bars: " << ::testing::PrintToString(pass.clicks);
    }
}

// The Ode practised with Loop ticked over its last two bars (56 to 64),
// paused on 62 in the first pass, then played on: the count-in from 56
// shows its digits, "1" on 60 and "2" on 61, and then the music comes in;
// on the three passes that follow no digit shows over the music, though
// the player goes over the beats they stood on.
TEST_F(SCRLSceneTakeTest, ACountInInsideALoopShowsItsDigitsOnlyOnce)
{
    launchOde();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    loopOver(56.0, 64.0);
    ASSERT_TRUE(scene->loopEnabled);

    press(scene->playButton);  // Play
    ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= 62.0; })) << said;
    press(scene->playButton);  // Pause
    ASSERT_FALSE(scene->playing);
    press(scene->playButton);  // Play on
    ASSERT_TRUE(scene->playing) << said;
    ASSERT_EQ(scene->countInStartBeat, 60);

    std::map<int, int> countInDigits;  // on the count-in: beat, digit
    std::vector<std::vector<double>> passes(1);  // beats a digit showed at, per pass
    double was = player->currentBeat();
    bool musicIn = false;
    for (int i = 0; i < 3000 && passes.size() < 5; ++i) {
        step();
        const double beat = player->currentBeat();
        if (beat < was - 4.0 && musicIn)
            passes.emplace_back();  // the loop came round
        was = beat;
        musicIn = musicIn || beat >= 62.0;
        const int digit = digitShown();
        if (digit > 0 && !musicIn)
            countInDigits.emplace(static_cast<int>(std::floor(beat)), digit);
        else if (digit > 0)
            passes.back().push_back(beat);
    }
    ASSERT_EQ(passes.size(), 5u) << "the loop did not come round four times\n" << said;
    EXPECT_EQ(countInDigits, (std::map<int, int>{{60, 1}, {61, 2}}));
    EXPECT_TRUE(passes[0].empty()) << "digits over the music it came in on: " << ::testing::PrintToString(passes[0]);
    for (size_t k = 1; k <= 3; ++k)
        EXPECT_TRUE(passes[k].empty()) << "pass " << k << ": digits at " << ::testing::PrintToString(passes[k]);
}

// Practice with Loop ticked, then Play: the loop's first pass counts in as
// every start does, and the loop's range holds the music once it has come
// in. Loops over bars 1-1 and 1-2 with the cursor at the start, and over
// bars 2-3 from the loop's start (where the start slider puts the cursor)
// and from beat 6 (the cursor on a note's start: the take comes in on that
// note, not on the one before it, which ends there), and
// over bars 1-2 with the cursor put past the loop's end before Loop was
// ticked (a count-in there would run past the loop's end, where the
// sequencer reports a loop pass; the take comes in on the loop's first
// note instead). Each
// time the count-in's clicks sound whole, one a beat from two bars before
// the next bar line and accented on its bar lines, its last bar's digits
// show with them, and no note sounds before the music comes in, on the
// loop's first note or the resume note. The passes after it go round as
// ever: back at the loop's start, no digit, no note outside the loop.
TEST_F(SCRLSceneTakeTest, ALoopsFirstPassCountsInBeforeTheLoopHoldsTheMusic)
{
    struct Case {
        const char* name;
        int loopEnd;     // the loop end slider's value (-1: as loading left it)
        int loopStart;   // the loop start slider's value (-1: as loading left it)
        double cursor;   // the position slider's value before Loop is ticked (-1: where the sliders left it)
        int start;       // the loop's range
        int end;
        double music;    // where the music comes in
        int firstClick;  // the count-in's first click
    };
    const Case cases[] = {
        {"bars 1-1 from the start", 4, -1, -1.0, 0, 4, 0.0, -8},
        {"bars 1-2 from the start", 8, -1, -1.0, 0, 8, 0.0, -8},
        {"bars 2-3 from its start", 12, 4, -1.0, 4, 12, 4.0, -4},
        {"bars 2-3 from beat 6", 12, 4, 6.0, 4, 12, 6.0, 0},
        {"bars 1-2 with the cursor past its end", 8, -1, 20.0, 0, 8, 0.0, -8},
    };
    constexpr int kBar = 4;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch("two-parts-4-4.musicxml", -10);
        if (HasFatalFailure())
            return;
        if (c.loopEnd >= 0)
            slide(scene->loopEndSlider, c.loopEnd);
        if (c.loopStart >= 0)
            slide(scene->loopStartSlider, c.loopStart);
        if (c.cursor >= 0.0)
            slide(scene->progressSlider, c.cursor);
        tickLoop();
        ASSERT_TRUE(scene->loopEnabled);
        ASSERT_EQ(scene->loopStartBeat, c.start);
        ASSERT_EQ(scene->loopEndBeat, c.end);
        step();
        const double cursor = player->currentBeat();
        newClicks();
        std::map<const VLVoice*, int32_t> noteVoices;
        newNotes(noteVoices);
        said.clear();
        press(scene->playButton);  // Play
        ASSERT_TRUE(scene->playing) << said;

        std::vector<std::pair<int, int>> countIn;  // clicks before the music: beat, pitch
        std::map<int, int> digits;                 // digits before the music: beat, digit
        std::vector<double> digitsOverMusic;
        std::vector<std::vector<double>> passes;   // beats notes started at, from the music on
        bool musicIn = false;
        double was = player->currentBeat();
        for (int i = 0; i < 3000 && passes.size() < 4; ++i) {
            step();
            const double beat = player->currentBeat();
            const size_t notes = newNotes(noteVoices).size();
            if (!musicIn && notes > 0) {
                musicIn = true;
                passes.emplace_back();
            } else if (musicIn && beat < was - 1.0) {
                passes.emplace_back();  // the loop came round
            }
            was = beat;
            for (int pitch : newClicks()) {
                if (!musicIn)
                    countIn.emplace_back(static_cast<int>(std::lround(beat)), pitch);
            }
            for (size_t k = 0; k < notes; ++k)
                passes.back().push_back(beat);
            const int digit = digitShown();
            if (digit > 0 && !musicIn)
                digits.emplace(static_cast<int>(std::floor(beat)), digit);
            else if (digit > 0)
                digitsOverMusic.push_back(beat);
        }
        ASSERT_EQ(passes.size(), 4u) << "the loop did not come round three times (cursor at " << cursor << ")\n"
                                     << said;

        std::vector<std::pair<int, int>> expectedCountIn;
        for (int beat = c.firstClick; beat < c.music; ++beat)
            expectedCountIn.emplace_back(beat, (beat - c.firstClick) % kBar == 0 ? 46 : 47);
        EXPECT_EQ(countIn, expectedCountIn) << "the count-in's clicks";
        std::map<int, int> expectedDigits;
        for (int beat = c.firstClick + kBar; beat < c.music; ++beat)
            expectedDigits[beat] = beat - c.firstClick - kBar + 1;
        EXPECT_EQ(digits, expectedDigits) << "the count-in's digits";
        EXPECT_TRUE(digitsOverMusic.empty()) << "digits over the music at "
                                             << ::testing::PrintToString(digitsOverMusic);
        // Each pass plays the lesson's notes from where it comes in to the
        // loop's end: the melody's quarter on every beat, the bass's whole
        // note on every bar line.
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("pass " + std::to_string(k + 1));
            const double from = k == 0 ? c.music : c.start;
            std::vector<int> expected;
            for (int beat = static_cast<int>(from); beat < c.end; ++beat) {
                expected.push_back(beat);
                if (beat % kBar == 0)
                    expected.push_back(beat);
            }
            std::vector<int> heard;
            for (double beat : passes[k])
                heard.push_back(static_cast<int>(std::floor(beat)));
            EXPECT_EQ(heard, expected) << "notes at " << ::testing::PrintToString(passes[k]);
            ASSERT_FALSE(passes[k].empty());
            EXPECT_NEAR(passes[k].front(), from, 0.1) << "the pass's first note";
        }
    }
}

// Pause in a count-in: the take has not come in, and the cursor goes where
// it was to come in (the resume point), never to the count-in's beat in the
// bar before; no digit stays; the next Play counts in to that point again
// and the music comes in there. From beat 8 (no loop, paused on 6.1 of the
// count-in's clicks 0 to 7) and from a loop's start (bars 2-3, paused on
// 1.5 of its clicks -4 to 3).
TEST_F(SCRLSceneTakeTest, APauseInACountInKeepsTheCursorWhereTheTakeComesIn)
{
    struct Case {
        const char* name;
        bool loop;            // Loop ticked over bars 2-3 (its start slider puts the cursor on 4)
        double cursor;        // the position slider's value (-1: where the loop put it)
        double pauseAt;       // a beat of the count-in
        double resume;        // where the music comes in
        int countInStart;     // the first beat of the last count-in bar
    };
    const Case cases[] = {
        {"from beat 8", false, 8.0, 6.1, 8.0, 4},
        {"from the loop's start", true, -1.0, 1.5, 4.0, 0},
    };
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch("two-parts-4-4.musicxml", -10);
        if (HasFatalFailure())
            return;
        if (c.loop) {
            loopOver(4.0, 12.0);
            ASSERT_TRUE(scene->loopEnabled);
        }
        if (c.cursor >= 0.0)
            slide(scene->progressSlider, c.cursor);
        step();
        ASSERT_NEAR(player->currentBeat(), c.resume, 1e-3);

        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "the first Play" : "Play after the pause");
            press(scene->playButton);  // Play
            ASSERT_TRUE(scene->playing) << said;
            EXPECT_EQ(scene->countInStartBeat, c.countInStart);
            EXPECT_NEAR(scene->countInEndBeat, c.resume, 1e-3);
            if (start == 1)
                break;
            ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= c.pauseAt; })) << said;
            ASSERT_LT(player->currentBeat(), c.resume) << "still in the count-in";
            press(scene->playButton);  // Pause
            ASSERT_FALSE(scene->playing);
            step();
            EXPECT_NEAR(player->currentBeat(), c.resume, 1e-3) << "the cursor is not where the take comes in";
            EXPECT_NEAR(scene->progressSlider->getValue(), c.resume, 1e-3);
            EXPECT_EQ(digitShown(), 0) << "a count-in digit stays on the paused take";
        }
        // The music comes in where the count-in leads.
        std::map<const VLVoice*, int32_t> voices;
        newNotes(voices);
        ASSERT_TRUE(stepUntil([&] { return !newNotes(voices).empty(); })) << said;
        EXPECT_NEAR(player->currentBeat(), c.resume, 0.1) << "the first note of the take played on";
        press(scene->playButton);  // Pause
    }
}

// Play and Pause clicked on the button itself, as the pointer clicks it:
// after Pause, in a count-in and in the music, the button shows Play drawn
// in full, as the enabled button it is, and after Play it shows Pause so.
// (The click lays the button out while it is held, in its pressed look;
// the release lays it out again.)
TEST_F(SCRLSceneTakeTest, PlayAndPauseLookEnabledAfterTheyAreClicked)
{
    // Practice, no tap to start: the control bar takes clicks at once.
    launch("two-parts-4-4.musicxml", -10, -1);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    JexToggleButton* button = scene->playButton;
    auto click = [&] {
        const CCRect& b = button->getBounds();
        const float x = b.origin.x + b.size.width / 2.0f;
        const float y = b.origin.y + b.size.height / 2.0f;
        testing::internal::CaptureStdout();
        const bool taken = button->touchDown(x, y);
        button->touchUp(x, y);
        button->touchFinished(x, y);
        said += testing::internal::GetCapturedStdout();
        EXPECT_TRUE(taken) << "the button takes no click";
    };
    // The opacity of each state's image: Pause (0), Play (1), Redo (2).
    auto looks = [&] {
        std::vector<int> opacities;
        for (CCSprite* image : button->getStateImages())
            opacities.push_back(image ? image->getOpacity() : -1);
        return opacities;
    };
    const std::vector<int> pauseShown = {255, 0, 0};
    const std::vector<int> playShown = {0, 255, 0};
    ASSERT_EQ(looks(), playShown);
    struct Case {
        const char* name;
        double pauseAt;  // a beat of the take
    };
    const Case cases[] = {{"in the count-in", -6.5}, {"in the music", 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click();  // Play
        ASSERT_TRUE(scene->playing) << said;
        EXPECT_EQ(looks(), pauseShown) << "Pause after Play";
        ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= c.pauseAt; })) << said;
        click();  // Pause
        ASSERT_FALSE(scene->playing) << said;
        EXPECT_EQ(looks(), playShown) << "Play after Pause";
        step();
        EXPECT_EQ(looks(), playShown) << "Play after Pause, a tick later";
    }
}

// A paused take with Loop ticked runs no loop, wherever its cursor stands.
// Ticking Loop (over bar 1) with the take paused on 12.9, or moving the
// loop's end (to bar 2) with it paused on 9.5 inside the loop over bars 2-3,
// puts the cursor at the loop's start once, as a playing take's would go;
// paused inside the loop and moved past its end by Next, the cursor stays
// where Next put it. In each, over the second that follows, the player is
// not moved once more, no loop pass is told and no note sounds.
TEST_F(SCRLSceneTakeTest, APausedTakeRunsNoLoop)
{
    struct Case {
        const char* name;
        bool loopFirst;   // Loop ticked over bars 2-3 before Play
        double pauseAt;
        std::function<void()> change;  // what is done while paused: the player moved once
        double cursor;                 // where the cursor stands then
    };
    const Case cases[] = {
        {"Loop ticked over bar 1", false, 12.9,
         [&] {
             slide(scene->loopEndSlider, 4.0);
             tickLoop();
         },
         0.0},
        {"the loop's end moved before the cursor", true, 9.5, [&] { slide(scene->loopEndSlider, 8.0); }, 4.0},
        {"Next past the loop's end", true, 11.2, [&] { press(scene->nextButton); }, 12.0},
    };
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch("two-parts-4-4.musicxml", -10);
        if (HasFatalFailure())
            return;
        if (c.loopFirst) {
            loopOver(4.0, 12.0);
        }
        press(scene->playButton);  // Play
        ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= c.pauseAt; })) << said;
        press(scene->playButton);  // Pause
        ASSERT_FALSE(scene->playing);
        step();
        // The loop passes the sequencer tells the scene, counted on their way.
        scenestest::PassCounter passes(scene);
        player->setListener(&passes);
        const uint32_t before = player->blockState().moves;
        said.clear();
        c.change();
        ASSERT_TRUE(scene->loopEnabled);
        step();
        EXPECT_EQ(player->blockState().moves - before, 1u) << said;
        const double cursor = player->currentBeat();
        EXPECT_NEAR(cursor, c.cursor, 1e-3);

        const uint32_t after = player->blockState().moves;
        std::map<const VLVoice*, int32_t> voices;
        newNotes(voices);
        size_t notes = 0;
        for (int i = 0; i < 100; ++i) {
            step();
            notes += newNotes(voices).size();
        }
        EXPECT_EQ(player->blockState().moves, after) << "the player was moved while paused";
        EXPECT_EQ(passes.wraps, 0) << "loop passes told while paused";
        EXPECT_DOUBLE_EQ(player->currentBeat(), cursor);
        EXPECT_EQ(notes, 0u);
        EXPECT_FALSE(scene->playing);
        player->setListener(scene);
    }
}

// A practice take's result screen, Options, then Play: the new take shows
// the score as one started after Start over does, in the same frames: the
// view at the lesson's start (its title), the Options button and the
// count-in digit at the same places in the window, the cursor in the same
// colour.
TEST_F(SCRLSceneTakeTest, ANewTakeFromAResultScreenLaysTheViewOutAsStartOverDoes)
{
    launch("two-parts-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    struct Sample {
        CCPoint view;
        CCPoint options;
        CCPoint digit;
        int cursorVerdict;
    };
    struct Way {
        const char* name;
        JexComponent* button;
    };
    const Way ways[] = {{"Start over", scene->startOverButton}, {"Options", scene->toolsButton}};
    std::vector<Sample> samples;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        play();
        step();
        ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
        ASSERT_GT(scene->viewPosition().y, scene->navigator->getScoreHeight()) << "the result screen is past the pages";
        press(way.button);
        ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
        press(scene->playButton);
        ASSERT_TRUE(scene->playing);
        // The first frames of the count-in, up to its first digit.
        ASSERT_TRUE(stepUntil([&] { return digitShown() == 1; })) << said;
        samples.push_back({scene->viewPosition(), optionsButtonOnScreen(), messageOnScreen(),
                           scene->presentation->getDynamicLayer()->getCursorVerdict()});
        EXPECT_FLOAT_EQ(scene->viewPosition().y, 0.0f) << "the view is not at the lesson's start";
        // The take is left where it ended for the next way in.
        ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
    }
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[1].view.x, samples[0].view.x);
    EXPECT_FLOAT_EQ(samples[1].view.y, samples[0].view.y);
    EXPECT_FLOAT_EQ(samples[1].options.x, samples[0].options.x);
    EXPECT_FLOAT_EQ(samples[1].options.y, samples[0].options.y);
    EXPECT_FLOAT_EQ(samples[1].digit.x, samples[0].digit.x);
    EXPECT_FLOAT_EQ(samples[1].digit.y, samples[0].digit.y);
    EXPECT_EQ(samples[1].cursorVerdict, samples[0].cursorVerdict) << "the cursor keeps the last take's colour";
}

// A take that hits the first bar's notes, its result screen, then a new
// take with nothing on the input that never reaches them: Options, Play,
// Pause, Next to the last note, Back, Play (its count-in starts two bars
// before the last). The new take scores 0 on the result screen and in the
// post; none of the first take's verdicts reaches it.
TEST_F(SCRLSceneTakeTest, ASilentTakeAfterATakeWithHitsScoresNothing)
{
    launch("two-parts-4-4.musicxml", -10, 0, 180);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(scene->mode, 1);
    const double bps = VLSynthPlayer::getInstance()->tempo();
    ASSERT_DOUBLE_EQ(bps, 3.0);
    // The first bar's notes as the evaluator expects them, after the
    // count-in's two bars (the input starts with the take, eight beats
    // before the first note).
    const std::vector<ExpectedNote>& expected = VLAudioEngine::getInstance()->evaluator()->notesByStart();
    ASSERT_EQ(expected.size(), 24u);
    std::vector<evaltest::TakeNote> played;
    for (size_t i = 0; i < 4; ++i)
        played.push_back({expected[i].noteId, 8.0 + expected[i].start, 1.0, expected[i].pitch, 2});
    // (testSeed prints the seed.)
    const std::vector<float> take = evaltest::pluckedTake(played, bps, vltest::testSeed(), 35.0);
    play();
    std::vector<float> out(441 * 2);
    size_t at = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<float> in(441, 0.0f);
        for (size_t k = 0; k < in.size() && at < take.size(); ++k)
            in[k] = take[at++];
        testing::internal::CaptureStdout();
        VLAudioEngine::getInstance()->process(in.data(), out.data(), 441);
        scene->tick(0.01f);
        said += testing::internal::GetCapturedStdout();
        if (scene->resultsShown)
            break;
    }
    ASSERT_TRUE(scene->resultsShown) << said;
    ASSERT_GT(scene->hitCount, 0) << "the first take hit nothing to look for";
    const std::vector<NoteResult> first = scene->results;

    press(scene->toolsButton);
    ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
    press(scene->playButton);  // Play
    for (int i = 0; i < 20; ++i)
        step();
    press(scene->playButton);  // Pause
    ASSERT_FALSE(scene->playing);
    // Next to the last note, quicker than the evaluator looks at the notes
    // passed, and Back.
    const double lastStart = expected.back().start;
    for (int i = 0; i < 100 && VLSynthPlayer::getInstance()->currentBeat() < lastStart; ++i)
        press(scene->nextButton);
    ASSERT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), lastStart);
    press(scene->prevButton);  // Back
    press(scene->playButton);  // Play
    // The notes before the resume point are never reached by this take;
    // the first take hit one of them at least.
    const double resume = scene->countInEndBeat;
    bool hitBefore = false;
    for (const NoteResult& r : first) {
        const LayoutNote* note = scene->layout->findNoteById(r.noteId);
        hitBefore = hitBefore || (r.hit && note && note->start < resume);
    }
    ASSERT_TRUE(hitBefore) << "the first take hit no note that the second one skips";
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;

    EXPECT_EQ(scene->hitCount, 0);
    ASSERT_EQ(scene->results.size(), 24u);
    for (const NoteResult& r : scene->results)
        EXPECT_FALSE(r.hit) << "note " << r.noteId;
    EXPECT_EQ(std::string(scene->presentation->getAccuracyLabel()->getString()), "0 out of 24 = 0%");
    press(scene->saveButton);
    ASSERT_TRUE(awaitPost(0)) << said;
    ASSERT_EQ(listener.posts.size(), 1u);
    EXPECT_EQ(valueOf(listener.posts[0], "score"), "0");
    const std::string records = valueOf(listener.posts[0], "notebynote");
    EXPECT_FALSE(records.empty());
    // Field 8 of each record is its hit flag.
    size_t count = 0;
    for (size_t from = 0; from < records.size();) {
        size_t end = records.find("%3A", from);
        if (end == std::string::npos)
            end = records.find(':', from);
        if (end == std::string::npos)
            end = records.size();
        const std::string record = records.substr(from, end - from);
        size_t field = 0;
        size_t pos = 0;
        for (; field < 7 && pos != std::string::npos; ++field)
            pos = record.find('_', pos + (field ? 1 : 0));
        ASSERT_NE(pos, std::string::npos) << record;
        EXPECT_EQ(record.substr(pos + 1, 1), "0") << "a hit posted: " << record;
        ++count;
        from = end + (records.compare(end, 3, "%3A") == 0 ? 3 : 1);
    }
    EXPECT_EQ(count, 24u) << records;
}

// The result screen shows the percentage the post sends, truncated as the
// post has it, for takes of 62 notes: none, one, 58, 61 and all hit.
TEST_F(SCRLSceneTakeTest, TheResultScreenShowsThePercentagePosted)
{
    const struct {
        int hits;
        const char* shown;
    } cases[] = {{0, "0 out of 62 = 0%"},
                 {1, "1 out of 62 = 1%"},
                 {58, "58 out of 62 = 93%"},
                 {61, "61 out of 62 = 98%"},
                 {62, "62 out of 62 = 100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        launch("four-notes-4-4.musicxml", -10);
        if (HasFatalFailure())
            return;
        scene->prepareTake(62);
        std::vector<NoteResult> results(62);
        for (int i = 0; i < 62; ++i)
            results[static_cast<size_t>(i)] = {1000 + i, i < c.hits, 0.0};
        scene->playing = true;
        scene->takeHandOver.setSubmitOnEnd(false);
        scene->takeHandOver.endOfTake(results.data(), results.size(), scene->takeHandOver.startTake());
        step();
        ASSERT_TRUE(scene->resultsShown);
        const std::string accuracy = scene->presentation->getAccuracyLabel()->getString();
        const std::string score = scene->presentation->getScoreLabel()->getString();
        EXPECT_EQ(accuracy, c.shown);
        const size_t before = listener.posts.size();
        press(scene->saveButton);
        ASSERT_TRUE(awaitPost(before)) << said;
        EXPECT_EQ(valueOf(listener.posts.back(), "score") + "%", score);
        EXPECT_EQ(accuracy.substr(accuracy.rfind(' ') + 1), score);
    }
}

// The result screen names the lesson as its take pages do: a MusicXML
// lesson by its layout's title, the demo Ode (a zml score, whose layout has
// none) by the score's own title.
TEST_F(SCRLSceneTakeTest, TheResultScreenNamesTheLessonAsItsPagesDo)
{
    const struct {
        const char* name;
        bool ode;
        const char* title;
    } cases[] = {{"a MusicXML lesson", false, "Four notes"}, {"the demo Ode", true, "Ode to Joy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ode)
            launchOde();
        else
            launch("four-notes-4-4.musicxml", -10);
        if (HasFatalFailure())
            return;
        if (c.ode) {
            ASSERT_TRUE(scene->layout->title.empty()) << "the zml layout gives no title";
        }
        scene->playing = true;
        scene->takeHandOver.setSubmitOnEnd(false);
        scene->takeHandOver.endOfTake(nullptr, 0, scene->takeHandOver.startTake());
        step();
        ASSERT_TRUE(scene->resultsShown);
        EXPECT_EQ(scene->messageLabel->getText(), c.title);
        EXPECT_EQ(scene->lessonTitle(), c.title) << "the take pages' name";
    }
}

// Save score shows the take being saved in the very next frame: the line
// "Saving your take..." and the result row dimmed, with or without a
// recording to make; a take posted by itself shows the line with Redo
// dimmed beside it. The take is handed over only after such a frame was
// drawn, and what the window keeps from then on still shows it.
TEST_F(SCRLSceneTakeTest, TheSavingScreenShowsInTheFrameAfterSaveScore)
{
    const struct {
        const char* name;
        int forceModeAssessment;
        int autoSubmit;
    } cases[] = {{"practice, no recording", -10, 0}, {"assessed, with its recording", 1, 0}, {"posted by itself", 1, 1}};
    struct Drawn {
        std::string line;
        int lineOpacity = 0;
        std::vector<std::string> live;  // buttons shown and drawn at full strength
        unsigned frame = 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch("two-parts-4-4.musicxml", c.forceModeAssessment, c.autoSubmit);
        if (HasFatalFailure())
            return;
        // A new lesson after a posted take: nothing of its saving screen.
        EXPECT_EQ(scene->messageLabel->getText(), "");
        EXPECT_FALSE(scene->endRedoButton->isDisabled());
        // What the screen holds: the line and the buttons as drawn.
        auto drawn = [&] {
            Drawn d;
            CCLabelTTF* label = scene->messageLabel->getLabel();
            d.line = scene->messageLabel->getText();
            d.lineOpacity = label ? label->getOpacity() : 0;
            std::vector<std::pair<const char*, JexButtonImaged*>> row = resultRow();
            row.emplace_back("Redo", scene->endRedoButton);
            for (const auto& [name, button] : row) {
                if (button->getImage() && button->getImage()->getOpacity() == 255)
                    d.live.emplace_back(name);
            }
            d.frame = scene->presentation->framesDrawn();
            return d;
        };
        Drawn atPost;
        listener.onPost = [&] { atPost = drawn(); };
        const size_t before = listener.posts.size();

        play();
        unsigned pressedAt = 0;
        if (c.autoSubmit > 0) {
            ASSERT_TRUE(stepUntil([&] { return scene->submitting || listener.posts.size() > before; })) << said;
            pressedAt = scene->presentation->framesDrawn();
            ASSERT_TRUE(scene->endRedoButton->isShown()) << "Redo stands beside the saving line";
        } else {
            ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
            host.tick();  // the result screen drawn
            ASSERT_EQ(drawn().live.size(), c.forceModeAssessment > 0 ? 4u : 3u) << "the result row is not live";
            pressedAt = scene->presentation->framesDrawn();
            press(scene->saveButton);
        }
        EXPECT_EQ(listener.posts.size(), before) << "handed over before a frame showed the saving";
        host.tick();  // the next frame
        const Drawn next = drawn();
        EXPECT_EQ(next.frame, pressedAt + 1);
        EXPECT_EQ(next.line, "Saving your take...");
        EXPECT_EQ(next.lineOpacity, 255);
        EXPECT_TRUE(next.live.empty()) << "drawn live: " << ::testing::PrintToString(next.live);
        EXPECT_TRUE(scene->endRedoButton->isDisabled());

        ASSERT_TRUE(awaitPost(before)) << said;
        EXPECT_GT(atPost.frame, pressedAt) << "handed over before the saving was drawn";
        EXPECT_EQ(atPost.line, "Saving your take...");
        EXPECT_TRUE(atPost.live.empty()) << "live at the hand-over: " << ::testing::PrintToString(atPost.live);
        // A frame the window draws after the hand-over shows the same.
        host.tick();
        scene->presentation->relayout();
        EXPECT_EQ(drawn().line, "Saving your take...");
        EXPECT_TRUE(drawn().live.empty());
        listener.onPost = nullptr;
    }
}

// A practice take's Save score called off before the frame that shows the
// saving (the application ending, another lesson launched): nothing is
// posted, and the result screen is live again with its title.
TEST_F(SCRLSceneTakeTest, APracticeTakeCalledOffBeforeItsFrameIsNotPosted)
{
    launch("four-notes-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    play();
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
    const std::string title = scene->messageLabel->getText();
    ASSERT_FALSE(title.empty());
    press(scene->saveButton);
    ASSERT_TRUE(scene->submitting);
    testing::internal::CaptureStdout();
    EXPECT_EQ(scrl::cancelSubmissions("the application is ending"), 1);
    said += testing::internal::GetCapturedStdout();
    ASSERT_TRUE(runMainLoopUntil([&] { return !scene->submitting; }, "the called-off submission to end")) << said;
    // Nothing is posted: the main loop runs on a while and no post comes.
    runMainLoopFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(listener.posts.empty());
    EXPECT_FALSE(scene->submitting);
    EXPECT_EQ(scene->messageLabel->getText(), title);
    for (const auto& [name, button] : resultRow())
        EXPECT_FALSE(button->isDisabled()) << name;
    EXPECT_NE(said.find("Submission cancelled (the application is ending): nothing is posted\n"), std::string::npos)
        << said;
}

// Every lesson opens with the same options, however the lesson before was
// left: with Exit, with Discard or Save score on its result screen, with its
// take posted by itself, or with none of them (the window going back to the
// page, then the next launch). What was changed in it (Metronome and
// Reference unticked, the accompaniment turned down, Cursor and Duration Bar
// unticked, and Loop ticked over bar 2 when the take is not played to its
// end) is back at what the game starts with, and the voices sound at those
// volumes; the Input box stays as it was left.
TEST_F(SCRLSceneTakeTest, EveryLessonOpensWithTheSameOptionsHoweverTheLastWasLeft)
{
    struct Options {
        bool metronome, reference, accompaniment, cursor, durationBar, loop, input;
        float metronomeSlider, referenceSlider, accompanimentSlider;
        float referenceTrack, accompanimentTrack, metronomeTrack;
        int cursorShown, durationBarShown;
        bool operator==(const Options&) const = default;
    };
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    auto options = [&] {
        return Options{scene->metronomeCheck->isChecked(),
                       scene->referenceCheck->isChecked(),
                       scene->accompanimentCheck->isChecked(),
                       scene->cursorCheck->isChecked(),
                       scene->durationBarCheck->isChecked(),
                       scene->loopCheck->isChecked() || scene->loopEnabled,
                       scene->inputCheck->isChecked(),
                       scene->metronomeSlider->getValue(),
                       scene->referenceSlider->getValue(),
                       scene->accompanimentSlider->getValue(),
                       player->trackVolume(0),
                       player->trackVolume(1),
                       player->trackVolume(2),
                       scene->cursorShown,
                       scene->durationBarShown};
    };
    auto untick = [&](JexCheckButton* box) {
        box->setChecked(false);
        press(box);
    };
    const std::string lesson = "two-parts-4-4.musicxml";
    launch(lesson, -10, -1);
    if (HasFatalFailure())
        return;
    Options expected = options();
    ASSERT_TRUE(expected.metronome && expected.reference && !expected.loop && expected.input);
    expected.input = false;  // unticked in every lesson below, and kept

    auto playToTheResultScreen = [&] {
        play();
        ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << "the take never ended\n" << said;
    };
    struct Case {
        const char* name;
        bool assessed;                 // launched assessed, its take posted by itself
        bool played;                   // its take played to its end
        std::function<void()> leave;   // how the lesson is left
    };
    const Case cases[] = {
        {"Exit", false, false, [&] { press(scene->exitButton); }},
        {"Discard",
         false,
         true,
         [&] {
             playToTheResultScreen();
             press(scene->discardButton);
         }},
        {"Save score",
         false,
         true,
         [&] {
             playToTheResultScreen();
             const size_t before = listener.posts.size();
             press(scene->saveButton);
             ASSERT_TRUE(awaitPost(before)) << said;
         }},
        {"a take posted by itself",
         true,
         true,
         [&] {
             const size_t before = listener.posts.size();
             play();
             ASSERT_TRUE(stepUntil([&] { return scene->submitting || listener.posts.size() > before; })) << said;
             ASSERT_TRUE(awaitPost(before)) << said;
         }},
        {"the window going back to the page", false, false, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(lesson, c.assessed ? 1 : -10, c.assessed ? 1 : -1);
        if (HasFatalFailure())
            return;
        untick(scene->metronomeCheck);
        untick(scene->referenceCheck);
        slide(scene->accompanimentSlider, 0.2);
        untick(scene->cursorCheck);
        untick(scene->durationBarCheck);
        untick(scene->inputCheck);
        if (!c.played)
            loopOver(4.0, 8.0);  // a take that loops never ends
        ASSERT_NE(options(), expected) << "the options were not changed";
        c.leave();
        if (HasFatalFailure())
            return;
        launch(lesson, -10, -1);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(options(), expected);
        EXPECT_FLOAT_EQ(player->trackVolume(2), 1.0f) << "the metronome sounds";
    }
}

// The game's line for each count-in digit ("count-in digit N shows at beat
// B, clock C s", which the real-window tests judge their screens by) is
// true to the frames: a frame that shows a digit the frame before did not
// comes with its line, said once; no other frame says one, and nothing
// else does. So is its line when a digit goes ("count-in digit N goes
// ..."): said once between the last frame that shows the digit and the
// first that does not (by the tick, or by a press between the frames),
// before the next digit's, and never else. Wherever a take starts: from the start, from the page's
// countdown ending on its "1" (the count-in's own "1" comes after a bar
// without a digit), on again after a Pause or Options inside the count-in,
// from a result screen with its title showing, and the loop's passes over
// the count-in's beats; with frames of 10 ms and of 250 ms (a busy
// machine's, which skip digits: a digit never drawn has no line).
TEST_F(SCRLSceneTakeTest, EachCountInDigitDrawnIsSaidOnceWhereverATakeStarts)
{
    struct Case {
        const char* name;
        // Brings the take to its count-in (its Play pressed, or the
        // countdown running), taking frames of the given length.
        std::function<void(int blocks)> start;
        bool countdown = false;  // the page's countdown starts it
    };
    // The count-in digit the last frame showed (0: none, or no frame yet).
    const auto shownDigit = [this] { return frames.empty() ? 0 : frames.back().countInDigit; };
    // Frames until the condition holds (30 s at most: the countdown runs on
    // the clock); whether it did.
    const auto framesUntil = [this](int blocks, const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < limit)
            frames.push_back(frame(blocks));
        return condition();
    };
    const auto pauseOnDigit = [&](int digit, JexComponent* button) {
        return [&, digit, button](int blocks) {
            press(scene->playButton);
            ASSERT_TRUE(framesUntil(blocks, [&] { return shownDigit() >= digit || !scene->playing; }));
            press(button);
            ASSERT_FALSE(scene->playing);
            const size_t paused = frames.size();
            framesUntil(blocks, [&] { return frames.size() > paused + 3; });
            press(scene->playButton);
        };
    };
    const Case cases[] = {
        {"from the start", [&](int) { press(scene->playButton); }},
        {"from the page's countdown, ending on 1",
         [&](int blocks) {
             press(scene->exitButton);
             launchOdeAs(-10, -1, 2);
             ASSERT_FALSE(HasFatalFailure());
             std::vector<int> countdown;
             ASSERT_TRUE(framesUntil(blocks, [&] {
                 if (!scene->playing && digitShown() > 0 && (countdown.empty() || countdown.back() != digitShown()))
                     countdown.push_back(digitShown());
                 return scene->playing;
             })) << said;
             ASSERT_FALSE(countdown.empty());
             EXPECT_EQ(countdown.back(), 1) << "the countdown ends on 1";
         },
         true},
        {"on after a Pause on its first digit", pauseOnDigit(1, scene->playButton)},
        {"on after a Pause on its third digit", pauseOnDigit(3, scene->playButton)},
        {"on after Options on its second digit", pauseOnDigit(2, scene->toolsButton)},
        {"from the result screen, Options then Play",
         [&](int blocks) {
             press(scene->playButton);
             ASSERT_TRUE(framesUntil(blocks, [&] { return scene->resultsShown; })) << said;
             press(scene->toolsButton);
             ASSERT_TRUE(framesUntil(blocks, [&] { return scene->optionsGrid->isShown(); }));
             press(scene->playButton);
         }},
        {"the loop over the score's start, two passes", [&](int) {
             loopOver(0.0, 8.0);
             ASSERT_TRUE(scene->loopEnabled);
             press(scene->playButton);
         }},
    };
    for (const int blocks : {1, 25}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blocks == 1 ? ", frames of 10 ms" : ", frames of 250 ms"));
            launch("two-parts-4-4.musicxml", -10);
            if (HasFatalFailure())
                return;
            said.clear();
            frames.clear();
            c.start(blocks);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(scene->playing) << said;
            // On to the music, and for the loop two passes over the beats
            // the count-in's digits stood on (its first bar comes round
            // twice more: its second note reached three times).
            const bool loop = scene->loopEnabled;
            const auto reached = [this] {
                size_t count = 0;
                for (size_t at = said.find("the cursor reaches note 2 of"); at != std::string::npos;
                     at = said.find("the cursor reaches note 2 of", at + 1))
                    ++count;
                return count;
            };
            ASSERT_TRUE(framesUntil(blocks, [&] {
                return loop ? reached() >= 3 : said.find("the music comes in") != std::string::npos;
            })) << said;
            for (const bool countdown : {false, true}) {
                const char* kind = countdown ? "countdown" : "count-in";
                int was = 0;
                size_t lines = 0;
                size_t goneSaid = 0;
                std::set<int> drawn;
                for (size_t i = 0; i < frames.size(); ++i) {
                    const Frame& f = frames[i];
                    const int digit = countdown ? f.countdownDigit : f.countInDigit;
                    const std::vector<int> digits = digitLines(f.said, countdown);
                    lines += digits.size();
                    if (!countdown) {
                        const size_t from = i == 0 ? 0 : frames[i - 1].end;
                        const std::string between = said.substr(from, f.end - from);
                        const std::vector<int> gone = goneLines(between);
                        goneSaid += gone.size();
                        if (was > 0 && digit != was) {
                            EXPECT_EQ(gone, std::vector<int>{was})
                                << "frame " << i << " no longer shows count-in digit " << was << ":\n" << between;
                            if (digit > 0) {
                                EXPECT_LT(between.find(" goes at beat"), between.find(" shows at beat"))
                                    << "frame " << i << ": digit " << digit << " said before " << was
                                    << " went:\n" << between;
                            }
                        } else {
                            EXPECT_TRUE(gone.empty()) << "frame " << i << " shows what the frame before did, yet a "
                                                      << "digit is said to go:\n" << between;
                        }
                    }
                    if (digit > 0 && digit != was) {
                        EXPECT_EQ(digits, std::vector<int>{digit})
                            << "frame " << i << " shows " << kind << " digit " << digit << ":\n" << f.said;
                    } else {
                        EXPECT_TRUE(digits.empty()) << "frame " << i << " shows "
                                                    << (digit > 0 ? "the digit it showed before" : "no digit")
                                                    << " of the " << kind << ":\n" << f.said;
                    }
                    if (digit > 0)
                        drawn.insert(digit);
                    was = digit;
                }
                EXPECT_EQ(digitLines(said, countdown).size(), lines) << "a " << kind << " line outside the frames\n"
                                                                     << said;
                if (!countdown && !frames.empty()) {
                    EXPECT_EQ(goneLines(said.substr(0, frames.back().end)).size(), goneSaid)
                        << "a count-in digit said to go outside the frames";
                }
                if (!countdown) {
                    EXPECT_FALSE(drawn.empty()) << "no count-in digit was drawn\n" << said;
                } else if (c.countdown) {
                    EXPECT_EQ(drawn, (std::set<int>{1, 2})) << "the countdown's digits drawn";
                }
            }
            press(scene->exitButton);
        }
    }
}

// The game says a count-in digit is on screen ("count-in digit N on screen
// ...", after which the real-window tests take their screens of it) once,
// at the first tick after a frame drawn since the digit was set has been
// presented; ticks without a frame drawn say nothing, and a digit replaced
// before any frame drew it is never said to be on screen. Between its
// showing and its going.
TEST_F(SCRLSceneTakeTest, ACountInDigitIsSaidOnScreenOnceAFrameDrewIt)
{
    launch("two-parts-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    const auto count = [this](const std::string& text) {
        size_t n = 0;
        for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++n;
        return n;
    };
    // A frame of the main loop: drawn and presented (the scene's own tick
    // may run in it too).
    const auto drawFrame = [this] {
        testing::internal::CaptureStdout();
        host.tick();
        said += testing::internal::GetCapturedStdout();
    };
    said.clear();
    play();
    ASSERT_TRUE(stepUntil([&] { return count("count-in digit 1 shows") > 0; })) << said;
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_EQ(count("count-in digit 2 shows"), 0u) << "the beat is too short for the test";
    EXPECT_EQ(count(" on screen at beat"), 0u) << "said before a frame drew the digit:\n" << said;
    drawFrame();
    step();
    EXPECT_EQ(count("count-in digit 1 on screen at beat"), 1u) << said;
    for (int i = 0; i < 3; ++i) {
        drawFrame();
        step();
    }
    EXPECT_EQ(count("count-in digit 1 on screen at beat"), 1u) << "said more than once:\n" << said;

    // Digit 2 set and replaced by 3 with no frame drawn between.
    ASSERT_TRUE(stepUntil([&] { return count("count-in digit 3 shows") > 0; })) << said;
    drawFrame();
    step();
    EXPECT_EQ(count("count-in digit 2 on screen"), 0u) << "a digit never drawn was said to be on screen:\n"
                                                       << said;
    EXPECT_EQ(count("count-in digit 3 on screen"), 1u) << said;
    ASSERT_TRUE(stepUntil([&] { return count("count-in digit 3 goes") > 0; })) << said;
    const size_t shows = said.find("count-in digit 3 shows");
    const size_t onScreen = said.find("count-in digit 3 on screen");
    const size_t goes = said.find("count-in digit 3 goes");
    EXPECT_LT(shows, onScreen);
    EXPECT_LT(onScreen, goes);
}

// A launch after each way the last game can end (an assessed take posted
// by itself, a practice take discarded, a replay left, a take left with
// Exit while it played), as the window goes through it: the game's audio
// paused when the game is left, resumed by the launch, the lesson fetched
// meanwhile, then loaded and shown, its countdown started. From the
// resume until the first count-in click nothing sounds: no voice starts and
// every block rendered is silent. The first frame drawn is the one the
// lesson's first launch drew (the countdown's digit aside, which depends on
// how long loading took).
TEST_F(SCRLSceneTakeTest, ALaunchIsSilentUntilItsCountIn)
{
    constexpr int kWidth = 1024;
    constexpr int kHeight = 768;
    // The first frame drawn by a launch, without the message line's band
    // (rows from the bottom), for comparison.
    auto firstFrame = [&] {
        std::vector<std::uint8_t> pixels = host.readPixels();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight * 4);
        const int line = static_cast<int>(messageOnScreen().y);
        for (int y = std::max(0, line - 40); y < std::min(kHeight, line + 40); ++y)
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 4, kWidth * 4, 0);
        return pixels;
    };
    launchOdeAs(-10, -1, 2);
    if (HasFatalFailure())
        return;
    const std::vector<std::uint8_t> freshFrame = firstFrame();
    press(scene->exitButton);

    VLAudioEngine* engine = VLAudioEngine::getInstance();
    VLSynth* synth = VLSynthPlayer::getInstance()->synth();
    // The scene's own notes (slider previews, chords) go to the synthesizer
    // as in the application.
    scene->setNoteSender(nullptr);
    // What a block let hear: whether any value was not 0, and the voices
    // started in it.
    std::map<const VLVoice*, int32_t> voices;
    auto startedVoices = [&] {
        std::vector<std::pair<int, int>> started;  // instrument index, pitch
        std::map<const VLVoice*, int32_t> now;
        for (int i = 0; i < synth->activeVoiceCount(); ++i) {
            const VLVoice& v = synth->voice(i);
            now[&v] = v.position;
            const auto was = voices.find(&v);
            if (was == voices.end() || v.position < was->second) {
                int index = -1;
                for (int k = 0; k < synth->instrumentCount(); ++k)
                    if (synth->instrument(k) == v.instrument)
                        index = k;
                started.emplace_back(index, v.pitch);
            }
        }
        voices = std::move(now);
        return started;
    };
    auto audibleStep = [&] {
        std::vector<float> out(441 * 2);
        testing::internal::CaptureStdout();
        engine->process(nullptr, out.data(), 441);
        scene->tick(0.01f);
        said += testing::internal::GetCapturedStdout();
        return std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; });
    };

    struct Case {
        const char* name;
        std::function<void()> lastGame;
    };
    auto pauseOnPost = [&] { listener.onPost = [&] { engine->setPaused(true); }; };
    const Case cases[] = {
        {"an assessed take posted by itself",
         [&] {
             launchOdeAs(1, 1, -1);
             pauseOnPost();
             play();
             ASSERT_TRUE(stepUntil([&] { return scene->submitting || !listener.posts.empty(); })) << said;
             ASSERT_TRUE(awaitPost(0)) << said;
         }},
        {"a practice take discarded",
         [&] {
             launchOdeAs(-10, -1, -1);
             play();
             ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
             press(scene->discardButton);
             engine->setPaused(true);
         }},
        {"a replay left at its end",
         [&] {
             launchOdeAs(1, 0, -1);
             play();
             ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
             press(scene->replayButton);
             ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown() || scene->viewReady; })) << said;
             play();
             ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
             press(scene->exitButton);
             engine->setPaused(true);
         }},
        {"a take left with Exit while it played",
         [&] {
             launchOdeAs(-10, -1, -1);
             play();
             ASSERT_TRUE(stepUntil([&] { return VLSynthPlayer::getInstance()->currentBeat() >= 30.3; })) << said;
             press(scene->exitButton);
             engine->setPaused(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.onPost = nullptr;
        engine->setPaused(false);
        c.lastGame();
        if (HasFatalFailure())
            return;
        listener.onPost = nullptr;
        // The launch: audio on, the lesson fetched meanwhile.
        engine->setPaused(false);
        startedVoices();
        std::vector<std::string> heard;
        for (int i = 0; i < 20; ++i) {
            const bool audible = audibleStep();
            for (auto [inst, pitch] : startedVoices())
                heard.push_back("fetching: voice " + std::to_string(inst) + "/" + std::to_string(pitch));
            if (audible)
                heard.push_back("fetching: sound in block " + std::to_string(i));
        }
        launchOdeAs(-10, -1, 2);
        if (HasFatalFailure())
            return;
        const std::vector<std::uint8_t> frame = firstFrame();
        size_t differing = 0;
        for (size_t k = 0; k < frame.size() && k < freshFrame.size(); ++k)
            differing += frame[k] != freshFrame[k] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "the first frame is not the lesson's first";
        for (auto [inst, pitch] : startedVoices())
            heard.push_back("loading: voice " + std::to_string(inst) + "/" + std::to_string(pitch));
        bool clicked = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; !clicked && std::chrono::steady_clock::now() < limit; ++i) {
            const bool audible = audibleStep();
            for (auto [inst, pitch] : startedVoices()) {
                if (inst == kMetronomeBank && scene->playing)
                    clicked = true;
                else
                    heard.push_back("countdown: voice " + std::to_string(inst) + "/" + std::to_string(pitch) +
                                    " in block " + std::to_string(i));
            }
            if (audible && !clicked)
                heard.push_back("countdown: sound in block " + std::to_string(i));
        }
        ASSERT_TRUE(clicked) << "the countdown never started the take\n" << said;
        EXPECT_TRUE(heard.empty()) << ::testing::PrintToString(heard);
        press(scene->exitButton);
        engine->setPaused(true);
        runAudioBlocks();
    }
    engine->setPaused(false);
}

} // namespace
