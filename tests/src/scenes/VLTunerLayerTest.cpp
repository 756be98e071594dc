// The tuner layer on the headless host: its modes and buttons, the meter,
// the latency calibration (with a clock of the test's and the input peaks of
// the process's audio engine, whose stream never starts), the chord test,
// the string tuner, one drawn frame, and the calibration timing a loop-back
// of the engine's own test tone; plucked guitar notes of the General MIDI
// sound fonts played into the engine.
//
// The layer is the process's one layer, and the cases of a suite run one
// after another in one process (cmake/VLGTestSuites.cmake): a case finds the
// layer as the case before left it. The first openings' cases each run in a
// process of their own (tests/src/scenes/CMakeLists.txt).

#include "VLTunerLayer.h"

#include "CountingListener.h"
#include "FluidsynthTakes.h"
#include "RecordingCanvas.h"
#include "ScenesTestSupport.h"

#include "JexButtonImaged.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLOfflineDriver.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/CCTextRenderer.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kCx = kWidth / 2.0f;
constexpr float kCy = kHeight / 2.0f;

std::string text(CCLabelTTF* label)
{
    return label ? std::string(label->getString()) : std::string("(no label)");
}

int opacity(CCLabelTTF* label)
{
    return label ? label->getOpacity() : -1;
}

using scenestest::CountingListener;

class VLTunerLayerTest : public scenestest::SceneHostTest {
protected:
    void SetUp() override
    {
        SceneHostTest::SetUp();
        start(kWidth, kHeight);
        if (HasFatalFailure())
            return;
        // The engine first: its synthesizer prints as it starts.
        testing::internal::CaptureStdout();
        engine = VLAudioEngine::getInstance();
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        layer = VLTunerLayer::getInstance();
        construction = testing::internal::GetCapturedStdout();
        layer->setCanvas(&canvas);
        layer->setClock([this] { return clockMillis; });
    }
    void TearDown() override
    {
        if (layer) {
            layer->setCanvas(SCRLCanvas::engine());
            layer->setClock(nullptr);
            layer->setRandom(nullptr);
            layer->setPeakSource(nullptr);
        }
        SceneHostTest::TearDown();
    }

    // Five equal reports: a steady history whose mean is the note number
    // given (the reports are MIDI numbers, 12 above).
    void steadyPitch(double note)
    {
        for (int i = 0; i < 5; ++i)
            layer->pitchDetected(note + 12.0);
    }
    // One tuner frame, its printing swallowed.
    void tunerFrame()
    {
        canvas.clear();
        testing::internal::CaptureStdout();
        layer->drawTuner();
        testing::internal::GetCapturedStdout();
    }
    // One calibration frame at the time on the test's clock.
    void calibrationFrameAt(int64_t millis)
    {
        clockMillis = millis;
        canvas.clear();
        layer->drawCalibration();
    }
    // The calibration as if it began at 0 on the test's clock, whatever an
    // earlier test of the process left: the layer's last tone asked for in
    // second 0, and no tone pending, awaited or found (a block sends what
    // is pending, more than its longest wait of silence lets it go).
    void calibrationFromZero()
    {
        calibrationFrameAt(0);
        std::vector<float> silence(2 * (VLAudioEngine::kMaxToneDelayFrames + 2));
        engine->process(nullptr, silence.data(), 1);
        engine->process(nullptr, silence.data(), static_cast<int>(VLAudioEngine::kMaxToneDelayFrames) + 1);
        double stale = 0.0;
        engine->takeToneDelay(&stale);
        engine->takePeakFlag();
        canvas.clear();
    }
    // The calibration drawn at `fps` frames a second for `seconds`, on a
    // clock made of the frames played from `startFrame` on, while the
    // engine's test tone comes back from its output to its input
    // `delayFrames` later; `afterFrame` runs after each frame drawn.
    VLOfflineResult calibrateOverLoopBack(int64_t startFrame, int blockFrames, int delayFrames, int fps, int seconds,
                                          const std::function<void()>& afterFrame = {})
    {
        VLOfflineOptions options;
        options.blockFrames = blockFrames;
        options.loopbackDelayFrames = delayFrames;
        options.maxFrames = static_cast<int64_t>(44100) * seconds;
        int64_t nextDraw = 0;
        options.betweenBlocks = [&](int64_t frame) {
            if (frame >= nextDraw) {
                clockMillis = (startFrame + frame) * 1000 / 44100;
                canvas.clear();
                layer->drawCalibration();
                if (afterFrame)
                    afterFrame();
                nextDraw += 44100 / fps;
            }
            return true;
        };
        return runOfflineEngine(*engine, options);
    }
    // A level jump on the engine's input: a silent block, then a loud one.
    void raisePeak()
    {
        std::vector<float> input(512, 0.0f);
        std::vector<float> output(1024);
        engine->process(input.data(), output.data(), 512);
        std::fill(input.begin(), input.end(), 0.5f);
        engine->process(input.data(), output.data(), 512);
    }
    // The engine's next block (one frame of silent input) sends the pending
    // tone; its return comes in delayFrames frames after that frame: silence
    // up to it, then a loud block.
    void returnToneAfter(int delayFrames)
    {
        std::vector<float> output(2 * static_cast<size_t>(std::max(delayFrames, 512)));
        engine->process(nullptr, output.data(), 1);
        if (delayFrames > 1)
            engine->process(nullptr, output.data(), delayFrames - 1);
        const std::vector<float> loud(512, 0.5f);
        engine->process(loud.data(), output.data(), 512);
    }
    // One calibration round: the tone requested by the frame at second +
    // 0.5, heard back delayFrames after it went out, and a frame later in
    // that second.
    void calibrationRound(int second, int delayFrames)
    {
        calibrationFrameAt(second * 1000 + 500);
        returnToneAfter(delayFrames);
        calibrationFrameAt(second * 1000 + 900);
    }

    VLTunerLayer* layer = nullptr;
    VLAudioEngine* engine = nullptr;
    std::string construction;
    scenestest::RecordingCanvas canvas;
    int64_t clockMillis = 0;
};

