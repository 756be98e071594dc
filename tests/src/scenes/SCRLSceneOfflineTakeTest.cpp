// A whole take in one process: a small fixture lesson loaded by the scene,
// played through the offline driver on the process's
// audio engine (its stream never started) with a take rendered from the
// lesson's own notes as input; between blocks the test runs the director's
// frame and the scene's tick as the main thread would. The take is
// submitted to a fake listener with every note hit and a recording that
// decodes.

#include "SCRLScene.h"


#include "../analysis/EvaluatorTakes.h"
#include "SCRLNavigator.h"
#include "ScoreGameTestSupport.h"
#include "JexBorderPanel.h"
#include "LayoutNote.h"
#include "SCRLGameInfo.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLOfflineDriver.h"
#include "VLSynthPlayer.h"
#include "VLTestSupport.h"
#include "WFBase64.h"
#include "vl_audiocodec.h"

#include "CCDirector.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace engine2d;

namespace {

class PostListener : public VLGameListener {
public:
    void gameExited() override {}
    void gameExitedWithPost(std::string address, std::string body) override { posts.emplace_back(address, body); }
    std::vector<std::pair<std::string, std::string>> posts;
};

std::map<std::string, std::string> pairsOf(const std::string& body)
{
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(at, end - at);
        const size_t eq = pair.find('=');
        std::string value;
        const std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%' && i + 2 < raw.size()) {
                value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += raw[i];
            }
        }
        out[pair.substr(0, eq)] = value;
        at = end + 1;
    }
    return out;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const bool ok = sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                    static_cast<sf_count_t>(samples.size());
    sf_close(f);
    return ok;
}

class SCRLSceneOfflineTakeTest : public scenestest::SceneHostTest {
protected:
    void TearDown() override
    {
        scenestest::releaseSceneAndAudio(scene, renderWas);
        std::filesystem::remove_all(dir);
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        SceneHostTest::TearDown();
    }

    SCRLScene* scene = nullptr;
    bool renderWas = false;
    std::filesystem::path dir;
};

TEST_F(SCRLSceneOfflineTakeTest, AFullTakeIsSubmittedWithEveryNoteHitAndADecodableRecording)
{
    // No lesson site: the game-time reports fail at once, quietly.
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    start(1024, 768);
    if (HasFatalFailure())
        return;
    dir = std::filesystem::temp_directory_path() / ("scrl-offline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testing::internal::CaptureStdout();
    scene = new SCRLScene();
    testing::internal::GetCapturedStdout();

    // The lesson: a bundle of the four-note fixture (E3 G3 B3 E4 in
    // quarters at 120 BPM), loaded as a launch loads it.
    const std::filesystem::path bundle = dir / "lesson-bundle";
    std::filesystem::create_directories(bundle);
    std::filesystem::create_symlink(std::string(VL_FIXTURES_DIR) + "/lessons/four-notes-4-4.musicxml",
                                    bundle / "lesson.xml");
    SCRLGameInfo info;
    info.contentName = "lesson";
    info.bundleBase = (bundle / "lesson").string();
    info.userId = "u&1";
    info.autoSubmit = 1;
    info.forceModeAssessment = 1;  // an assessment: the take is submitted with its recording
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    renderWas = player->renderEnabled();
    player->setRenderEnabled(true);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    testing::internal::CaptureStdout();
    ASSERT_EQ(scene->loadGame(info), scene->gameScene);
    testing::internal::GetCapturedStdout();
    runAudioBlocks();
    ASSERT_NE(scene->layout, nullptr);
    ASSERT_EQ(scene->layout->notes.size(), 4u);
    ASSERT_EQ(engine->evaluator()->noteCount(), 4);
    EXPECT_EQ(scene->mode, 0);
    EXPECT_EQ(scene->autoSubmit, 1) << "loading prepared the take with the launch's automatic submission";
    EXPECT_GE(scene->results.capacity(), 4u) << "result storage reserved for every expected note";
    const double bps = 2.0;
    // The take: the lesson's own notes after the two count-in bars (8 beats),
    // an octave above the score's numbers as the evaluator expects them.
    std::vector<evaltest::TakeNote> played;
    for (const LayoutNote* note : scene->layout->notes)
        played.push_back({note->id, 8.0 + note->start, 1.0, note->pitch + 12, 2});
    EXPECT_EQ(played.front().pitch, 52);
    EXPECT_EQ(played.back().pitch, 64);
    PostListener listener;
    scene->setGameListener(&listener);
    CCDirector::sharedDirector()->runWithScene(scene->gameScene);
    host.tick();
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), scene->gameScene);
    testing::internal::CaptureStdout();
    scene->tick(0.01f);  // the view home: ready to play
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(scene->viewReady);
    EXPECT_FALSE(scene->getRootPanel()->isEnabled()) << "an automatic-submission launch disables the panel";

    ASSERT_TRUE(writeWav(dir / "take.wav", evaltest::pluckedTake(played, bps, vltest::testSeed(), 35.0)));
    testing::internal::CaptureStdout();
    scene->play();
    VLOfflineOptions options;
    options.inputPath = (dir / "take.wav").string();
    options.blockFrames = 441;  // 10 ms: one frame and one tick between blocks
    options.extraFrames = 3 * 44100;
    options.stopWhenPlayerStops = true;
    options.betweenBlocks = [&](int64_t) {
        host.tick();
        scene->tick(0.01f);
        return true;
    };
    const VLOfflineResult run = runOfflineEngine(*engine, options);
    // The main thread goes on after the last block, drawing frames until
    // the take's recording, made in the background, has been posted.
    for (int i = 0; i < 3 && listener.posts.empty() && !scene->submitting; ++i)
        scene->tick(0.01f);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (scene->submitting && std::chrono::steady_clock::now() < limit) {
        host.tick();
        scenestest::runMainLoop();  // its completion, as the application runs it
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.ok) << run.error;

    ASSERT_EQ(listener.posts.size(), 1u) << out;
    const std::map<std::string, std::string> pairs = pairsOf(listener.posts[0].second);
    EXPECT_EQ(pairs.at("userid"), "u&1");
    EXPECT_EQ(pairs.at("score"), "100") << pairs.at("notebynote");
    EXPECT_EQ(pairs.at("assessment"), "1");
    const std::string& records = pairs.at("notebynote");
    size_t count = 0;
    for (size_t at = 0; at != std::string::npos; at = records.find(':', at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << records;
    EXPECT_EQ(scene->hitCount, 4);
    EXPECT_EQ(pairs.at("format"), "opus");

    std::string text = pairs.at("recording");
    ASSERT_FALSE(text.empty()) << "no recording attached";
    for (char& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c == '.' ? '=' : c;
    const std::string bytes = base64Decode(text);
    int16_t* pcm = nullptr;
    uint32_t samples = 0;
    int32_t rate = 0;
    ASSERT_EQ(vlAudioCodecDecodeToBuffer(bytes.data(), bytes.size(), &pcm, &samples, &rate), 0);
    EXPECT_GT(samples, 0u);
    EXPECT_GT(rate, 0);
    std::free(pcm);
    EXPECT_FALSE(std::filesystem::exists(bundle / "lesson.xml.opus")) << "the recording file was left behind";
}

} // namespace
