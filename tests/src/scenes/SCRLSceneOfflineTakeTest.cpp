// A whole take in one process: a small lesson set up on the scene as
// loading leaves it, played through the offline driver on the process's
// audio engine (its stream never started) with a take rendered from the
// lesson's own notes as input; between blocks the test runs the director's
// frame and the scene's tick as the main thread would. The take is
// submitted to a fake listener with every note hit and a recording that
// decodes.

#include "SCRLScene.h"

#include "../analysis/EvaluatorTakes.h"
#include "SCRLNavigator.h"
#include "ScenesTestSupport.h"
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

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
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
        if (scene) {
            scene->unscheduleAllSelectors();
            scene->release();
        }
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        player->setListener(nullptr);
        player->stop();
        player->clearEvents();
        VLAudioEngine* engine = VLAudioEngine::getInstance();
        engine->setEvaluationListener(nullptr);
        engine->clearExpectedNotes();
        engine->buildEvaluationGrid();
        runAudioBlocks();
        player->setRenderEnabled(renderWas);
        std::filesystem::remove_all(dir);
        SceneHostTest::TearDown();
    }

    SCRLScene* scene = nullptr;
    bool renderWas = false;
    std::filesystem::path dir;
};

TEST_F(SCRLSceneOfflineTakeTest, AFullTakeIsSubmittedWithEveryNoteHitAndADecodableRecording)
{
    start(1024, 768);
    if (HasFatalFailure())
        return;
    dir = std::filesystem::temp_directory_path() / ("scrl-offline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testing::internal::CaptureStdout();
    scene = new SCRLScene();
    testing::internal::GetCapturedStdout();

    // The lesson: four one-beat notes at 2 beats per second.
    const double bps = 2.0;
    const int pitches[] = {52, 55, 59, 64};
    auto* layout = new ScoreLayout();
    LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*layout, 0.75f), 0.1f, 0.1f);
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    renderWas = player->renderEnabled();
    player->setRenderEnabled(true);
    player->stop();
    player->clearEvents();
    player->clearLoop();
    player->setBaseTempo(bps);
    player->setTempo(bps);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    engine->clearExpectedNotes();
    std::vector<evaltest::TakeNote> played;
    for (int i = 0; i < 4; ++i) {
        scenestest::addNote(system, i + 1, 0.1f + 0.2f * static_cast<float>(i), static_cast<float>(i), 1.0f,
                            pitches[i]);
        VLMessage m;
        m.type = kVLMessagePlayNote;
        m.beat = i;
        m.lengthBeats = 1.0;
        m.lengthSeconds = 1.0 / bps;
        m.instrument = 0;
        m.pitch = pitches[i] - 12;
        m.velocity = 90;
        player->insertEvent(m, 0);
        engine->addExpectedNote(2, i + 1, pitches[i], i, 1.0, static_cast<float>(bps));
        // The take: the notes after the two count-in bars (8 beats).
        played.push_back({i + 1, 8.0 + i, 1.0, pitches[i], 2});
    }
    layout->computeCursorSpeeds();
    delete scene->layout;
    scene->layout = layout;
    scene->navigator->setLayout(layout);
    engine->buildEvaluationGrid();
    engine->setEvaluationListener(scene);
    engine->enableEvaluator();
    engine->prepareRecording();
    scene->gameInfo.scorePath = (dir / "lesson.xml").string();
    scene->gameInfo.userId = "u&1";
    scene->mode = 0;
    scene->loading = false;
    scene->prepareTake(static_cast<size_t>(engine->evaluator()->noteCount()));
    scene->autoSubmit = 1;
    PostListener listener;
    scene->setGameListener(&listener);
    CCDirector::sharedDirector()->runWithScene(scene->gameScene);
    host.tick();
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), scene->gameScene);
    scene->tick(0.01f);  // the view home: ready to play
    ASSERT_TRUE(scene->viewReady);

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
    // The main thread goes on after the last block.
    for (int i = 0; i < 3 && listener.posts.empty(); ++i)
        scene->tick(0.01f);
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
    EXPECT_FALSE(std::filesystem::exists(dir / "lesson.xml.opus")) << "the recording file was left behind";
}

} // namespace
