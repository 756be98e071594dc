// The score game's sample banks decoded off the main thread: on a thread of
// their own, once per process, ready only once they are; the instrument set
// then built from them as a decoding on the spot builds it, reading no file
// and copying no bank; a bank that cannot be read left out with its line; a
// held decoding keeps the set-up waiting; a call-off, and the process ending
// mid-decoding, leave no thread and no buffer behind.
//
// Every test is the first of its kind in its process (the banks are decoded
// once per process): the suite runs each alone (see CMakeLists.txt).

#include "SCRLScoreGameBanks.h"
#include "SCRLBackgroundWorker.h"
#include "SCRLSynthGlue.h"

#include "VLInstOsc.h"
#include "VLInstSampler.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kShippedBanks = fs::path(VL_SOURCE_DIR) / "Resources" / "Sample-ogg";

// What the decoding thread's hold saw, and what it is told.
struct HoldRecord {
    std::mutex mutex;
    std::thread::id thread;
    std::atomic<int> calls{0};
    std::atomic<bool> holding{false};   // the hold waits until released
    std::atomic<bool> released{false};
    std::atomic<bool> sawCallOff{false};
    std::string endMarker;  // a file written once a call-off ended the hold
};
HoldRecord holdRecord;

void recordingHold(const std::atomic<bool>& cancelled)
{
    {
        std::lock_guard<std::mutex> lock(holdRecord.mutex);
        holdRecord.thread = std::this_thread::get_id();
    }
    holdRecord.calls.fetch_add(1);
    if (!holdRecord.holding.load())
        return;
    while (!holdRecord.released.load() && !cancelled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (cancelled.load()) {
        holdRecord.sawCallOff.store(true);
        if (!holdRecord.endMarker.empty())
            std::ofstream(holdRecord.endMarker) << "ended\n";
    }
}

// The decoding is slow under the sanitizers: the piano bank alone is some
// 19 million frames.
constexpr auto kDeadline = std::chrono::seconds(300);

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds deadline = kDeadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ScoreGameBanks : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousHold = scrl::setBankLoadHold(&recordingHold);
        // A resource folder of the test's own, so that it can take banks away.
        resources = fs::temp_directory_path() /
                    ("vl_score_game_banks_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(resources);
        fs::create_directories(resources / "Sample-ogg");
        engine2d::CCFileUtilsLinux::setResourceDirectory(resources.string());
    }
    void TearDown() override
    {
        scrl::setBankLoadHold(previousHold);
        fs::remove_all(resources);
    }

    // The shipped bank under the test's folder (a link to it).
    void shipped(const char* file) { fs::create_symlink(kShippedBanks / file, resources / "Sample-ogg" / file); }

    static VLSynth* synth() { return VLSynthPlayer::getInstance()->synth(); }

    scrl::BankLoadHold previousHold = nullptr;
    fs::path resources;
};

const char* const kPiano = "acoustic_piano_MIDI-1-108.ogg";
const char* const kMetronome = "metro.ogg";
const char* const kPercussion = "perc.ogg";