TEST_F(VLTunerLayerTest, ConstructionBuildsTheTunerInModeZero)
{
    EXPECT_EQ(construction, "Tuner layer init\n"
                            "Tuner layer initPolyMode\n"
                            "Tuner layer initGuitarMode\n"
                            "Tuner layer initCalibMode\n"
                            "Tuner layer setMode\n"
                            "Tuner layer setMode\n");
    EXPECT_TRUE(layer->isReady());
    EXPECT_EQ(layer->getMode(), VLTunerLayer::kModeTuner);
    EXPECT_FLOAT_EQ(layer->getContentSize().width, kWidth);
    EXPECT_FLOAT_EQ(layer->getContentSize().height, kHeight);
    ASSERT_NE(VLTunerLayer::getScene(), nullptr);
    EXPECT_EQ(layer->getParent(), VLTunerLayer::getScene());
    EXPECT_EQ(VLTunerLayer::getInstance(), layer);
    EXPECT_EQ(layer->getGameListener(), nullptr);

    // The mode buttons are there but hidden; the exit button shows.
    for (JexButtonImaged* button : {layer->getTunerButton(), layer->getCalibrationButton(), layer->getChordButton()}) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(button->getActionListener(), layer);
        EXPECT_NE(button->getImage(), nullptr);
    }
    ASSERT_NE(layer->getExitButton(), nullptr);
    EXPECT_TRUE(layer->getExitButton()->isVisible());
    EXPECT_EQ(layer->getExitButton()->getActionListener(), layer);
    EXPECT_NE(layer->getExitButton()->getImage(), nullptr);
    // The exit button sits in the bottom right corner, 100 points square
    // (widget space, y downward).
    const CCRect exitBounds = layer->getExitButton()->getBounds();
    EXPECT_FLOAT_EQ(exitBounds.origin.x, kWidth - 100);
    EXPECT_FLOAT_EQ(exitBounds.origin.y, kHeight - 100);
    EXPECT_FLOAT_EQ(exitBounds.size.width, 100);
    EXPECT_FLOAT_EQ(exitBounds.size.height, 100);

    // Labels: centre texts at (cx, cy + 70), the marker at (cx, cy + 30).
    ASSERT_NE(layer->getNameLabel(), nullptr);
    ASSERT_NE(layer->getNoteLabel(), nullptr);
    ASSERT_NE(layer->getMarkerLabel(), nullptr);
    ASSERT_NE(layer->getChordTitle(), nullptr);
    ASSERT_NE(layer->getCalibrationText(), nullptr);
    EXPECT_FLOAT_EQ(layer->getNameLabel()->getPosition().y, kCy + 70);
    EXPECT_FLOAT_EQ(layer->getMarkerLabel()->getPosition().x, kCx);
    EXPECT_FLOAT_EQ(layer->getMarkerLabel()->getPosition().y, kCy + 30);
    EXPECT_FLOAT_EQ(layer->getChordTitle()->getPosition().y, 200);
    EXPECT_EQ(text(layer->getChordTitle()), "Polyphonic Testing Game!!");
    EXPECT_FLOAT_EQ(layer->getCalibrationText()->getPosition().y, kHeight / 2.6f);
    EXPECT_EQ(layer->getDeviation(), -100.0f);
    EXPECT_EQ(layer->getTunedString(), -1);
    EXPECT_EQ(layer->getChordCountdown(), 50);
}

TEST_F(VLTunerLayerTest, EachModeShowsItsLabelsAndKeepsItsState)
{
    struct ModeCase {
        int mode;
        int chordTitle, name, note, marker, calibration;
    };
    // Mode 7 is unknown: it is stored and changes nothing else.
    const ModeCase cases[] = {
        {1, 0, 255, 0, 0, 255},
        {2, 255, 0, 0, 0, 0},
        {7, 255, 0, 0, 0, 0},
        {0, 0, 255, 255, 255, 0},
    };
    for (const ModeCase& c : cases) {
        testing::internal::CaptureStdout();
        layer->setMode(c.mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tuner layer setMode\n");
        EXPECT_EQ(layer->getMode(), c.mode);
        EXPECT_EQ(opacity(layer->getChordTitle()), c.chordTitle) << c.mode;
        EXPECT_EQ(opacity(layer->getNameLabel()), c.name) << c.mode;
        EXPECT_EQ(opacity(layer->getNoteLabel()), c.note) << c.mode;
        EXPECT_EQ(opacity(layer->getMarkerLabel()), c.marker) << c.mode;
        EXPECT_EQ(layer->getCalibrationText()->getOpacity(), c.calibration) << c.mode;
        if (c.mode == 2) {
            EXPECT_EQ(layer->getChordCountdown(), 100);
        }
    }

    // The tuner mode forgets the tuned strings; the history stays.
    steadyPitch(43.0);
    tunerFrame();
    ASSERT_TRUE(layer->isStringTuned(3));
    layer->setMode(1);
    EXPECT_TRUE(layer->isStringTuned(3));
    EXPECT_TRUE(layer->pitchHistory().read().stable);
    layer->setMode(0);
    EXPECT_FALSE(layer->isStringTuned(3));
    EXPECT_EQ(layer->getTunedString(), -1);
    EXPECT_TRUE(layer->pitchHistory().read().stable);
}

TEST_F(VLTunerLayerTest, GetSceneAfterTheCalibrationAnswersTheLayerInModeZero)
{
    layer->setMode(VLTunerLayer::kModeCalibration);
    ASSERT_EQ(layer->getMode(), 1);
    CCScene* scene = VLTunerLayer::getScene();
    EXPECT_EQ(scene, layer->getOwnScene());
    EXPECT_EQ(layer->getMode(), 0);
    EXPECT_EQ(opacity(layer->getNoteLabel()), 255);
    EXPECT_EQ(layer->getCalibrationText()->getOpacity(), 0);
}

TEST_F(VLTunerLayerTest, ModeButtonsSelectTheirModesAndExitTellsTheListenerOncePerClick)
{
    const struct {
        JexButtonImaged* button;
        int mode;
    } buttons[] = {
        {layer->getCalibrationButton(), 1},
        {layer->getChordButton(), 2},
        {layer->getTunerButton(), 0},
    };
    for (const auto& b : buttons) {
        testing::internal::CaptureStdout();
        b.button->clicked(1, 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(layer->getMode(), b.mode);
    }

    // Without a listener: the first line only.
    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tuner layer buttonExit was pressed\n");

    CountingListener listener;
    layer->setGameListener(&listener);
    for (int click = 1; click <= 3; ++click) {
        testing::internal::CaptureStdout();
        layer->getExitButton()->clicked(1, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tuner layer buttonExit was pressed\n"
                                                          "Tuner layer inside gameListener != NULL\n");
        EXPECT_EQ(listener.exits, click);
    }
    EXPECT_EQ(listener.posts, 0);
    EXPECT_EQ(layer->getMode(), 0);

    // Other sources are ignored.
    JexButtonImaged stranger("VLOne/scrl-buttons/buttons-exit.png");
    testing::internal::CaptureStdout();
    layer->actionPerformed(&stranger);
    layer->actionPerformed(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(listener.exits, 3);
    layer->setGameListener(nullptr);
}

// A tone on the engine's input reaches the layer as pitch reports in the
// tuner and the calibration, and not in the chord test.
TEST_F(VLTunerLayerTest, PitchReportsReachTheLayerExceptInTheChordTest)
{
    std::vector<float> input(512);
    std::vector<float> output(1024);
    int64_t sample = 0;
    auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (float& v : input)
                v = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(sample++) / 44100.0));
            engine->process(input.data(), output.data(), 512);
        }
    };
    const int64_t before = layer->pitchHistory().reportCount();
    play(24);
    const int64_t inTuner = layer->pitchHistory().reportCount();
    EXPECT_GT(inTuner, before + 5);
    const VLTunerPitch::Reading reading = layer->pitchHistory().read();
    EXPECT_TRUE(reading.stable);
    EXPECT_NEAR(reading.average, 57.0, 0.3) << "A 440 Hz is note 57";

    layer->setMode(VLTunerLayer::kModeChordTest);
    play(24);
    EXPECT_EQ(layer->pitchHistory().reportCount(), inTuner);

    layer->setMode(VLTunerLayer::kModeCalibration);
    play(24);
    EXPECT_GT(layer->pitchHistory().reportCount(), inTuner);
}

