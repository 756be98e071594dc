// The screen the score game and the tuner show when there is no sound: its
// words for each game, what it prints, one drawn frame with its Exit
// button, and Exit telling the game listener once per click.
//
// The layer is the process's one layer; ctest runs each test in a process of
// its own.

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

// Each game's words: that there is no sound device, what the audio system
// answered (or that it gave no reason), what to check and how to go on.
TEST(VLNoSoundLayerText, SaysWhatCannotRunWhatTheSystemAnsweredAndWhatToCheck)
{
    const struct {
        VLNoSoundLayer::Game game;
        std::string answer;
        std::vector<std::string> lines;
    } cases[] = {
        {VLNoSoundLayer::kScoreGame, "Invalid sample rate",
         {"No sound", "The lesson cannot play: no sound device could be opened.",
          "The audio system answered: Invalid sample rate.",
          "Check that a sound card or audio interface is connected and switched on, and that the sound server "
          "(PipeWire, PulseAudio or JACK) is running. Then leave with Exit and open the lesson again."}},
        {VLNoSoundLayer::kTuner, "Device unavailable",
         {"No sound", "The tuner cannot listen: no sound device could be opened.",
          "The audio system answered: Device unavailable.",
          "Check that a sound card or audio interface is connected and switched on, and that the sound server "
          "(PipeWire, PulseAudio or JACK) is running. Then leave with Exit and open the tuner again."}},
        {VLNoSoundLayer::kTuner, "",
         {"No sound", "The tuner cannot listen: no sound device could be opened.",
          "The audio system gave no reason.",
          "Check that a sound card or audio interface is connected and switched on, and that the sound server "
          "(PipeWire, PulseAudio or JACK) is running. Then leave with Exit and open the tuner again."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLNoSoundLayer::lines(c.game, c.answer), c.lines) << c.answer;
}

// Shown for the score game: its labels hold the words, the output has
// them in one line, and the first frame draws the score game's blue
// background, white text and the red Exit button in the bottom right
// corner.
TEST_F(VLNoSoundLayerTest, TheFirstFrameShowsTheWordsAndExit)
{
    CountingListener listener;
    testing::internal::CaptureStdout();
    CCScene* scene = layer->show(VLNoSoundLayer::kScoreGame, "Invalid sample rate", &listener);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene, layer->getOwnScene());
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(layer->getGameListener(), &listener);
    EXPECT_EQ(said, "No sound: The lesson cannot play: no sound device could be opened. The audio system "
                    "answered: Invalid sample rate. Check that a sound card or audio interface is connected and "
                    "switched on, and that the sound server (PipeWire, PulseAudio or JACK) is running. Then leave "
                    "with Exit and open the lesson again.\n");
    const std::vector<std::string> lines = VLNoSoundLayer::lines(VLNoSoundLayer::kScoreGame, "Invalid sample rate");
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

// Exit tells the listener once per click, and a screen shown again for the
// tuner tells the tuner's listener; another source does nothing.
TEST_F(VLNoSoundLayerTest, ExitTellsTheListenerOncePerClick)
{
    CountingListener game, tuner;
    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kScoreGame, "", &game);
    testing::internal::GetCapturedStdout();
    for (int click = 1; click <= 2; ++click) {
        testing::internal::CaptureStdout();
        layer->getExitButton()->clicked(1, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "No sound screen: Exit was pressed\n");
        EXPECT_EQ(game.exits, click);
    }
    testing::internal::CaptureStdout();
    layer->show(VLNoSoundLayer::kTuner, "Invalid sample rate", &tuner);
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