TEST_F(ScoreGameBanks, DecodedOffTheCallersThreadOnceAndHandedOverWithoutACopy)
{
    for (const char* file : {kPiano, kMetronome, kPercussion}) {
        if (!fs::exists(kShippedBanks / file))
            GTEST_SKIP() << "no " << file << " in " << kShippedBanks;
        shipped(file);
    }
    ASSERT_EQ(synth()->instrumentCount(), 0) << "a fresh process";

    EXPECT_FALSE(scoreGameBanksReady()) << "never begun";
    beginLoadingScoreGameBanks();
    beginLoadingScoreGameBanks();
    ASSERT_TRUE(waitFor(scoreGameBanksReady)) << "the banks were not decoded in time";
    beginLoadingScoreGameBanks();

    EXPECT_EQ(holdRecord.calls.load(), 1) << "one decoding, however often it is begun";
    {
        std::lock_guard<std::mutex> lock(holdRecord.mutex);
        EXPECT_NE(holdRecord.thread, std::thread::id());
        EXPECT_NE(holdRecord.thread, std::this_thread::get_id()) << "decoded on a thread of their own";
    }
    const int16_t* decoded[kScoreGameBankCount];
    for (int i = 0; i < kScoreGameBankCount; ++i) {
        decoded[i] = decodedScoreGameBank(i);
        EXPECT_NE(decoded[i], nullptr) << kScoreGameBankFiles[i].name;
    }

    // The files go: the set-up reads none.
    fs::remove_all(resources / "Sample-ogg");
    ::testing::internal::CaptureStdout();
    setUpScoreGameInstruments();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Cannot load sample"), std::string::npos) << printed;
    EXPECT_EQ(holdRecord.calls.load(), 1) << "no second decoding";
    EXPECT_TRUE(scoreGameBanksReady()) << "still ready once handed over";
    EXPECT_TRUE(VLSynthPlayer::getInstance()->renderEnabled());

    // The same six instruments, in the same order, as the banks decoded on
    // the spot make: same lengths, same samples (faded in alike).
    ASSERT_EQ(synth()->instrumentCount(), 6);
    for (int i : {1, 2, 3})
        EXPECT_NE(dynamic_cast<VLInstOsc*>(synth()->instrument(i)), nullptr) << "instrument " << i;
    const int samplerIndex[kScoreGameBankCount] = {kPianoInstrument, kMetronomeInstrument, kPercussionInstrument};
    for (int i = 0; i < kScoreGameBankCount; ++i) {
        const ScoreGameBankFile& file = kScoreGameBankFiles[i];
        SCOPED_TRACE(file.name);
        const auto* sampler = dynamic_cast<const VLInstSampler*>(synth()->instrument(samplerIndex[i]));
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->data(), decoded[i]) << "the decoded buffer itself, not a copy";
        EXPECT_EQ(decodedScoreGameBank(i), nullptr) << "the sampler owns it now";

        const std::string path = (fs::path(VL_SOURCE_DIR) / "Resources" / file.name).string();
        int length = 0;
        std::unique_ptr<int16_t[]> samples = loadSampleFileWithLength(path.c_str(), &length);
        ASSERT_NE(samples, nullptr);
        const VLInstSampler expected(std::move(samples), length, file.sliceLength, file.firstNote, file.sliceCount,
                                     true);
        EXPECT_EQ(sampler->dataLength(), expected.dataLength());
        EXPECT_EQ(sampler->length(), expected.length());
        EXPECT_EQ(sampler->channelCount(), 2);
        ASSERT_EQ(sampler->dataLength(), length);
        EXPECT_EQ(std::memcmp(sampler->data(), expected.data(), static_cast<size_t>(length) * sizeof(int16_t)), 0);
        for (int note = 0; note < 128; ++note)
            ASSERT_EQ(sampler->noteStart(note), expected.noteStart(note)) << "note " << note;
    }
}

TEST_F(ScoreGameBanks, ABankThatCannotBeReadIsLeftOutWithItsLine)
{
    if (!fs::exists(kShippedBanks / kPercussion))
        GTEST_SKIP() << "no " << kPercussion << " in " << kShippedBanks;
    // The piano bank missing, the metronome's not a sound file.
    std::ofstream(resources / "Sample-ogg" / kMetronome) << "not a sound file\n";
    shipped(kPercussion);

    ::testing::internal::CaptureStdout();
    beginLoadingScoreGameBanks();
    const bool ready = waitFor(scoreGameBanksReady);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ready);
    // A file not found keeps the name it was asked by; one found is named
    // by its path.
    const std::string lines[] = {
        std::string("Cannot load sample Sample-ogg/") + kPiano + "\n",
        "Cannot load sample " + (resources / "Sample-ogg" / kMetronome).string() + "\n",
    };
    for (const std::string& line : lines)
        EXPECT_NE(printed.find(line), std::string::npos) << "wanted " << line << "in:\n" << printed;
    EXPECT_EQ(decodedScoreGameBank(kPianoBank), nullptr);
    EXPECT_EQ(decodedScoreGameBank(kMetronomeBank), nullptr);
    EXPECT_NE(decodedScoreGameBank(kPercussionBank), nullptr);

    setUpScoreGameInstruments();
    // The oscillators move down to 0 to 2, the percussion to 3.
    ASSERT_EQ(synth()->instrumentCount(), 4);
    for (int i : {0, 1, 2})
        EXPECT_NE(dynamic_cast<VLInstOsc*>(synth()->instrument(i)), nullptr) << "instrument " << i;
    const auto* percussion = dynamic_cast<const VLInstSampler*>(synth()->instrument(3));
    ASSERT_NE(percussion, nullptr);
    EXPECT_TRUE(percussion->hasNote(45));
    EXPECT_TRUE(percussion->hasNote(64));
    EXPECT_FALSE(percussion->hasNote(65));
    EXPECT_TRUE(isInstrumentSetLoaded(kScoreGameInstrumentSet));
}