// Each open string exactly in tune, played into the engine: the meter reads
// it within a cent and shows it in tune (a green box within 2.5 cents).
TEST_F(VLTunerLayerTest, ExactlyTunedStringsShowInTune)
{
    const ccColor4F inTuneColor{0.5f, 1.0f, 0.5f, 1.0f};
    const struct {
        int note;
        const char* name;
    } strings[VLTunerLayer::kStrings] = {{28, "E"}, {33, "A"}, {38, "D"}, {43, "G"}, {47, "B"}, {52, "E"}};
    std::vector<float> input(512);
    std::vector<float> output(1024);
    for (int s = 0; s < VLTunerLayer::kStrings; ++s) {
        const double hz = 440.0 * std::pow(2.0, (strings[s].note - 57) / 12.0);
        // Silence, then a second of the string: the history holds its
        // reports only.
        std::fill(input.begin(), input.end(), 0.0f);
        for (int b = 0; b < 16; ++b)
            engine->process(input.data(), output.data(), 512);
        for (int64_t sample = 0; sample < 44100; sample += 512) {
            for (int i = 0; i < 512; ++i) {
                const double t = static_cast<double>(sample + i) / 44100.0;
                input[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * hz * t));
            }
            engine->process(input.data(), output.data(), 512);
        }
        tunerFrame();
        EXPECT_EQ(text(layer->getNameLabel()), strings[s].name) << "string " << s;
        EXPECT_NEAR(layer->getDeviation(), 0.0f, 0.01f) << "string " << s << " (semitones)";
        EXPECT_EQ(canvas.solids(inTuneColor).size(), 1u) << "string " << s << "\n" << canvas.text();
        EXPECT_TRUE(layer->isStringTuned(s)) << "string " << s;
        EXPECT_EQ(layer->getTunedString(), s);
    }
}

