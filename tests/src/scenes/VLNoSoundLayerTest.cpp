// The screen the score game and the tuner show when there is no sound: its
// words for each game and cause, what it prints, one drawn frame with its Exit
// button, and Exit telling the game listener once per click.
//
// The layer is the process's one layer, shared by the suite's cases, which
// run in one process: each shows it afresh.

#include "VLNoSoundLayer.h"

#include "CountingListener.h"
#include "ScenesTestSupport.h"

#include "JexButtonImaged.h"
#include "VLGameListener.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCHeadlessHost.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using scenestest::CountingListener;

class VLNoSoundLayerTest : public scenestest::SceneHostTest {
protected:
    void SetUp() override
    {
        SceneHostTest::SetUp();
        start(kWidth, kHeight);
        if (HasFatalFailure())
            return;
        testing::internal::CaptureStdout();
        layer = VLNoSoundLayer::getInstance();
        testing::internal::GetCapturedStdout();
    }

    // Runs frames, for up to 30 s, until the label at `index` starts with
    // `text` (the wait counted up to a second, say); false if none did.
    bool framesUntil(size_t index, const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            host.tick();
            if (layer->labelText(index).rfind(text, 0) == 0)
                return true;
        }
        return false;
    }

    VLNoSoundLayer* layer = nullptr;
};