TEST_F(ScoreGameBanks, AHeldDecodingKeepsTheSetUpWaiting)
{
    for (const char* file : {kMetronome, kPercussion}) {
        if (!fs::exists(kShippedBanks / file))
            GTEST_SKIP() << "no " << file << " in " << kShippedBanks;
        shipped(file);
    }
    holdRecord.holding = true;
    beginLoadingScoreGameBanks();
    ASSERT_TRUE(waitFor([] { return holdRecord.calls.load() == 1; })) << "the decoding never began";

    // The set-up asked for on another thread waits for the banks.
    std::atomic<bool> setUpStarted{false};
    std::atomic<bool> setUpDone{false};
    std::thread setUp([&] {
        setUpStarted = true;
        setUpScoreGameInstruments();
        setUpDone = true;
    });
    ASSERT_TRUE(waitFor([&] { return setUpStarted.load(); }));
    // A while to show that nothing happens while the decoding is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(scoreGameBanksReady());
    EXPECT_FALSE(setUpDone.load());

    holdRecord.released = true;
    const bool done = waitFor([&] { return setUpDone.load(); });
    setUp.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(scoreGameBanksReady());
    EXPECT_FALSE(holdRecord.sawCallOff.load());
    // No piano in this folder: the oscillators, the metronome and the
    // percussion.
    ASSERT_EQ(synth()->instrumentCount(), 5);
    EXPECT_NE(dynamic_cast<VLInstSampler*>(synth()->instrument(3)), nullptr);
    EXPECT_NE(dynamic_cast<VLInstSampler*>(synth()->instrument(4)), nullptr);
}

TEST_F(ScoreGameBanks, ACallOffEndsTheDecodingAndTheNextBeginStartsAfresh)
{
    for (const char* file : {kMetronome, kPercussion}) {
        if (!fs::exists(kShippedBanks / file))
            GTEST_SKIP() << "no " << file << " in " << kShippedBanks;
        shipped(file);
    }
    holdRecord.holding = true;
    beginLoadingScoreGameBanks();
    ASSERT_TRUE(waitFor([] { return holdRecord.calls.load() == 1; }));

    // The application's end of its background work calls it off.
    ::testing::internal::CaptureStdout();
    endSceneBackgroundWork();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(holdRecord.sawCallOff.load()) << "the hold was told";
    EXPECT_NE(printed.find("Sample banks: decoding called off\n"), std::string::npos) << printed;
    EXPECT_FALSE(scoreGameBanksReady());
    EXPECT_EQ(decodedScoreGameBank(kMetronomeBank), nullptr);

    // Begun again: decoded whole this time.
    holdRecord.holding = false;
    beginLoadingScoreGameBanks();
    ASSERT_TRUE(waitFor(scoreGameBanksReady));
    EXPECT_EQ(holdRecord.calls.load(), 2);
    EXPECT_NE(decodedScoreGameBank(kMetronomeBank), nullptr);
    EXPECT_NE(decodedScoreGameBank(kPercussionBank), nullptr);

    // A decoding that has ended keeps its banks through the application's end.
    ::testing::internal::CaptureStdout();
    endLoadingScoreGameBanks();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(scoreGameBanksReady());
    EXPECT_NE(decodedScoreGameBank(kPercussionBank), nullptr);
    setUpScoreGameInstruments();
    EXPECT_EQ(synth()->instrumentCount(), 5);
}

// The process ends while the banks decode: no crash, no hang, no leak (the
// leak checker's report would change the exit status).
TEST_F(ScoreGameBanks, TheProcessMayEndWhileTheBanksDecode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* file : {kPiano, kMetronome, kPercussion}) {
        if (!fs::exists(kShippedBanks / file))
            GTEST_SKIP() << "no " << file << " in " << kShippedBanks;
        shipped(file);
    }
    // Held before it decodes: the thread is told and ended before the
    // process ends (the hold leaves a file saying so).
    // (The child runs this test again from its start: it finds the parent's
    // file name in its environment.)
    const char* inherited = std::getenv("VL_TEST_BANKS_END_MARKER");
    const fs::path marker = inherited ? fs::path(inherited)
                                      : fs::temp_directory_path() /
                                            ("vl_score_game_banks_end_" + std::to_string(::getpid()));
    if (!inherited) {
        ::setenv("VL_TEST_BANKS_END_MARKER", marker.c_str(), 1);
        fs::remove(marker);
    }
    EXPECT_EXIT(
        {
            holdRecord.holding = true;
            holdRecord.endMarker = marker.string();
            beginLoadingScoreGameBanks();
            waitFor([] { return holdRecord.calls.load() == 1; });
            fs::remove_all(resources);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(marker)) << "the decoding's thread ended before the process did";
    fs::remove(marker);
    // In the middle of the piano bank, most likely.
    EXPECT_EXIT(
        {
            beginLoadingScoreGameBanks();
            waitFor([] { return holdRecord.calls.load() == 1; });
            fs::remove_all(resources);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // With the banks decoded and never handed over.
    EXPECT_EXIT(
        {
            beginLoadingScoreGameBanks();
            waitFor(scoreGameBanksReady);
            fs::remove_all(resources);
            std::exit(scoreGameBanksReady() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