// Plucked notes of the nylon and steel guitars of both General MIDI sound
// fonts (recordings and small samples), the open strings and fretted notes up
// to the 24th fret, played into the engine one after another: whenever the
// meter shows a pitch while a note is held (its five reports all from the
// note), it is in the note's own octave, never one or two octaves off. The
// low strings sound their second harmonic louder than the fundamental in some
// of these samples. From a tenth of a second after the pluck (the thump of
// the body may stand a twelfth below the note at first) it shows the note
// itself.
TEST_F(VLTunerLayerTest, PluckedGuitarNotesShowInTheirOwnOctave)
{
    const std::string missing = evaltest::missingFluidsynth();
    if (!missing.empty())
        GTEST_SKIP() << "needs " << missing << " (deps/install.sh)";
    const std::filesystem::path dir = evaltest::fluidsynthScratch("tuner-layer");
    const int pitches[] = {40, 45, 50, 55, 59, 64, 43, 48, 52, 57, 62, 69, 76, 81, 88};
    // At 60 quarter notes a minute: each note held two seconds, one every
    // three.
    constexpr int kRate = 44100;
    constexpr int kBlock = 512;
    constexpr int64_t kSpacing = 3 * kRate;
    constexpr int64_t kHeld = 2 * kRate;
    constexpr int64_t kHistory = 4096 + 4 * kBlock;  // samples behind the five reports of a draw
    constexpr int64_t kAttack = kRate / 10;
    std::vector<evaltest::TakeNote> notes;
    for (int pitch : pitches)
        notes.push_back({static_cast<int>(notes.size()) + 1, 3.0 * static_cast<double>(notes.size()), 2.0, pitch, 2});
    std::vector<float> output(2 * kBlock);
    for (const evaltest::SoundFont& font : evaltest::kSoundFonts) {
        for (int program : {evaltest::kNylonGuitar, evaltest::kSteelGuitar}) {
            const std::string name = std::string(font.name) + "-" + std::to_string(program);
            const std::vector<float> take = evaltest::renderWithFluidsynth(notes, 60.0, program, font, dir, name);
            ASSERT_GE(static_cast<int64_t>(take.size()), kSpacing * static_cast<int64_t>(notes.size() - 1) + kHeld)
                << name << ": fluidsynth wrote too little audio";
            std::vector<int> judged(notes.size()), shown(notes.size()), octaves(notes.size()), wrong(notes.size());
            for (int64_t at = 0; at + kBlock <= static_cast<int64_t>(take.size()); at += kBlock) {
                engine->process(take.data() + at, output.data(), kBlock);
                tunerFrame();
                const int64_t end = at + kBlock;
                const size_t n = static_cast<size_t>((end - kHistory) / kSpacing);
                const int64_t pluck = static_cast<int64_t>(n) * kSpacing;
                if (end - kHistory < 0 || n >= notes.size() || end > pluck + kHeld)
                    continue;
                ++judged[n];
                if (layer->getDeviation() == -100.0f)
                    continue;
                ++shown[n];
                const double off = layer->getShownPitch() + 12.0 - pitches[n];
                for (double octave : {-24.0, -12.0, 12.0, 24.0})
                    if (std::fabs(off - octave) < 1.0)
                        ++octaves[n];
                if (end - kHistory >= pluck + kAttack && std::fabs(off) > 0.5)
                    ++wrong[n];
            }
            for (size_t n = 0; n < notes.size(); ++n) {
                std::printf("%s MIDI %d: %d of %d frames show a pitch, %d an octave off, %d another note\n",
                            name.c_str(), pitches[n], shown[n], judged[n], octaves[n], wrong[n]);
                EXPECT_GT(judged[n], 150) << name << " MIDI " << pitches[n];
                EXPECT_GT(shown[n], judged[n] / 2) << name << " MIDI " << pitches[n];
                EXPECT_EQ(octaves[n], 0) << name << " MIDI " << pitches[n];
                EXPECT_EQ(wrong[n], 0) << name << " MIDI " << pitches[n];
            }
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(VLTunerLayerTest, NearestStringAndScalePosition)
{
    const struct {
        float pitch;
        int string;
    } nearest[] = {
        {30.6f, 0},  // 2 from strings 0 and 1: the lower wins
        {40.3f, 2},  // 2 from strings 2 and 3
        {44.98f, 3},
        {28.0f, 0},
        {52.0f, 5},
        {-50.0f, 0},
        {147.9f, 5},  // 95 from the highest string
        {172.0f, -1},  // 120 from the highest string is not nearer than 120
        {std::numeric_limits<float>::infinity(), -1},
        {-std::numeric_limits<float>::infinity(), -1},
        {std::numeric_limits<float>::quiet_NaN(), -1},
    };
    for (const auto& c : nearest)
        EXPECT_EQ(layer->nearestString(c.pitch), c.string) << c.pitch;

    const struct {
        float pitch;
        float position;
    } scale[] = {
        {50.0f, 0.92f}, {20.0f, 0.0f},  {52.0f, 1.0f},   {40.3f, 0.492f}, {28.0f, 0.0f},
        {33.0f, 0.2f},  {60.0f, 1.0f},  {27.9f, 0.0f},   {49.5f, 0.9f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : scale)
        EXPECT_NEAR(layer->stringScalePosition(c.pitch), c.position, 1e-5) << c.pitch;
}

TEST_F(VLTunerLayerTest, TheMeterShowsTheSteadyPitchAgainstTheStrings)
{
    const ccColor4F needleColor{0.9f, 0.6f, 0.0f, 1.0f};
    const ccColor4F inTuneColor{0.5f, 1.0f, 0.5f, 1.0f};
    const ccColor4F markerColor{1.0f, 1.0f, 1.0f, 1.0f};

    // String 2 in tune first, so that leaving it is seen.
    steadyPitch(38.0);
    tunerFrame();
    EXPECT_TRUE(layer->isStringTuned(2));
    EXPECT_EQ(layer->getTunedString(), 2);

    // 40.3: "E", 0.3 sharp, needle at cx + 75, nearest string 2, out of tune.
    steadyPitch(40.3);
    tunerFrame();
    EXPECT_EQ(text(layer->getNameLabel()), "E");
    EXPECT_EQ(text(layer->getMarkerLabel()), "E");
    EXPECT_NEAR(layer->getDeviation(), 0.3f, 1e-5);
    EXPECT_NEAR(layer->getShownPitch(), 40.3f, 1e-5);
    std::vector<scenestest::DrawCall> needle = canvas.solids(needleColor);
    ASSERT_EQ(needle.size(), 1u) << canvas.text();
    EXPECT_NEAR((needle[0].a.x + needle[0].b.x) / 2, kCx + 75, 1e-3);
    EXPECT_NEAR(needle[0].b.x - needle[0].a.x, 2.0f, 1e-4);
    EXPECT_FLOAT_EQ(needle[0].a.y, kCy - 80);
    EXPECT_FLOAT_EQ(needle[0].b.y, kCy);
    EXPECT_TRUE(canvas.solids(inTuneColor).empty());
    EXPECT_FALSE(layer->isStringTuned(2));
    EXPECT_EQ(layer->getTunedString(), -1);
    std::vector<scenestest::DrawCall> marker = canvas.solids(markerColor);
    ASSERT_EQ(marker.size(), 1u) << canvas.text();
    EXPECT_NEAR(marker[0].a.x, kCx - 202 + 400 * 0.492f, 1e-3);
    EXPECT_NEAR(layer->getMarkerLabel()->getPosition().x, kCx - 200 + 400 * 0.492f, 1e-3);
    EXPECT_FLOAT_EQ(layer->getMarkerLabel()->getPosition().y, kCy - 115);
    EXPECT_EQ(opacity(layer->getNoteLabel()), 0) << "hidden every frame";

    // 44.98: "A", 0.02 flat: in tune, on string 3.
    steadyPitch(44.98);
    tunerFrame();
    EXPECT_EQ(text(layer->getNameLabel()), "A");
    EXPECT_NEAR(layer->getDeviation(), -0.02f, 1e-5);
    needle = canvas.solids(needleColor);
    ASSERT_EQ(needle.size(), 1u);
    EXPECT_NEAR((needle[0].a.x + needle[0].b.x) / 2, kCx - 5, 1e-3);
    const std::vector<scenestest::DrawCall> box = canvas.solids(inTuneColor);
    ASSERT_EQ(box.size(), 1u) << canvas.text();
    EXPECT_FLOAT_EQ(box[0].a.x, kCx + 8);
    EXPECT_FLOAT_EQ(box[0].b.x, kCx - 8);
    EXPECT_TRUE(layer->isStringTuned(3));
    EXPECT_EQ(layer->getTunedString(), 3);
    EXPECT_FLOAT_EQ(layer->getTunedFlash(), 0.99f);

    // 43.1: between the bands, nothing changes.
    steadyPitch(43.1);
    tunerFrame();
    EXPECT_TRUE(layer->isStringTuned(3));
    EXPECT_EQ(layer->getTunedString(), 3);
    EXPECT_FLOAT_EQ(layer->getTunedFlash(), 0.98f);
}

TEST_F(VLTunerLayerTest, NoSteadyPitchShowsNoPitch)
{
    const double noPitch = -std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::vector<double> reports;  // MIDI numbers
    } cases[] = {
        {"no pitch among four equal reports", {64.0, 64.0, noPitch, 64.0, 64.0}},
        {"a jump", {64.0, 64.0, 67.0, 64.0, 64.0}},
        {"steady but below the range", {17.0, 17.0, 17.0, 17.0, 17.0}},
        {"steady but above the range", {102.0, 102.0, 102.0, 102.0, 102.0}},
        {"not a number", {64.0, 64.0, 64.0, 64.0, std::numeric_limits<double>::quiet_NaN()}},
    };
    for (const auto& c : cases) {
        steadyPitch(40.3);
        tunerFrame();
        ASSERT_EQ(text(layer->getNameLabel()), "E");
        for (double r : c.reports)
            layer->pitchDetected(r);
        canvas.clear();
        testing::internal::CaptureStdout();
        layer->drawTuner();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "input level 0.000\n") << c.what;
        EXPECT_EQ(text(layer->getNameLabel()), "--") << c.what;
        EXPECT_EQ(text(layer->getMarkerLabel()), "") << c.what;
        EXPECT_EQ(layer->getDeviation(), -100.0f) << c.what;
        EXPECT_TRUE(canvas.solids(ccColor4F{0.9f, 0.6f, 0.0f, 1.0f}).empty()) << c.what << "\n" << canvas.text();
        EXPECT_TRUE(layer->getNoteHistory().empty());
    }
}

TEST_F(VLTunerLayerTest, TheMeterDrawsItsScaleAndPrintsTheLevelAndPitch)
{
    steadyPitch(40.3);
    canvas.clear();
    testing::internal::CaptureStdout();
    layer->drawTuner();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "input level 0.000\n40.300 \n");
    ASSERT_GE(canvas.calls.size(), 3u);
    EXPECT_EQ(canvas.calls[0].kind, scenestest::DrawCall::Color);
    EXPECT_FLOAT_EQ(canvas.calls[0].color.r, 0.6f);
    EXPECT_EQ(canvas.calls[1].kind, scenestest::DrawCall::Line);
    EXPECT_FLOAT_EQ(canvas.calls[1].a.x, kCx - 200);
    EXPECT_FLOAT_EQ(canvas.calls[1].b.x, kCx + 200);
    EXPECT_FLOAT_EQ(canvas.calls[1].a.y, kCy - 80);
    EXPECT_EQ(canvas.calls[2].kind, scenestest::DrawCall::Line);
    EXPECT_FLOAT_EQ(canvas.calls[2].a.x, kCx);
    EXPECT_FLOAT_EQ(canvas.calls[2].b.y, kCy);

    // The flash falls by 0.01 a frame and stops at 0.
    steadyPitch(45.0);
    tunerFrame();
    ASSERT_FLOAT_EQ(layer->getTunedFlash(), 0.99f);
    steadyPitch(40.3);
    for (int i = 0; i < 150; ++i)
        tunerFrame();
    EXPECT_EQ(layer->getTunedFlash(), 0.0f);
}

struct DelaySet {
    const char* name;
    std::vector<int> delayFrames;
    int latencyFrames;
    const char* shown;
};

TEST_F(VLTunerLayerTest, CalibrationStoresTheMeanOfTheMiddleFourDelays)
{
    const DelaySet sets[] = {
        // 40, 41, 39, 42, 38, 45, 35 and 40 ms to the nearest frame.
        {"scattered", {1764, 1808, 1720, 1852, 1676, 1984, 1544, 1764}, 1764, "40.0ms"},
        {"equal", {2205, 2205, 2205, 2205, 2205, 2205, 2205, 2205}, 2205, "50.0ms"},
        // The largest and smallest two do not count, however far out: 300
        // ms, one frame, 60, 60, 62, 62 ms, 1 ms and half a second.
        {"outliers", {13230, 1, 2646, 2646, 2734, 2734, 44, 22050}, 2690, "61.0ms"},
    };
    for (const DelaySet& set : sets) {
        layer->setMode(VLTunerLayer::kModeCalibration);
        engine->setLatency(0.25);
        const std::string before = text(layer->getNameLabel());
        // A first delay that the ring drops again: nine are needed.
        int second = 1;
        calibrationRound(second++, 17640);
        for (int d : set.delayFrames) {
            EXPECT_EQ(text(layer->getNameLabel()), before) << set.name;
            EXPECT_EQ(engine->latency(), 0.25) << set.name;
            calibrationRound(second++, d);
        }
        const double latency = set.latencyFrames / 44100.0;
        EXPECT_EQ(layer->getLatencySampleCount(), 9) << set.name;
        EXPECT_NEAR(engine->latency(), latency, 1e-9) << set.name;
        EXPECT_EQ(text(layer->getNameLabel()), set.shown) << set.name;
        EXPECT_EQ(text(layer->getNoteLabel()), set.shown) << set.name;
        EXPECT_FLOAT_EQ(layer->getMarkerLabel()->getPosition().y, kHeight / 1.4f);

        // From then on every frame stores it again; a new delay moves it.
        engine->setLatency(0.25);
        calibrationFrameAt(second * 1000 + 100);
        EXPECT_NEAR(engine->latency(), latency, 1e-9) << set.name;
    }
}

TEST_F(VLTunerLayerTest, CalibrationRequestsOneToneASecondAndDrawsTheJumps)
{
    layer->setMode(VLTunerLayer::kModeCalibration);
    std::vector<float> output(1024);
    auto toneSent = [&] {
        engine->process(nullptr, output.data(), 512);
        return output[2] != 0.0f;
    };
    const struct {
        int64_t millis;
        bool tone;
        float spread;  // the two lines' distance from the centre
    } frames[] = {
        {10400, false, 0.1f * kWidth / 4},
        {10500, true, 0.0f},
        {10700, false, 0.2f * kWidth / 4},
        {10999, false, 0.499f * kWidth / 4},
        {11000, false, 0.5f * kWidth / 4},
        {11499, false, 0.001f * kWidth / 4},
        {11500, true, 0.0f},
        {11500, false, 0.0f},
        {13000, true, 0.5f * kWidth / 4},  // 2.5 s skipped: the tone of 12.5 is late
    };
    calibrationFrameAt(9700);
    toneSent();
    for (const auto& f : frames) {
        calibrationFrameAt(f.millis);
        EXPECT_EQ(toneSent(), f.tone) << f.millis;
        ASSERT_GE(canvas.count(scenestest::DrawCall::Line), 2u);
        EXPECT_NEAR(canvas.calls[1].a.x, kCx - f.spread, 1e-3) << f.millis;
        EXPECT_NEAR(canvas.calls[2].a.x, kCx + f.spread, 1e-3) << f.millis;
        EXPECT_EQ(canvas.count(scenestest::DrawCall::Line), 2u) << "no jump, no red line";
    }
    raisePeak();
    calibrationFrameAt(13540);
    ASSERT_EQ(canvas.count(scenestest::DrawCall::Line), 3u);
    EXPECT_FLOAT_EQ(canvas.calls.back().a.x, kCx);
    EXPECT_FLOAT_EQ(canvas.calls.back().b.y, kCy + 200);
    EXPECT_FLOAT_EQ(canvas.current.g, 0.5f);
}

// Only the first jump after a tone went out, within half a second, is its
// return: a jump with no tone sent, one in the block that sends it (its
// input came in before the tone went out) and one later than half a second
// are not delays, though each is drawn.
TEST_F(VLTunerLayerTest, OnlyAJumpAfterTheToneIsItsDelay)
{
    layer->setMode(VLTunerLayer::kModeCalibration);
    engine->setLatency(0.25);
    calibrationFromZero();
    std::vector<float> output(2 * 22051);
    const std::vector<float> loud(512, 0.5f);

    // No tone sent (the first is asked for at half a second).
    calibrationFrameAt(100);
    raisePeak();
    calibrationFrameAt(300);
    EXPECT_EQ(layer->getLatencySampleCount(), 0);
    EXPECT_EQ(canvas.count(scenestest::DrawCall::Line), 3u) << "the jump is drawn";

    // A jump in the block that sends the tone: not its return. The tone
    // is still awaited: a sustained sound does not jump again, and the
    // jump after a silence is its return.
    engine->process(nullptr, output.data(), 512);
    calibrationFrameAt(500);
    engine->process(loud.data(), output.data(), 512);
    ASSERT_NE(output[2], 0.0f) << "the tone went out in this block";
    calibrationFrameAt(600);
    EXPECT_EQ(layer->getLatencySampleCount(), 0);
    EXPECT_EQ(canvas.count(scenestest::DrawCall::Line), 3u) << "the jump is drawn";
    engine->process(loud.data(), output.data(), 512);
    engine->process(nullptr, output.data(), 1000);
    engine->process(loud.data(), output.data(), 512);
    calibrationFrameAt(700);
    ASSERT_EQ(layer->getLatencySampleCount(), 1);

    // Half a second after the tone is the last frame of its return.
    const struct {
        int delay;
        bool counts;
    } late[] = {{22050, true}, {22051, false}, {1, true}};
    int counted = 1;
    int second = 1;
    for (const auto& c : late) {
        calibrationRound(second++, c.delay);
        counted += c.counts;
        EXPECT_EQ(layer->getLatencySampleCount(), counted) << c.delay;
    }

    // A full ring: the latency is the delays', whatever the jumps between.
    for (; second < 12; ++second) {
        calibrationFrameAt(second * 1000 + 200);
        raisePeak();
        calibrationRound(second, 1323);
    }
    EXPECT_EQ(layer->getLatencySampleCount(), 11);
    EXPECT_NEAR(engine->latency(), 0.030, 1e-9);

    // The return of the last tone, found after the calibration was left, is
    // not a delay of the next one.
    calibrationFrameAt(second * 1000 + 500);
    layer->setMode(VLTunerLayer::kModeTuner);
    returnToneAfter(100);
    layer->setMode(VLTunerLayer::kModeCalibration);
    calibrationFrameAt(second * 1000 + 600);
    EXPECT_EQ(layer->getLatencySampleCount(), 0);
}

TEST_F(VLTunerLayerTest, TheChordTestPromptsAChordAfterAHundredFrames)
{
    // rand values: root 4 (40), count 1 (four notes), then 0, 1, 0: thirds
    // of 3, 4 and 3 semitones.
    std::vector<int> values = {4, 1, 0, 1, 0, 25, 7, 2, 2, 2};
    size_t next = 0;
    layer->setRandom([&] { return values[next++ % values.size()]; });
    layer->setMode(VLTunerLayer::kModeChordTest);
    clockMillis = 100;
    for (int frame = 1; frame < 100; ++frame) {
        layer->drawChordTest();
        ASSERT_EQ(layer->getChordNoteCount(), 0) << frame;
    }
    EXPECT_EQ(text(layer->getChordTitle()), "Polyphonic Testing Game!!");
    canvas.clear();
    layer->drawChordTest();
    ASSERT_EQ(layer->getChordNoteCount(), 4);
    EXPECT_EQ(layer->getChordNote(0), 40);
    EXPECT_EQ(layer->getChordNote(1), 43);
    EXPECT_EQ(layer->getChordNote(2), 47);
    EXPECT_EQ(layer->getChordNote(3), 50);
    EXPECT_EQ(text(layer->getChordTitle()), "Please play: 3E 3G 3B 4D ");
    EXPECT_EQ(next, 5u);

    // Four chord bands across the width, forty keys, a sweep line; no
    // energy, so no bar has a length.
    const std::vector<scenestest::DrawCall> bands = canvas.solids(ccColor4F{0.2f, 0.3f, 0.5f, 1.0f});
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_FLOAT_EQ(bands[0].a.y, kHeight * (40 - 32 - 0.5f) / 40);
    EXPECT_FLOAT_EQ(bands[0].b.x, kWidth);
    EXPECT_EQ(canvas.solids(ccColor4F{1.0f, 1.0f, 1.0f, 0.8f}).size() +
                  canvas.solids(ccColor4F{0.2f, 0.2f, 0.2f, 1.0f}).size(),
              40u);
    for (const scenestest::DrawCall& bar : canvas.solids(ccColor4F{0.0f, 0.8f, 0.0f, 1.0f}))
        EXPECT_EQ(bar.a.x, bar.b.x);
    const scenestest::DrawCall& sweep = canvas.calls.back();
    EXPECT_EQ(sweep.kind, scenestest::DrawCall::Line);
    EXPECT_NEAR(sweep.a.x, 60 + (kWidth - 60) * (100.0f / 1500.0f), 1e-3);

    // No chord comes after it unless it is played.
    for (int frame = 0; frame < 200; ++frame)
        layer->drawChordTest();
    EXPECT_EQ(next, 5u);
}

double noteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 57) / 12.0);
}

