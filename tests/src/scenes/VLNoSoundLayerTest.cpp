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
    const std::string held = "End that sound server (a JACK server that was stopped or hangs: end its process), or "
                             "restart the application.";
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
          held + lessonAgain}},
        {VLNoSoundLayer::kTuner, AudioStreamFault::Held, "", false,
         {"No sound", "The tuner cannot listen: the sound is held by a sound server that stopped answering.",
          "The audio system gave no reason.", held + tunerAgain}},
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
        EXPECT_EQ(std::string(layer->getLabels()[i]->getString()), lines[i]);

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
    CountingListener launch;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->showWaiting(VLNoSoundLayer::kScoreGame, &launch);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(scene, layer->getOwnScene());
    EXPECT_TRUE(layer->waiting());
    EXPECT_EQ(said, "Waiting for the sound server: The lesson starts as soon as the sound server answers. Exit "
                    "stops waiting and takes you back to the lessons; nothing starts after it.\n");
    ASSERT_GE(layer->getLabels().size(), 3u);
    EXPECT_EQ(std::string(layer->getLabels()[2]->getString()), "Waited so far: 0 s.");
    testing::internal::CaptureStdout();
    CCDirector::sharedDirector()->runWithScene(scene);
    // Frame by frame, for up to 30 s, until a frame says the next second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool counted = false;
    while (!counted && std::chrono::steady_clock::now() < deadline) {
        host.tick();
        counted = std::string(layer->getLabels()[2]->getString()) == "Waited so far: 1 s.";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(counted) << "the frames did not count the wait up: " << layer->getLabels()[2]->getString();

    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound wait screen: Exit was pressed\n");
    EXPECT_EQ(launch.exits, 1);

    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kScoreGame, AudioStreamFault::NoAnswer, "", &launch);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(layer->waiting());
    const std::string answered(layer->getLabels()[2]->getString());
    host.tick();
    EXPECT_EQ(std::string(layer->getLabels()[2]->getString()), answered) << "the no-sound screen counts nothing";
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
    EXPECT_EQ(std::string(layer->getLabels()[1]->getString()),
              "The tuner cannot listen: no sound device could be opened.");
    testing::internal::CaptureStdout();
    layer->getExitButton()->clicked(1, 1);
    layer->actionPerformed(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tuner.exits, 1);
    EXPECT_EQ(game.exits, 2);
    EXPECT_EQ(game.posts + tuner.posts, 0);
}

} // namespace