// Each game's words for each cause: what cannot run (no sound device, no
// input where an output exists, no output, a server that does not answer)
// or what stopped (the sound gone during the game, with the take dropped
// when one was under way), what the audio system answered (or that it gave
// no reason), what to check and how to go on.
TEST(VLNoSoundLayerText, SaysWhatCannotRunWhatTheSystemAnsweredAndWhatToCheck)
{
    const std::string device = "Check that a sound card or audio interface is connected and switched on, and that "
                               "the sound server (PipeWire, PulseAudio or JACK) is running.";
    const std::string restarted = "Check that the sound server is running again: changing its rate or period, an "
                                  "update, or an audio interface plugged out and in restarts it.";
    const std::string heldOnJack = "End that JACK server (one that was stopped or hangs: end its process) or restart "
                                   "the application.";
    const std::string hangsOnJack = "End the JACK server, or restart it (a JACK server that hangs takes no other "
                                    "request: end its process and start it again).";
    const std::string calibrationAgain = " Then leave with Exit and open the calibration again.";
    const std::string lessonAgain = " Then leave with Exit and open the lesson again.";
    const std::string tunerAgain = " Then leave with Exit and open the tuner again.";
    const struct {
        VLNoSoundLayer::Game game;
        AudioStreamFault fault;
        std::string answer;
        bool takeDropped;
        std::vector<std::string> lines;
    } cases[] = {
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::NoDevice, "Invalid sample rate", false,
         {"No sound", "The lesson cannot play: no sound device could be opened.",
          "The audio system answered: Invalid sample rate.", device + lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::Refused, "Device unavailable", false,
         {"No sound", "The tuner cannot listen: no sound device could be opened.",
          "The audio system answered: Device unavailable.", device + tunerAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::NoDevice, "", false,
         {"No sound", "The tuner cannot listen: no sound device could be opened.", "The audio system gave no reason.",
          device + tunerAgain}},
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::NoInput, "the JACK server has no capture port", false,
         {"No sound", "The lesson cannot listen to you: there is a sound output but no sound input.",
          "The audio system answered: the JACK server has no capture port.",
          "Check that a microphone or your guitar's audio interface is plugged in and switched on, and that the "
          "sound server offers its input (on JACK, a capture port)." +
              lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::NoInput, "there is no default input device", false,
         {"No sound", "The tuner cannot listen: there is a sound output but no sound input.",
          "The audio system answered: there is no default input device.",
          "Check that a microphone or your guitar's audio interface is plugged in and switched on, and that the "
          "sound server offers its input (on JACK, a capture port)." +
              tunerAgain}},
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::NoOutput, "the JACK server has no playback port", false,
         {"No sound", "The lesson cannot play: there is a sound input but no sound output.",
          "The audio system answered: the JACK server has no playback port.",
          "Check that speakers, headphones or an audio interface are plugged in and switched on, and that the "
          "sound server offers its output (on JACK, a playback port)." +
              lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::NoAnswer, "the sound server did not answer within 5 s", false,
         {"No sound", "The tuner cannot listen: the sound server does not answer.",
          "The audio system answered: the sound server did not answer within 5 s.", device + tunerAgain}},
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::Lost, "JACK server has been closed", true,
         {"Sound lost",
          "The lesson stopped: the sound went away while it played. Your take stopped part way and is not sent.",
          "The audio system answered: JACK server has been closed.", restarted + lessonAgain}},
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::Lost, "no sound came from the device for 1 s", false,
         {"Sound lost", "The lesson stopped: the sound went away while it played.",
          "The audio system answered: no sound came from the device for 1 s.", restarted + lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::Lost, "JACK server has been closed", true,
         {"Sound lost", "The tuner stopped: the sound went away while it listened.",
          "The audio system answered: JACK server has been closed.", restarted + tunerAgain}},
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::Held,
         "the last stream's close has waited 12 s for a JACK server that does not answer, and JACK opens no other "
         "client until it ends",
         false,
         {"No sound", "The lesson cannot play: the sound is held by a sound server that stopped answering.",
          "The audio system answered: the last stream's close has waited 12 s for a JACK server that does not "
          "answer, and JACK opens no other client until it ends.",
          heldOnJack + lessonAgain}},
        // Held with no JACK server in use: no JACK words.
        {VLNoSoundLayer::kTuner, AudioStreamFault::Held,
         "the last stream's close has not ended after 6 s, and no other stream opens until it has", false,
         {"No sound", "The tuner cannot listen: the sound is held by an earlier use of it that has not ended.",
          "The audio system answered: the last stream's close has not ended after 6 s, and no other stream opens "
          "until it has.",
          "Restart the application." + tunerAgain}},
        // A server found that does not answer: it hangs, and what helps is
        // ending or restarting it (not checking that it runs: it does).
        {VLNoSoundLayer::kScoreGame, AudioStreamFault::Hangs, "the JACK server did not answer within 5 s", false,
         {"No sound", "The lesson cannot play: the sound server was found, but it hangs.",
          "The audio system answered: the JACK server did not answer within 5 s.", hangsOnJack + lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::Hangs, "the sound server did not answer within 5 s", false,
         {"No sound", "The tuner cannot listen: the sound server was found, but it hangs.",
          "The audio system answered: the sound server did not answer within 5 s.",
          "End the sound server, or restart it." + tunerAgain}},
        // The calibration is named as itself.
        {VLNoSoundLayer::kCalibration, AudioStreamFault::NoDevice, "", false,
         {"No sound", "The calibration cannot listen: no sound device could be opened.",
          "The audio system gave no reason.", device + calibrationAgain}},
        {VLNoSoundLayer::kCalibration, AudioStreamFault::Lost, "JACK server has been closed", false,
         {"Sound lost", "The calibration stopped: the sound went away while it listened.",
          "The audio system answered: JACK server has been closed.", restarted + calibrationAgain}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLNoSoundLayer::lines(c.game, c.fault, c.answer, c.takeDropped), c.lines) << c.answer;
}

// Shown for the score game: its labels hold the words, the output has
// them in one line, and the first frame draws the score game's blue
// background, white text and the red Exit button in the bottom right
// corner.
TEST_F(VLNoSoundLayerTest, TheFirstFrameShowsTheWordsAndExit)
{
    CountingListener listener;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->show(VLNoSoundLayer::kScoreGame, AudioStreamFault::NoDevice, "Invalid sample rate",
                                 &listener);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene, layer->getOwnScene());
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(layer->getGameListener(), &listener);
    EXPECT_EQ(said, "No sound: The lesson cannot play: no sound device could be opened. The audio system "
                    "answered: Invalid sample rate. Check that a sound card or audio interface is connected and "
                    "switched on, and that the sound server (PipeWire, PulseAudio or JACK) is running. Then leave "
                    "with Exit and open the lesson again.\n");
    const std::vector<std::string> lines =
        VLNoSoundLayer::lines(VLNoSoundLayer::kScoreGame, AudioStreamFault::NoDevice, "Invalid sample rate");
    ASSERT_EQ(layer->getLabels().size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(layer->labelText(i), lines[i]);

    ASSERT_NE(layer->getExitButton(), nullptr);
    EXPECT_TRUE(layer->getExitButton()->isVisible());
    const CCRect exitBounds = layer->getExitButton()->getBounds();
    EXPECT_FLOAT_EQ(exitBounds.origin.x, kWidth - 100);
    EXPECT_FLOAT_EQ(exitBounds.origin.y, kHeight - 100);

    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(scene);
    ASSERT_TRUE(host.tick());
    testing::internal::GetCapturedStdout();
    const std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    // Rows counted from the bottom, as GL reads them.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> background = at(40, kHeight / 2);
    EXPECT_GT(background[2], background[0] + 40) << "the blue background: " << background[0] << ","
                                                 << background[1] << "," << background[2];
    // The heading's white somewhere across its line (150 to 230 from the top).
    int white = 0;
    for (int y = kHeight - 230; y < kHeight - 150; y += 2)
        for (int x = 300; x < kWidth - 300; x += 2) {
            const std::vector<int> p = at(x, y);
            white += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    EXPECT_GT(white, 200) << "the heading drawn in white";
    for (int x : {kWidth - 90, kWidth - 80}) {
        const std::vector<int> p = at(x, 50);
        EXPECT_GT(p[0], p[1] + 60) << "Exit's red at x " << x;
    }
}

// While a launch waits for the sound server: the screen says so for its
// game, prints one line without the count, counts the seconds it has
// waited up frame by frame (so a frame drawn while waiting shows a new
// figure), and its Exit says it was the waiting screen's and tells the
// launch's listener. The no-sound screen shown after it counts nothing.
TEST_F(VLNoSoundLayerTest, TheWaitingScreenCountsUpFrameByFrameAndExitStopsTheWait)
{
    EXPECT_EQ(VLNoSoundLayer::waitingLines(VLNoSoundLayer::kTuner, 3),
              (std::vector<std::string>{"Waiting for the sound server",
                                        "The tuner starts as soon as the sound server answers.", "Waited so far: 3 s.",
                                        "Exit stops waiting and takes you back to the lessons; nothing starts after "
                                        "it."}));
    EXPECT_EQ(VLNoSoundLayer::waitingLines(VLNoSoundLayer::kCalibration, 2,
                                           "the sound is still busy with an earlier start (2 s)"),
              (std::vector<std::string>{"Waiting for the sound server",
                                        "The calibration starts as soon as the sound server answers.",
                                        "Waited so far: 2 s. The sound is still busy with an earlier start (2 s).",
                                        "Exit stops waiting and takes you back to the lessons; nothing starts after "
                                        "it."}));
    CountingListener launch;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->showWaiting(VLNoSoundLayer::kScoreGame, &launch);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(scene, layer->getOwnScene());
    EXPECT_EQ(layer->screen(), VLNoSoundLayer::Screen::SoundServer);
    EXPECT_EQ(said, "Waiting for the sound server: The lesson starts as soon as the sound server answers. Exit "
                    "stops waiting and takes you back to the lessons; nothing starts after it.\n");
    ASSERT_GE(layer->getLabels().size(), 3u);
    EXPECT_EQ(layer->labelText(2), "Waited so far: 0 s.");
    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(scene);
    // Frame by frame until a frame says the next second.
    const bool counted = framesUntil(2, "Waited so far: 1 s.");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(counted) << "the frames did not count the wait up: " << layer->getLabels()[2]->getString();

    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound wait screen: Exit was pressed\n");
    EXPECT_EQ(launch.exits, 1);

    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kScoreGame, AudioStreamFault::NoAnswer, "", &launch);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(layer->screen(), VLNoSoundLayer::Screen::NoSound);
    const std::string answered(layer->getLabels()[2]->getString());
    host.tick();
    EXPECT_EQ(std::string(layer->getLabels()[2]->getString()), answered) << "the no-sound screen counts nothing";
}

// Lines break between words: a line never starts with the comma or stop of
// the word before it, however the text falls, and a word too wide for a
// line stands alone on it.
TEST(VLNoSoundLayerText, LinesBreakBetweenWords)
{
    // One unit a character.
    const auto width = [](const std::string& line) { return static_cast<float>(line.size()); };
    const struct {
        std::string text;
        float width;
        std::string broken;
    } cases[] = {
        {"short", 10, "short"},
        {"end its process), or restart the application.", 17, "end its process),\nor restart the\napplication."},
        {"one, two, three.", 4, "one,\ntwo,\nthree."},
        {"a verylongwordindeed b", 6, "a\nverylongwordindeed\nb"},
        {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLNoSoundLayer::wrapBetweenWords(c.text, c.width, width), c.broken) << c.text;
}

// On the screen, every label's lines fit its box and none starts with a
// mark that belongs to the word before it, for every game and cause.
TEST_F(VLNoSoundLayerTest, EveryScreenBreaksItsLinesBetweenWords)
{
    const std::string answer = "the last stream's close has waited 12 s for a JACK server that does not answer, and "
                               "JACK opens no other client until it ends";
    CountingListener listener;
    CCLabelTTF* measure = CCLabelTTF::create("", "Helvetica", 24);
    ASSERT_NE(measure, nullptr);
    for (VLNoSoundLayer::Game game : {VLNoSoundLayer::kScoreGame, VLNoSoundLayer::kTuner, VLNoSoundLayer::kCalibration})
        for (AudioStreamFault fault : {AudioStreamFault::NoDevice, AudioStreamFault::NoInput, AudioStreamFault::NoOutput,
                                       AudioStreamFault::NoAnswer, AudioStreamFault::Hangs, AudioStreamFault::Held,
                                       AudioStreamFault::Lost}) {
            testing::internal::CaptureStdout();
            layer->show(game, fault, answer, &listener, true);
            testing::internal::GetCapturedStdout();
            for (size_t i = 1; i < layer->getLabels().size(); ++i) {
                const std::string text = layer->getLabels()[i]->getString();
                size_t start = 0;
                while (start <= text.size()) {
                    size_t end = text.find('\n', start);
                    if (end == std::string::npos)
                        end = text.size();
                    const std::string line = text.substr(start, end - start);
                    ASSERT_FALSE(line.empty()) << text;
                    EXPECT_EQ(std::string(",.;:)").find(line[0]), std::string::npos) << "a line starts with a mark: "
                                                                                       << line;
                    measure->setFontSize(layer->getLabels()[i]->getFontSize());
                    measure->setString(line.c_str());
                    EXPECT_LE(measure->getContentSize().width, 880.0f) << line;
                    start = end + 1;
                }
            }
        }
}

// While a launch fetches its lesson: the screen names the lesson and what
// is fetched, prints each new step once, draws the file's progress as the
// download progress layer draws it, counts its seconds in its last line,
// and its Exit says it was the fetch's.
TEST_F(VLNoSoundLayerTest, TheFetchingScreenSaysWhatIsFetchedAndDrawsItsProgress)
{
    const VLNoSoundLayer::FetchWords first{"Opening Study in A Minor", "fetching the lesson, 1 of 3 files"};
    EXPECT_EQ(VLNoSoundLayer::fetchingLines(first, 4),
              (std::vector<std::string>{"Opening Study in A Minor", "Fetching the lesson, 1 of 3 files.", "",
                                        "Waited so far: 4 s. Exit stops fetching and takes you back to the lessons; "
                                        "nothing starts after it."}));
    CountingListener launch;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->showFetching(first, &launch);
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(scene, layer->getOwnScene());
    EXPECT_EQ(layer->screen(), VLNoSoundLayer::Screen::Fetching);
    EXPECT_EQ(said, "Opening Study in A Minor: fetching the lesson, 1 of 3 files\n");
    EXPECT_EQ(layer->labelText(1), "Fetching the lesson, 1 of 3 files.");

    const VLNoSoundLayer::FetchWords second{"Opening Study in A Minor", "fetching the lesson, 2 of 3 files"};
    testing::internal::CaptureStdout();
    layer->setFetching(second, 0.5f);
    layer->setFetching(second, 0.75f);
    said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Opening Study in A Minor: fetching the lesson, 2 of 3 files\n") << "each step said once";
    EXPECT_EQ(layer->labelText(1), "Fetching the lesson, 2 of 3 files.");
    EXPECT_FLOAT_EQ(layer->fetchFraction(), 0.75f);

    // The fill runs from 0.1 W to 0.1 W + 0.8 W x fraction, between 0.51 H
    // and 0.54 H (rows from the bottom), in white at 0.8 over what lies
    // beneath: where 0.75 fills and 0.25 does not, a frame at 0.75 is
    // light all along, and one at 0.25 shows what lies beneath.
    const auto band = [&](float fraction) {
        layer->setFetching(second, fraction);
        testing::internal::CaptureStdout();
        host.tick();
        testing::internal::GetCapturedStdout();
        const std::vector<std::uint8_t> pixels = host.readPixels();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
        if (pixels.size() != static_cast<size_t>(kWidth * kHeight * 4))
            return 0;
        int least = 255 * 3;
        for (int y = static_cast<int>(0.515f * kHeight); y < static_cast<int>(0.535f * kHeight); y += 2)
            for (int x = 360; x < 700; x += 4) {
                const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
                least = std::min(least, p[0] + p[1] + p[2]);
            }
        return least;
    };
    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(scene);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(band(0.75f), 3 * 200) << "the fill is drawn in white where 0.75 reaches";
    EXPECT_LT(band(0.25f), 3 * 150) << "and not where 0.25 does not reach";

    EXPECT_TRUE(framesUntil(3, "Waited so far: 1 s.")) << layer->labelText(3);

    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fetch wait screen: Exit was pressed\n");
    EXPECT_EQ(launch.exits, 1);
}

// What the start waits behind is said on the sound's waiting screen,
// printed once for each kind of wait, not for each second it counts.
TEST_F(VLNoSoundLayerTest, TheSoundWaitSaysWhatTheStartWaitsBehind)
{
    CountingListener launch;
    testing::internal::CaptureStdout();
    layer->showWaiting(VLNoSoundLayer::kScoreGame, &launch);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    layer->setBusyWords("the sound is still busy with an earlier start (1 s)");
    layer->setBusyWords("the sound is still busy with an earlier start (2 s)");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Sound wait screen: the sound is still busy with an earlier start\n");
    EXPECT_EQ(layer->labelText(2), "Waited so far: 0 s. The sound is still busy with an earlier start (2 s).");
    testing::internal::CaptureStdout();
    layer->setBusyWords("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(layer->labelText(2), "Waited so far: 0 s.");
}

// While the score game is prepared: the screen says what it waits on (its
// sounds, the game, the lesson's pages) and what starts when, counts its
// seconds, takes no busy words, and its Exit names it and tells the launch;
// the sound server's screen shown after it is its own again.
TEST_F(VLNoSoundLayerTest, ThePreparationsWaitSaysWhatItWaitsOn)
{
    using Preparing = VLNoSoundLayer::Preparing;
    const std::string exitWords = " Exit stops waiting and takes you back to the lessons; nothing starts after it.";
    const struct {
        Preparing what;
        const char* heading;
        const char* starts;
        const char* said;  // the printed line's start
        const char* exit;
    } cases[] = {
        {Preparing::Sounds, "Loading the sounds\xE2\x80\xA6", "The lesson starts as soon as its sounds are loaded.",
         "Loading the sounds: ", "Sounds wait screen: Exit was pressed\n"},
        {Preparing::Game, "Preparing the game\xE2\x80\xA6", "The lesson starts as soon as the game is ready.",
         "Preparing the game: ", "Game wait screen: Exit was pressed\n"},
        {Preparing::Pages, "Preparing the lesson's pages\xE2\x80\xA6",
         "The lesson starts as soon as its pages are ready.", "Preparing the pages: ",
         "Pages wait screen: Exit was pressed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(VLNoSoundLayer::preparingLines(c.what, 3),
                  (std::vector<std::string>{c.heading, c.starts, "Waited so far: 3 s.", exitWords.substr(1)}));
        CountingListener launch;
        testing::internal::CaptureStdout();
        CCScene* scene = layer->showPreparing(c.what, &launch);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(scene, layer->getOwnScene());
        EXPECT_EQ(said, c.said + std::string(c.starts) + exitWords + "\n");
        EXPECT_EQ(layer->screen(), VLNoSoundLayer::Screen::Preparing);
        EXPECT_EQ(layer->preparing(), c.what);
        EXPECT_EQ(layer->labelText(0), c.heading);
        EXPECT_EQ(layer->labelText(1), c.starts);
        EXPECT_EQ(layer->labelText(2), "Waited so far: 0 s.");
        testing::internal::CaptureStdout();
        layer->setBusyWords("the sound is still busy with an earlier start (1 s)");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(layer->labelText(2), "Waited so far: 0 s.") << "no busy words on the preparation's screen";
        testing::internal::CaptureStdout();
        layer->getExitButton()->clicked(1, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.exit);
        EXPECT_EQ(launch.exits, 1);
    }

    CountingListener launch;
    testing::internal::CaptureStdout();
    layer->showWaiting(VLNoSoundLayer::kScoreGame, &launch);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(layer->screen(), VLNoSoundLayer::Screen::SoundServer);
    EXPECT_EQ(layer->labelText(0), "Waiting for the sound server");
    // Only the preparation's screen takes what it waits on.
    testing::internal::CaptureStdout();
    layer->setPreparing(Preparing::Game);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(layer->labelText(0), "Waiting for the sound server");
}

// The preparation's screen changes its words as what it waits on changes
// (the sounds decoded, the game still being prepared), each change printed
// once, and counts its seconds on from when it showed; its Exit then names
// what it waited on last.
TEST_F(VLNoSoundLayerTest, ThePreparationsWaitFollowsWhatItWaitsOn)
{
    using Preparing = VLNoSoundLayer::Preparing;
    CountingListener launch;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->showPreparing(Preparing::Sounds, &launch);
    CCDirector::sharedDirector()->runWithScene(scene);
    const bool counted = framesUntil(2, "Waited so far: 1 s.");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(counted) << "the frames did not count the wait up: " << layer->labelText(2);

    testing::internal::CaptureStdout();
    layer->setPreparing(Preparing::Game);
    layer->setPreparing(Preparing::Game);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Preparing the game: The lesson starts as soon as the game is ready. Exit stops waiting and takes you "
              "back to the lessons; nothing starts after it.\n")
        << "each change said once";
    EXPECT_EQ(layer->preparing(), Preparing::Game);
    EXPECT_EQ(layer->labelText(0), "Preparing the game\xE2\x80\xA6");
    EXPECT_EQ(layer->labelText(1), "The lesson starts as soon as the game is ready.");
    EXPECT_EQ(layer->labelText(2).rfind("Waited so far: ", 0), 0u) << layer->labelText(2);
    EXPECT_NE(layer->labelText(2), "Waited so far: 0 s.") << "the count goes on from when the screen showed";
    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game wait screen: Exit was pressed\n");
    EXPECT_EQ(launch.exits, 1);
}

// Exit tells the listener once per click, and a screen shown again for the
// tuner tells the tuner's listener; another source does nothing.
TEST_F(VLNoSoundLayerTest, ExitTellsTheListenerOncePerClick)
{
    CountingListener game, tuner;
    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kScoreGame, AudioStreamFault::NoDevice, "", &game);
    testing::internal::GetCapturedStdout();
    for (int click = 1; click <= 2; ++click) {
        testing::internal::CaptureStdout();
        layer->getExitButton()->clicked(1, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "No sound screen: Exit was pressed\n");
        EXPECT_EQ(game.exits, click);
    }
    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kTuner, AudioStreamFault::Refused, "Invalid sample rate", &tuner);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.rfind("No sound: The tuner cannot listen", 0), 0u) << said;
    EXPECT_EQ(layer->labelText(1), "The tuner cannot listen: no sound device could be opened.");
    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    layer->actionPerformed(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tuner.exits, 1);
    EXPECT_EQ(game.exits, 2);
    EXPECT_EQ(game.posts + tuner.posts, 0);
}

} // namespace