TEST_F(VLTunerLayerTest, AChordCountsAsPlayedWhenEveryNoteIsFoundAndOutweighsTheRest)
{
    struct ChordCase {
        const char* what;
        std::vector<std::pair<int, float>> peaks;  // note, magnitude
        bool played;
    };
    // The chord is 40, 43, 47 (three notes).
    const ChordCase cases[] = {
        {"every note", {{40, 1.0f}, {43, 1.0f}, {47, 1.0f}}, true},
        {"an octave up or down counts", {{52, 1.0f}, {43, 1.0f}, {35, 1.0f}}, true},
        {"every note, a little else", {{40, 1.0f}, {43, 1.0f}, {47, 1.0f}, {60, 2.0f}}, true},
        {"a note missing", {{40, 1.0f}, {43, 1.0f}}, false},
        {"every note, more else", {{40, 1.0f}, {43, 1.0f}, {47, 1.0f}, {60, 2.0f}, {61, 2.0f}}, false},
        {"nothing", {}, false},
    };
    // Each case starts a few periods after the one before.
    int64_t base = 15000;
    for (const ChordCase& c : cases) {
        base += 4500;
        std::vector<int> values = {4, 0, 0, 1};
        size_t next = 0;
        layer->setRandom([&] { return values[next++ % values.size()]; });
        std::vector<TunerPeak> peaks;
        for (const auto& [note, magnitude] : c.peaks) {
            TunerPeak peak;
            peak.frequency = static_cast<float>(noteFrequency(note));
            peak.magnitude = magnitude;
            peaks.push_back(peak);
        }
        bool feed = false;
        layer->setPeakSource([&](std::vector<TunerPeak>& out) {
            if (feed)
                out = peaks;
        });
        layer->setMode(VLTunerLayer::kModeChordTest);
        // The chord comes at the hundredth frame, inside the first period.
        clockMillis = base;
        for (int frame = 0; frame < 100; ++frame)
            layer->drawChordTest();
        ASSERT_EQ(layer->getChordNoteCount(), 3) << c.what;
        ASSERT_EQ(layer->getChordNote(2), 47) << c.what;
        // Energy gathers over two frames, and is judged at the next period.
        feed = true;
        layer->drawChordTest();
        layer->drawChordTest();
        feed = false;
        if (!c.peaks.empty()) {
            EXPECT_GT(layer->getNoteEnergy(c.peaks[0].first), 0.0f) << c.what;
        }
        clockMillis = base + 1500;
        layer->drawChordTest();
        EXPECT_EQ(text(layer->getChordTitle()) == "OK!", c.played) << c.what << ": " << text(layer->getChordTitle());
        EXPECT_EQ(layer->getChordCountdown(), c.played ? 30 : -3) << c.what;
        for (int note = 32; note < 72; ++note)
            ASSERT_EQ(layer->getNoteEnergy(note), 0.0f) << c.what << " note " << note;
    }
}

