// Where the score game's sounds fall: every click and note of a take starts
// on the sample of its beat, in the sound server's usual blocks (64 to 4096
// frames) with the tick between them, as the application plays it. The
// count-in's clicks stand a beat apart, the music's first note a beat after
// the last of them; so do the passes of a loop, a start from a note the user
// stepped to, and the bars after a tempo change. Real lessons are loaded and
// played through the process's audio engine (its stream never started).
#include "SCRLScene.h"

#include "JexButtonImaged.h"
#include "JexToggleButton.h"
#include "ScoreGameTestSupport.h"
#include "VLAudioEngine.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The metronome's bank: count-in and score clicks both sound on it.
constexpr int kClickBank = 4;

// A sound the synthesizer started: where in the player's position it began,
// the beat that position reads, and whether it is the sample of that beat.
struct Sound {
    bool click = false;
    int pitch = 0;
    int64_t position = 0;
    double beat = 0.0;
    bool onItsBeat = false;
};

// Runs after every piece the audio engine plays: each voice started in it,
// placed in the player's position (the piece's position plus how far into
// the piece the synthesizer started it). Every note and click of the
// lessons here starts on a whole beat.
class SoundRecorder : public VLAudioBlockObserver {
public:
    void pieceProcessed(const VLAudioBlockInfo& info) override
    {
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        VLSynth* synth = player->synth();
        const VLInstrument* clicks = synth->instrument(kClickBank);
        const int64_t end = synth->sampleClock();
        const int64_t start = info.playing ? end - info.frames : end;
        for (int i = 0; i < synth->activeVoiceCount(); ++i) {
            const VLVoice& v = synth->voice(i);
            if (!seen.insert({&v, v.started}).second)
                continue;
            if (v.started < start || v.started >= end) {
                ++outsideTheirPiece;
                continue;
            }
            Sound s;
            s.click = v.instrument == clicks;
            s.pitch = v.pitch;
            s.position = info.position + (v.started - start);
            s.beat = player->beatOfSample(s.position);
            s.onItsBeat = player->sampleOfBeat(std::round(s.beat)) == s.position;
            sounds.push_back(s);
        }
    }
    std::set<std::pair<const VLVoice*, int64_t>> seen;
    std::vector<Sound> sounds;
    int outsideTheirPiece = 0;
};

enum class Start { FromTheTop, FromANote, LoopInsideNotes, LoopOverTheLastBars, OverATempoChange };

