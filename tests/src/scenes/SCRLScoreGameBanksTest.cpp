// The score game's sample banks decoded off the main thread: on a thread of
// their own, once per process, ready only once they are; the instrument set
// then built from them as a decoding on the spot builds it, reading no file
// and copying no bank; a bank that cannot be read left out with its line; a
// held decoding keeps the set-up waiting; a call-off, and the process ending
// mid-decoding, leave no thread and no buffer behind; Quit in the middle of
// the piano bank ends its decoding there.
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
#include <system_error>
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

// The read position of this process's open file at `path` (its links
// followed), or -1 while none is open: how far the decoding thread has read
// into a bank, seen from outside it.
long long readPositionOf(const fs::path& path)
{
    std::error_code error;
    const fs::path wanted = fs::canonical(path, error);
    if (error)
        return -1;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) != wanted || linkError)
            continue;
        std::ifstream info(fs::path("/proc/self/fdinfo") / fd.path().filename());
        std::string key;
        long long position = -1;
        if (info >> key >> position && key == "pos:")
            return position;
    }
    return -1;
}

// Quit while the piano bank is read: the call-off is heard between two of
// the loader's blocks, not after the rest of the bank, and lets its buffers
// go. How soon is measured against a whole decoding of the same banks in
// the same process, so that a slow or busy machine slows both alike.
TEST_F(ScoreGameBanks, QuitEndsTheDecodingInTheMiddleOfTheBank)
{
    for (const char* file : {kPiano, kMetronome, kPercussion}) {
        if (!fs::exists(kShippedBanks / file))
            GTEST_SKIP() << "no " << file << " in " << kShippedBanks;
        shipped(file);
    }
    const fs::path piano = kShippedBanks / kPiano;
    const long long pianoSize = static_cast<long long>(fs::file_size(piano));

    // Called off once a quarter of the piano bank's file has been read: its
    // samples are being decoded block by block then (before the first block
    // the reader only opens the file and makes the bank's buffer), and most
    // of the bank is still to come.
    beginLoadingScoreGameBanks();
    long long position = -1;
    ASSERT_TRUE(waitFor([&] {
        position = readPositionOf(piano);
        return position >= pianoSize / 4;
    })) << "the piano bank was never read";
    ASSERT_LT(position, pianoSize) << "read whole before the call-off: nothing left to stop";

    ::testing::internal::CaptureStdout();
    const auto calledOff = std::chrono::steady_clock::now();
    endSceneBackgroundWork();
    const auto callOff = std::chrono::steady_clock::now() - calledOff;
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Sample banks: decoding called off\n"), std::string::npos) << printed;
    EXPECT_FALSE(scoreGameBanksReady());
    for (int i = 0; i < kScoreGameBankCount; ++i)
        EXPECT_EQ(decodedScoreGameBank(i), nullptr) << kScoreGameBankFiles[i].name << " kept after the call-off";
    EXPECT_EQ(readPositionOf(piano), -1) << "the piano bank's file left open";

    // A whole decoding of the same banks, begun afresh.
    const auto began = std::chrono::steady_clock::now();
    beginLoadingScoreGameBanks();
    ASSERT_TRUE(waitFor(scoreGameBanksReady)) << "the banks were not decoded in time";
    const auto whole = std::chrono::steady_clock::now() - began;
    ASSERT_NE(decodedScoreGameBank(kPianoBank), nullptr);

    using ms = std::chrono::duration<double, std::milli>;
    EXPECT_LT(ms(callOff).count(), ms(whole).count() / 10)
        << "the call-off at byte " << position << " of " << pianoSize << " of the piano bank took "
        << ms(callOff).count() << " ms; a whole decoding takes " << ms(whole).count() << " ms";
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