TEST_F(VLTunerLayerTest, TheStringTunerFollowsTheStrongestPeak)
{
    float frequency = 0.0f;
    layer->setPeakSource([&](std::vector<TunerPeak>& out) {
        out.clear();
        TunerPeak weak;
        weak.frequency = 1000.0f;
        weak.magnitude = 0.1f;
        out.push_back(weak);
        TunerPeak strong;
        strong.frequency = frequency;
        strong.magnitude = 1.0f;
        out.push_back(strong);
    });
    // Low E, 0.05 flat, three frames: in tune on string 0.
    frequency = static_cast<float>(noteFrequency(28) * std::pow(2.0, -0.05 / 12));
    for (int i = 0; i < 2; ++i) {
        canvas.clear();
        layer->drawStringTuner();
        EXPECT_TRUE(canvas.solids(ccColor4F{0.9f, 0.6f, 0.0f, 1.0f}).empty()) << "fewer than three notes";
    }
    canvas.clear();
    layer->drawStringTuner();
    std::vector<scenestest::DrawCall> needle = canvas.solids(ccColor4F{0.9f, 0.6f, 0.0f, 1.0f});
    ASSERT_EQ(needle.size(), 1u) << canvas.text();
    EXPECT_NEAR((needle[0].a.x + needle[0].b.x) / 2, kCx - 5, 0.01);
    // The green box at the centre, and the lamp of string 0, lit full.
    const std::vector<scenestest::DrawCall> green = canvas.solids(ccColor4F{0.5f, 1.0f, 0.5f, 1.0f});
    ASSERT_EQ(green.size(), 2u) << canvas.text();
    EXPECT_FLOAT_EQ(green[0].a.x, kCx + 8);
    EXPECT_FLOAT_EQ(green[1].a.x, kCx - 206);
    EXPECT_EQ(layer->getTunedString(), 0);
    EXPECT_TRUE(layer->isStringTuned(0));
    EXPECT_EQ(text(layer->getNameLabel()), "E");
    EXPECT_EQ(text(layer->getNoteLabel()), "E");
    EXPECT_EQ(text(layer->getMarkerLabel()), "2E");

    // The A string 0.4 sharp: out of tune; the lamp of string 0 fades on.
    frequency = static_cast<float>(noteFrequency(33) * std::pow(2.0, 0.4 / 12));
    for (int i = 0; i < 3; ++i)
        layer->drawStringTuner();
    EXPECT_FALSE(layer->isStringTuned(1));
    EXPECT_EQ(layer->getTunedString(), -1);
    EXPECT_NEAR(layer->getDeviation(), 0.4f, 1e-3);
    EXPECT_EQ(text(layer->getNameLabel()), "A");
    EXPECT_EQ(layer->getNoteHistory().size(), 3u);
}