struct TimingCase {
    const char* name;
    Start start;
    int block;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class SCRLSceneTimingTest : public scenestest::ScoreGameTakeTest, public testing::WithParamInterface<TimingCase> {
protected:
    void TearDown() override
    {
        VLAudioEngine::getInstance()->setBlockObserver(nullptr);
        ScoreGameTakeTest::TearDown();
    }
    // A practice launch at the fastest forced tempo: the six-bar lesson, or
    // the zml lesson whose fifth bar slows from 100 to 80 a minute.
    void practise(bool tempoChange)
    {
        SCRLGameInfo info;
        if (tempoChange) {
            info.contentName = "zmlLesson";
            info.bundleBase = std::string(VL_FIXTURES_DIR) + "/zml/bundle/zmlLesson";
            info.zmlScore = true;
            info.part = 1;
            info.forceTempo = 360;
        } else {
            info = fastLesson("two-parts-4-4.musicxml", "lesson");
        }
        showForPractice(info);
    }
};

TEST_P(SCRLSceneTimingTest, EveryClickAndNoteStartsOnTheSampleOfItsBeat)
{
    const TimingCase c = GetParam();
    practise(c.start == Start::OverATempoChange);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    // Where the music comes in, and how long it is heard.
    double from = 0.0;
    double until = 10.0;
    int passes = 0;
    switch (c.start) {
    case Start::FromTheTop:
        break;
    case Start::FromANote:
        // Three notes on and one back: the melody's third note, beat 2.
        for (int i = 0; i < 3; ++i)
            press(scene->nextButton);
        press(scene->prevButton);
        from = 2.0;
        break;
    case Start::LoopInsideNotes:
        loopOver(5, 9);
        from = 5.0;
        passes = 3;
        break;
    case Start::LoopOverTheLastBars:
        loopOver(20, 24);
        from = 20.0;
        passes = 3;
        break;
    case Start::OverATempoChange:
        until = player->endBeat();
        break;
    }
    if (HasFatalFailure())
        return;
    if (passes == 0) {
        ASSERT_NEAR(scene->currentBeat(), from, 1e-9) << said;
    }

    scenestest::PassCounter passCounter(scene);
    player->setListener(&passCounter);
    // Nothing left sounding of an earlier take: every voice from here on is
    // this one's (this thread plays the blocks).
    ASSERT_TRUE(player->cutSound());
    SoundRecorder recorder;
    engine->setBlockObserver(&recorder);
    press(scene->playButton);  // Play
    ASSERT_TRUE(scene->playing) << said;
    std::vector<float> out(2 * static_cast<size_t>(c.block));
    // 40 s of audio at most: every case takes under 15.
    double highest = -1e9;
    for (int i = 0; i < 40 * 44100 / c.block; ++i) {
        testing::internal::CaptureStdout();
        engine->process(nullptr, out.data(), c.block);
        scene->tick(static_cast<float>(c.block) / 44100.0f);
        said += testing::internal::GetCapturedStdout();
        highest = std::max(highest, scene->currentBeat());
        if (passes > 0 ? passCounter.wraps >= passes : highest >= until || !scene->playing)
            break;
    }
    engine->setBlockObserver(nullptr);
    player->setListener(scene);
    if (passes > 0)
        EXPECT_EQ(passCounter.wraps, passes) << "the loop went round";
    else
        EXPECT_TRUE(highest >= until || !scene->playing) << "the take stopped at beat " << highest;
    EXPECT_EQ(recorder.outsideTheirPiece, 0) << "voices started outside the piece that started them";

    // Every sound on the sample of its beat.
    ASSERT_FALSE(recorder.sounds.empty());
    for (const Sound& s : recorder.sounds)
        EXPECT_TRUE(s.onItsBeat) << (s.click ? "a click" : "a note") << " of pitch " << s.pitch << " at position "
                                 << s.position << ", beat " << s.beat << ": the beat's sample is "
                                 << player->sampleOfBeat(std::round(s.beat));

    // The count-in: the clicks before the music comes in, on the beats
    // before it, the last a beat before the first note. It fills the bar
    // before the next bar line at or after the start, and one bar more
    // (4/4 here): eight clicks from a bar line, five from a bar's second
    // beat, six from its third.
    std::vector<double> countIn;
    size_t first = 0;
    for (; first < recorder.sounds.size() && recorder.sounds[first].click; ++first)
        if (std::round(recorder.sounds[first].beat) < from)
            countIn.push_back(std::round(recorder.sounds[first].beat));
    ASSERT_LT(first, recorder.sounds.size()) << "no note was heard";
    EXPECT_EQ(std::round(recorder.sounds[first].beat), from) << "the music comes in where it was to";
    const double gap = std::ceil(from / 4.0) * 4.0 - from;
    ASSERT_EQ(countIn.size(), static_cast<size_t>(8.0 - gap)) << "count-in clicks";
    for (size_t i = 0; i < countIn.size(); ++i)
        EXPECT_EQ(countIn[i], from - static_cast<double>(countIn.size() - i)) << "count-in click " << i + 1;
    press(scene->playButton);  // Pause
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SCRLSceneTimingTest,
    testing::Values(TimingCase{"FromTheTop64", Start::FromTheTop, 64},
                    TimingCase{"FromTheTop1024", Start::FromTheTop, 1024},
                    TimingCase{"FromANote256", Start::FromANote, 256},
                    TimingCase{"FromANote4096", Start::FromANote, 4096},
                    TimingCase{"LoopInsideNotes64", Start::LoopInsideNotes, 64},
                    TimingCase{"LoopInsideNotes1024", Start::LoopInsideNotes, 1024},
                    TimingCase{"LoopOverTheLastBars256", Start::LoopOverTheLastBars, 256},
                    TimingCase{"LoopOverTheLastBars4096", Start::LoopOverTheLastBars, 4096},
                    TimingCase{"OverATempoChange1024", Start::OverATempoChange, 1024},
                    TimingCase{"OverATempoChange4096", Start::OverATempoChange, 4096}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

} // namespace