// One frame of the meter through the director, read back at the needle.
TEST_F(VLTunerLayerTest, OneDrawnFrameShowsTheNeedle)
{
    layer->setCanvas(SCRLCanvas::engine());
    steadyPitch(40.3);
    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(VLTunerLayer::getScene());
    ASSERT_TRUE(host.tick());
    testing::internal::GetCapturedStdout();
    const std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        return std::abs(a[0] - b[0]) <= 6 && std::abs(a[1] - b[1]) <= 6 && std::abs(a[2] - b[2]) <= 6;
    };
    const int cx = kWidth / 2;
    const int cy = kHeight / 2;
    const std::vector<int> orange{229, 153, 0};
    const std::vector<int> needle = at(cx + 75, cy - 40);
    EXPECT_TRUE(near(needle, orange)) << needle[0] << "," << needle[1] << "," << needle[2];
    EXPECT_TRUE(near(at(cx + 75, cy - 10), orange));
    EXPECT_FALSE(near(at(cx + 80, cy - 40), orange)) << "the needle is 2 points wide";
    EXPECT_FALSE(near(at(cx + 70, cy - 40), orange));
    EXPECT_FALSE(near(at(cx + 75, cy + 10), orange)) << "the needle ends at cy";
    EXPECT_FALSE(near(at(cx, cy - 40), orange)) << "and is off the centre";
    const std::vector<int> marker = at(cx - 4, cy - 90);
    EXPECT_TRUE(near(marker, {255, 255, 255})) << marker[0] << "," << marker[1] << "," << marker[2];
}

// The layer's first opening in the process: each of these tests runs in a
// process of its own (tests/src/scenes/CMakeLists.txt).
class VLTunerLayerFirstOpeningTest : public VLTunerLayerTest {};

// Opened straight into the calibration, before the tuner was ever shown:
// the first frame draws the exit button in the bottom right corner.
TEST_F(VLTunerLayerFirstOpeningTest, ACalibrationOpenedFirstShowsItsExitButton)
{
    layer->setCanvas(SCRLCanvas::engine());
    CCScene* scene = VLTunerLayer::getScene();
    layer->setMode(VLTunerLayer::kModeCalibration);
    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(scene);
    ASSERT_TRUE(host.tick());
    testing::internal::GetCapturedStdout();

    // The image hangs from its top left corner inside the corner's square.
    CCSprite* image = layer->getExitButton()->getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_GE(image->getPosition().x, kWidth - 100);
    EXPECT_LE(image->getPosition().x, kWidth);
    EXPECT_GE(image->getPosition().y, 0);
    EXPECT_LE(image->getPosition().y, 100);

    // The button's red shows at the left of its square, half way up.
    const std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    for (int x : {kWidth - 90, kWidth - 80}) {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(50) * kWidth + static_cast<size_t>(x)) * 4];
        EXPECT_GT(p[0], 120) << "x " << x;
        EXPECT_GT(p[0], p[1] + 60) << "x " << x;
    }
}

// The page opens the tuner or the calibration as the bridge does: the
// layer's scene (which also puts the layer in mode 0), the listener, the
// page's mode, the scene run. Each case runs in a process of its own
// (tests/src/scenes/CMakeLists.txt), so the first opening here is the first
// of the process (the layer was made just before, in SetUp).
class VLTunerLayerOpeningTest : public VLTunerLayerTest, public testing::WithParamInterface<int> {
protected:
    // Opens the layer in the mode given and draws one frame; the frame's
    // pixels.
    std::vector<std::uint8_t> openAndDrawFrame(int mode)
    {
        testing::internal::CaptureStdout();
        CCScene* scene = VLTunerLayer::getScene();
        layer->setGameListener(&listener);
        layer->setMode(mode);
        CCDirector* director = CCDirector::sharedDirector();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        beforeFirstFrame = layer->getExitButton()->getImage()->getPosition();
        const bool drawn = host.tick();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(drawn);
        EXPECT_EQ(director->getRunningScene(), scene);
        return host.readPixels();
    }
    // Another scene runs for a frame: the tuner was left.
    void leave()
    {
        CCDirector::sharedDirector()->replaceScene(CCScene::create());
        ASSERT_TRUE(host.tick());
        ASSERT_NE(CCDirector::sharedDirector()->getRunningScene(), VLTunerLayer::getScene());
    }

    CountingListener listener;
    CCPoint beforeFirstFrame;
};

// The first frame of the first opening in the process draws what the first
// frame of a later opening draws, the exit button in the bottom right
// corner included; its image is in that corner before the frame, and a
// click there leaves.
TEST_P(VLTunerLayerOpeningTest, TheFirstFrameOfTheFirstOpeningIsTheFrameOfALaterOpening)
{
    const int mode = GetParam();
    ASSERT_NE(layer->getExitButton()->getImage(), nullptr);
    layer->setCanvas(SCRLCanvas::engine());
    clockMillis = 5250;  // the calibration's lines stand still at one time

    const std::vector<std::uint8_t> first = openAndDrawFrame(mode);
    // The exit image hangs from its top left corner, 100 points square
    // in the bottom right corner (layer points, y upward).
    EXPECT_FLOAT_EQ(beforeFirstFrame.x, kWidth - 100) << "the first opening, before its first frame";
    EXPECT_FLOAT_EQ(beforeFirstFrame.y, 100) << "the first opening, before its first frame";
    leave();
    const std::vector<std::uint8_t> later = openAndDrawFrame(mode);
    EXPECT_FLOAT_EQ(beforeFirstFrame.x, kWidth - 100) << "a later opening, before its first frame";
    EXPECT_FLOAT_EQ(beforeFirstFrame.y, 100) << "a later opening, before its first frame";

    const size_t size = static_cast<size_t>(kWidth) * kHeight * 4;
    ASSERT_EQ(first.size(), size);
    ASSERT_EQ(later.size(), size);
    // The exit button's red in the first frame, at the left of its square
    // half way up (rows count from the bottom).
    for (int x : {kWidth - 90, kWidth - 80}) {
        const std::uint8_t* p = &first[(static_cast<size_t>(50) * kWidth + static_cast<size_t>(x)) * 4];
        EXPECT_GT(p[0], 120) << "x " << x;
        EXPECT_GT(p[0], p[1] + 60) << "x " << x;
    }
    int differing = 0;
    int firstX = -1;
    int firstY = -1;
    for (size_t i = 0; i < size; i += 4) {
        bool same = true;
        for (size_t c = 0; c < 3; ++c)
            same = same && std::abs(first[i + c] - later[i + c]) <= 2;
        if (!same && differing++ == 0) {
            firstX = static_cast<int>((i / 4) % kWidth);
            firstY = static_cast<int>((i / 4) / kWidth);
        }
    }
    EXPECT_EQ(differing, 0) << "pixels that differ, the first at (" << firstX << ", " << firstY << ") from the bottom";

    // The exit button answers where it is drawn (view points, y downward).
    testing::internal::CaptureStdout();
    view->mouseDown(kWidth - 50.0f, kHeight - 50.0f);
    view->mouseUp(kWidth - 50.0f, kHeight - 50.0f);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listener.exits, 1) << printed;
}

INSTANTIATE_TEST_SUITE_P(Modes, VLTunerLayerOpeningTest,
                         testing::Values(int{VLTunerLayer::kModeTuner}, int{VLTunerLayer::kModeCalibration}),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == VLTunerLayer::kModeTuner ? std::string("Tuner")
                                                                           : std::string("Calibration");
                         });

// The engine's test tone looped back from its output to its input a given
// number of frames later, while the calibration is drawn at 10, 30 or 60
// frames a second on a clock made of the frames played: the stored latency
// lies within one audio block of the loop's delay, whatever the frame rate.
TEST_F(VLTunerLayerTest, CalibrationMeasuresALoopBackDelayAtAnyFrameRate)
{
    constexpr int kBlock = 256;
    const int delays[] = {256, 1024, 4410};
    const int framesPerSecond[] = {10, 30, 60};
    int64_t start = 0;
    for (int fps : framesPerSecond) {
        for (int delay : delays) {
            // Each run on whole seconds of its own.
            start += static_cast<int64_t>(44100) * 11;
            layer->setMode(VLTunerLayer::kModeCalibration);
            engine->setLatency(1.0);
            const VLOfflineResult r = calibrateOverLoopBack(start, kBlock, delay, fps, 10);
            ASSERT_TRUE(r.ok) << r.error;
            const double stored = engine->latency() * 44100;
            std::printf("%2d frames a second, delay %4d frames: stored %.1f frames (%s)\n", fps, delay, stored,
                        text(layer->getNameLabel()).c_str());
            EXPECT_GE(layer->getLatencySampleCount(), 9) << fps << " fps, delay " << delay;
            EXPECT_NEAR(stored, delay, kBlock) << fps << " fps, delay " << delay;
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.1fms", engine->latency() * 1000);
            EXPECT_EQ(text(layer->getNameLabel()), shown);
        }
    }
}

// The calibration shows a figure only once it has measured it in this
// opening: from the opening on, frame after frame, its figure's place says
// it measures, whatever the label held before (the note name it was made
// with, or the figure of an earlier opening on a stream since restarted at
// another rate), and the figure that follows is this opening's own. The
// openings are made as the page makes them (the layer's scene, then mode 1,
// with no frame between), each on a loop-back of its own: the round trips
// of one machine at 44100, 48000 and 96000 Hz (5.8, 7.4 and 12.7 ms), drawn
// at 30 frames a second.
TEST_F(VLTunerLayerTest, TheCalibrationShowsOnlyAFigureItMeasuredInThisOpening)
{
    CCLabelTTF* label = layer->getNameLabel();
    ASSERT_NE(label, nullptr);
    // The word fits the label's box at its size (the engine cuts what
    // does not).
    engine2d::CCTextRenderer renderer;
    ASSERT_TRUE(renderer.setFont(engine2d::CCTextRenderer::resolveFamily(label->getFontName()),
                                 VLTunerLayer::kMeasuringFontSize));
    float wordWidth = 0.0f;
    float wordHeight = 0.0f;
    ASSERT_TRUE(renderer.measure(VLTunerLayer::kMeasuringText, wordWidth, wordHeight));
    EXPECT_LE(wordWidth, label->getDimensions().width) << "the word is cut";
    EXPECT_GT(wordWidth, label->getDimensions().width / 2) << "the word is drawn too small to read";

    constexpr int kBlock = 64;
    const int roundTrips[] = {256, 326, 560};
    int64_t start = 0;
    std::string lastFigure;
    for (int delay : roundTrips) {
        start += static_cast<int64_t>(44100) * 11;
        testing::internal::CaptureStdout();
        VLTunerLayer::getScene();
        layer->setMode(VLTunerLayer::kModeCalibration);
        testing::internal::GetCapturedStdout();

        struct Frame {
            std::string shown;
            float size;
            int delays;
        };
        std::vector<Frame> frames;
        const VLOfflineResult r = calibrateOverLoopBack(start, kBlock, delay, 30, 11, [&] {
            frames.push_back({text(label), label->getFontSize(), layer->getLatencySampleCount()});
        });
        ASSERT_TRUE(r.ok) << r.error;

        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1fms", engine->latency() * 1000);
        ASSERT_GT(layer->getLatencySampleCount(), VLTunerLayer::kLatencyRing) << "round trip " << delay;
        EXPECT_NE(figure, lastFigure) << "round trip " << delay << ": the openings' figures differ";
        size_t measuring = 0;
        size_t measured = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            if (f.delays <= VLTunerLayer::kLatencyRing) {
                ++measuring;
                EXPECT_EQ(f.shown, VLTunerLayer::kMeasuringText) << "round trip " << delay << ", frame " << i
                                                                << " after " << f.delays << " delays";
                EXPECT_EQ(f.size, VLTunerLayer::kMeasuringFontSize) << "round trip " << delay << ", frame " << i;
            } else {
                ++measured;
                EXPECT_EQ(f.size, VLTunerLayer::kNameFontSize) << "round trip " << delay << ", frame " << i;
                EXPECT_NE(f.shown, lastFigure) << "round trip " << delay << ", frame " << i;
            }
        }
        // Nine tones, a second apart: some 8 s of frames say it measures.
        EXPECT_GE(measuring, 30u * 7) << "round trip " << delay;
        EXPECT_GE(measured, 1u) << "round trip " << delay;
        EXPECT_EQ(frames.back().shown, figure) << "round trip " << delay;
        lastFigure = figure;
    }

    // The tuner opened next shows its note name at the name's size.
    testing::internal::CaptureStdout();
    VLTunerLayer::getScene();
    testing::internal::GetCapturedStdout();
    tunerFrame();
    EXPECT_EQ(label->getFontSize(), VLTunerLayer::kNameFontSize);
    EXPECT_EQ(text(label), "--");
}

} // namespace
