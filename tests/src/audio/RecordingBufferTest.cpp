/*
 * Checks a buffer that holds one recorded take: what is written to it, read back, resized, saved
 * and handed out as a snapshot. A take starts with prepare, which fixes its length; writes then
 * fill it without growing it, and samples past the end are counted as lost. The tests play two
 * roles, an audio thread that writes and reads blocks and a main thread that prepares and saves,
 * and several run both at once to check that neither disturbs the other. Saved takes are decoded
 * again to compare length, rate and level, and temporary files are removed afterwards.
 */
#include "RecordingBuffer.h"

#include "vl_audiocodec.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Consecutive values make a block copied to the wrong place visible. Starting at 1 also keeps
// recorded samples distinct from silence.
std::vector<float> ramp(int count, float first)
{
    std::vector<float> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// The output is filled with a value other than 0 first, so a read that leaves samples untouched is
// not mistaken for one that returns silence.
std::vector<float> readBack(RecordingBuffer& b, int position, int count, float fill = 7.0f)
{
    std::vector<float> out(size_t(count), fill);
    b.read(position, count, out.data(), false);
    return out;
}

fs::path tempPath(const std::string& name)
{
    return fs::temp_directory_path() / ("vl-recbuf-" + std::to_string(::getpid()) + "-" + name);
}

// A saved take file read back and decoded, then removed; empty samples and
// rate 0 when it cannot be read or decoded.
struct DecodedTake {
    std::vector<int16_t> samples;
    int32_t rate = 0;
};
// The file is removed before decoding, so a failed decode leaves nothing behind. Callers test rate
// against 0 before they trust the samples.
DecodedTake decodeSavedTake(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    fs::remove(path);
    DecodedTake take;
    int16_t* pcm = nullptr;
    uint32_t count = 0;
    if (vlAudioCodecDecodeToBuffer(file.data(), file.size(), &pcm, &count, &take.rate) != 0)
        return DecodedTake{};
    // The decoder's buffer belongs to the caller and is released with free, so the samples are
    // copied out first.
    take.samples.assign(pcm, pcm + count);
    std::free(pcm);
    return take;
}

} // namespace

TEST(RecordingBuffer, PrepareGivesSilenceOfThatLength)
{
    RecordingBuffer b;
    EXPECT_EQ(b.getSampleRate(), 44100);
    b.prepare(1000);
    EXPECT_EQ(b.getSize(), 1000);
    EXPECT_EQ(b.getRecordedLength(), 1000);
    for (float v : readBack(b, 0, 1000))
        ASSERT_EQ(v, 0.0f);
    // The second take is shorter than the first and covers the samples just written, so leftovers
    // from the earlier take would show up here.
    const auto in = ramp(100, 1.0f);
    b.write(0, 100, in.data());
    b.prepare(500);
    EXPECT_EQ(readBack(b, 0, 100), std::vector<float>(100, 0.0f)) << "a new take starts silent";
}

// One block and its expected fate: recordedCount samples from input[firstRecorded] on land at
// max(position, 0). Samples before position 0 are pre-roll and do not count as dropped; those past
// the end do.
struct WriteCase {
    const char* what;
    int position, count;
    int firstRecorded, recordedCount;  // where input[first..] lands
    int64_t dropped;
};

class RecordingBufferWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(RecordingBufferWrite, RecordsOnlyInsideThePreparedTake)
{
    const WriteCase c = GetParam();
    RecordingBuffer b;
    b.prepare(1000);
    const auto in = ramp(c.count, 1.0f);
    b.write(c.position, c.count, in.data());
    const auto all = readBack(b, 0, 1000);
    std::vector<float> expected(1000, 0.0f);
    // For position -100 and count 512, input[100] to input[511] land at 0 to 411. When
    // recordedCount is 0 the loop does not run, so a start beyond the take is never used as an
    // index.
    const int start = std::max(c.position, 0);
    for (int i = 0; i < c.recordedCount; ++i)
        expected[size_t(start + i)] = in[size_t(c.firstRecorded + i)];
    EXPECT_EQ(all, expected) << c.what;
    EXPECT_EQ(b.getDroppedSamples(), c.dropped) << c.what;
    EXPECT_EQ(b.getSize(), 1000) << c.what << ": never grows";
    EXPECT_EQ(b.getRecordedLength(), 1000);
}

// In the last case position + count does not fit in an int, so the end of the block cannot be
// computed by plain int addition. In "over the whole take", 10 samples fall before the start and
// 10 past the end, and only the latter are dropped.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RecordingBufferWrite,
    testing::Values(WriteCase{"inside", 100, 512, 0, 512, 0},
                    WriteCase{"ending exactly at the end", 488, 512, 0, 512, 0},
                    WriteCase{"straddling the start", -100, 512, 100, 412, 0},
                    WriteCase{"wholly before the start", -512, 512, 0, 0, 0},
                    WriteCase{"straddling the end", 900, 512, 0, 100, 412},
                    WriteCase{"wholly beyond the end", 1200, 512, 0, 0, 512},
                    WriteCase{"over the whole take", -10, 1020, 10, 1000, 10},
                    WriteCase{"near the largest position", std::numeric_limits<int>::max() - 10, 512, 0, 0, 512}),
    [](const testing::TestParamInfo<WriteCase>& info) {
        // Test names may hold only letters, digits and underscores, so spaces are replaced; the
        // descriptions must stay distinct after that.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RecordingBuffer, ResizeKeepsTheTakeAndItsLostSamples)
{
    RecordingBuffer b;
    b.prepare(1000);
    const auto in = ramp(512, 1.0f);
    b.write(700, 512, in.data());  // 212 samples beyond the end are lost
    ASSERT_EQ(b.getDroppedSamples(), 212);
    // Growing moves the end from 1000 to 3000 but does not bring back the 212 samples, since 700 +
    // 512 = 1212 ran past the old end.
    b.resize(3000);
    EXPECT_EQ(b.getSize(), 3000);
    EXPECT_EQ(b.getRecordedLength(), 3000);
    EXPECT_EQ(b.getDroppedSamples(), 212) << "samples lost before stay lost";
    const std::vector<float> kept = readBack(b, 700, 300);
    EXPECT_EQ(kept, std::vector<float>(in.begin(), in.begin() + 300)) << "what was recorded stays";
    EXPECT_EQ(readBack(b, 1000, 100), std::vector<float>(100, 0.0f)) << "the new part is silent";
    b.write(1000, 512, in.data());
    EXPECT_EQ(readBack(b, 1000, 512), in) << "and takes what is written";
    // Shrinking below the recorded part cuts it: positions 700 to 799 survive, and the read below
    // takes 99 of them.
    b.resize(800);
    EXPECT_EQ(b.getSize(), 800);
    EXPECT_EQ(b.getRecordedLength(), 800);
    EXPECT_EQ(readBack(b, 700, 99), std::vector<float>(in.begin(), in.begin() + 99));
}

// Allocating on the audio thread could stall it, so a write must leave the size alone even when
// the buffer holds nothing. The second half follows the recorded length, which prepare sets to the
// full size and rewind to 0.
TEST(RecordingBuffer, WriteNeverReallocatesAndRewindRestartsLength)
{
    RecordingBuffer b;
    b.prepare(0);
    const auto in = ramp(512, 1.0f);
    b.write(0, 512, in.data());
    EXPECT_EQ(b.getSize(), 0) << "an unprepared buffer does not grow on the audio thread";
    EXPECT_EQ(b.getDroppedSamples(), 512);

    b.prepare(2000);
    EXPECT_EQ(b.getDroppedSamples(), 0) << "prepare restarts the count";
    b.rewind();
    EXPECT_EQ(b.getRecordedLength(), 0);
    EXPECT_EQ(readBack(b, 0, 10), std::vector<float>(10, 0.0f)) << "nothing recorded yet";
    // The length becomes 300 + 512 = 812, so the unwritten gap before 300 counts as part of the
    // take. The later write at 0 does not shorten it.
    b.write(300, 512, in.data());
    EXPECT_EQ(b.getRecordedLength(), 812);
    b.write(0, 100, in.data());
    EXPECT_EQ(b.getRecordedLength(), 812) << "one past the highest position written";
}

// One read and the part of its output that comes from the take. For position -6 and count 256, the
// first 6 frames are silence and the other 250 are the take from its first sample on.
struct ReadCase {
    const char* what;
    int position, count;
    int firstInside, insideCount;  // out[firstInside ..] holds samples from max(position, 0)
};

class RecordingBufferRead : public testing::TestWithParam<ReadCase> {};

TEST_P(RecordingBufferRead, CopiesTheTakeAndSilenceOutsideIt)
{
    const ReadCase c = GetParam();
    RecordingBuffer b;
    b.prepare(1000);
    const auto take = ramp(1000, 1.0f);  // sample at position p is p + 1
    b.write(0, 1000, take.data());
    for (bool stereo : {false, true}) {
        // count is in frames, so a stereo read needs twice as many floats, and both channels of a
        // frame get the same sample.
        std::vector<float> out(size_t(c.count) * (stereo ? 2 : 1), 9.0f);  // stale audio
        b.read(c.position, c.count, out.data(), stereo);
        for (int i = 0; i < c.count; ++i) {
            const bool inside = i >= c.firstInside && i < c.firstInside + c.insideCount;
            const float expected = inside ? float(c.position + i + 1) : 0.0f;
            const int ch = stereo ? 2 : 1;
            for (int k = 0; k < ch; ++k)
                ASSERT_EQ(out[size_t(i * ch + k)], expected) << c.what << " frame " << i << (stereo ? " stereo" : " mono");
        }
        // mixInto adds the same in-range samples and leaves the rest alone.
        std::vector<float> mix(out.size(), 0.5f);
        // The samples are whole numbers up to 1000, so adding 0.5 is exact in float and equality
        // can be tested. Outside the take, where out is 0, the mix must stay at 0.5.
        b.mixInto(c.position, c.count, mix.data(), stereo);
        for (size_t i = 0; i < mix.size(); ++i)
            ASSERT_EQ(mix[i], 0.5f + out[i]) << c.what << " mix " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RecordingBufferRead,
                         testing::Values(ReadCase{"inside", 10, 256, 0, 256},
                                         ReadCase{"ending exactly at the end", 744, 256, 0, 256},
                                         ReadCase{"past the end", 900, 256, 0, 100},
                                         ReadCase{"wholly past the end", 1000, 256, 0, 0},
                                         ReadCase{"straddling the start", -6, 256, 6, 250},
                                         ReadCase{"wholly before", -300, 256, 0, 0}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::to_string(info.index); });

TEST(RecordingBuffer, FloatToPcm16ScalesTruncatesAndClips)
{
    struct Case {
        float x;
        int16_t expected;
    };
    // The values fit a scale of 32767 above zero and 32768 below, cut toward zero: 0.5 gives
    // 16383.5 and so 16383, -0.5 gives -16384, and -1e-5 gives -0.33 and so 0, not -1. NaN needs a
    // result of its own, because converting it to an integer is undefined.
    const Case cases[] = {
        {-1.0f, -32768}, {1.0f, 32767},   {0.5f, 16383},   {-0.5f, -16384},  {0.0f, 0},
        {1e-5f, 0},      {-1e-5f, 0},     {1.5f, 32767},   {-2.0f, -32768},  {100.0f, 32767},
        {std::numeric_limits<float>::infinity(), 32767},    {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(floatToPcm16(c.x), c.expected) << "x = " << c.x;
    std::vector<int16_t> out(3);
    floatToPcm16Buffer({-1.0f, 1.1f, 0.25f}, out.data());
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 32767, 8191}));
}

TEST(RecordingBuffer, SaveWritesARecordingOfTheTake)
{
    RecordingBuffer b;
    const int length = 44100;
    b.prepare(length);
    // A 440 Hz tone written in audio-sized blocks, beginning with a pre-roll before 0.
    std::vector<float> block(512);
    // The phase comes from pos + i, so the tone runs on smoothly across blocks. The first block
    // puts its second half at 0, and the last starts at 43776 and reaches 188 samples past the
    // end; the save is still expected to succeed.
    for (int pos = -256; pos < length; pos += 512) {
        for (int i = 0; i < 512; ++i)
            block[size_t(i)] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 440.0 * (pos + i) / 44100.0));
        b.write(pos, 512, block.data());
    }
    const fs::path path = tempPath("take.rec");
    ASSERT_TRUE(b.save(path.c_str()));
    const DecodedTake decoded = decodeSavedTake(path);
    ASSERT_NE(decoded.rate, 0) << "the saved take does not decode";
    EXPECT_EQ(decoded.rate, 48000);
    // Each 882 samples at 44100 Hz last 20 ms and become 960 at 48000 Hz, with a partial block
    // rounded up. Here (44100 + 881) / 882 is 50, which gives 48000 samples.
    ASSERT_EQ(decoded.samples.size(), size_t((length + 881) / 882 * 960));
    // The decoded tone has the level written (0.5 of full scale, RMS 0.354).
    double energy = 0;
    // The first and last 4800 samples, 100 ms each, are left out so that the edges of the encoded
    // tone do not affect the level.
    for (size_t i = 4800; i < 43200; ++i)
        energy += double(decoded.samples[i]) * decoded.samples[i];
    EXPECT_NEAR(std::sqrt(energy / (43200 - 4800)) / 32768.0, 0.3535, 0.02);
    EXPECT_EQ(b.getSize(), length);
}

TEST(RecordingBuffer, SaveTrimsAndReportsFailure)
{
    RecordingBuffer b;
    b.prepare(5000);
    // rewind drops the recorded length to 0 while the size stays 5000, so the save has something
    // to trim.
    b.rewind();
    const fs::path path = tempPath("empty.rec");
    ASSERT_TRUE(b.save(path.c_str()));
    EXPECT_EQ(fs::file_size(path), 8u) << "an empty take is the header alone";
    EXPECT_EQ(b.getSize(), 0) << "saving trims to the recorded length";
    fs::remove(path);

    // The parent folder does not exist, so the file cannot be created. Standard output is captured
    // to keep whatever the failed save prints out of the test log.
    const fs::path bad = tempPath("no-such-folder") / "take.rec";
    testing::internal::CaptureStdout();
    const bool saved = b.save(bad.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved) << "a failed save is reported";
    EXPECT_FALSE(fs::exists(bad));
}

TEST(RecordingBuffer, AudioThreadSkipsWhileMainThreadPrepares)
{
    // The audio thread keeps writing and reading while the main thread
    // re-prepares; the sanitizers would catch any access to freed storage.
    RecordingBuffer b;
    b.prepare(4096);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> in(256, 0.25f), out(512);
        // Positions run up to 8191 while the prepared sizes range from 1024 to 4096, so blocks
        // inside, across and past the end all occur. Whatever the timing, a sample read must be
        // silence or the one value written; anything else aborts the process.
        int pos = 0;
        while (!stop.load()) {
            b.write(pos, 256, in.data());
            b.read(pos, 256, out.data(), true);
            for (float v : out)
                if (v != 0.0f && v != 0.25f)
                    std::abort();
            pos = (pos + 256) % 8192;
        }
    });
    for (int i = 0; i < 200; ++i)
        b.prepare(1024 + (i % 7) * 512);
    stop = true;
    audio.join();
    EXPECT_GE(b.getSize(), 1024);
}

// Minor page faults taken by the calling thread so far.
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // Major faults are added to the minor ones, so a page that has to come from disk counts too.
    // RUSAGE_THREAD limits both to the calling thread, which is why this must be called on the
    // thread being measured.
    return usage.ru_minflt + usage.ru_majflt;
}

TEST(RecordingBuffer, AudioThreadTakesNoPageFaultInAPreparedTake)
{
    // Two minutes of take: about 5200 pages that the audio thread would
    // otherwise map in one by one as it records. prepare and resize (which
    // moves the take into new storage) both leave every page mapped.
    const int minutes2 = 2 * 60 * 44100;
    for (const bool grown : {false, true}) {
        RecordingBuffer b;
        b.prepare(grown ? 1000 : minutes2);
        if (grown)
            b.resize(minutes2);
        long faults = -1;
        std::thread audio([&] {
            std::vector<float> in(128, 0.25f), out(256);
            // One write and one read before the first count keep the costs of a new thread's first
            // calls out of the measurement.
            b.write(0, 128, in.data());  // the thread's own first-use costs
            b.read(0, 128, out.data(), true);
            const long before = threadPageFaults();
            for (int pos = 0; pos + 128 <= minutes2; pos += 128)
                b.write(pos, 128, in.data());
            faults = threadPageFaults() - before;
        });
        audio.join();
        // Samples are 4-byte floats, so with 4096-byte pages the take spans 5292000 * 4 / 4096,
        // about 5167 pages, and fewer than 516 faults are allowed.
        const long pages = long(minutes2) * 4 / sysconf(_SC_PAGESIZE);
        // Untouched, the take costs a fault a page; touched, none of its own
        // (a sanitizer may still map some of its shadow of it).
        EXPECT_LT(faults, pages / 10) << (grown ? "after resize: " : "after prepare: ") << faults
                                       << " page faults recording " << pages << " pages";
        // The loop writes whole blocks only, so the last one starts at 41342 * 128 = 5291776; the
        // 96 samples after it are not written.
        const int lastBlock = (minutes2 / 128 - 1) * 128;
        EXPECT_EQ(readBack(b, lastBlock, 128), std::vector<float>(128, 0.25f)) << "the take was recorded";
    }
}

TEST(RecordingBuffer, TakeIsLockedInMemoryWhereAllowed)
{
    // One second is 44100 * 4 = 176400 bytes, well within the 2 MiB that the condition below asks
    // for.
    RecordingBuffer b;
    b.prepare(44100);
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    // Root may lock any amount; others up to their limit (often 8 MiB).
    if (geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 2u * 1024 * 1024) {
        EXPECT_TRUE(b.storageLocked()) << "a one-second take fits the locked-memory limit";
    }
    // Beyond what may be locked, the take is still made, silently. The limit
    // is lowered for this check only: the process's own is put back (the
    // hard limit is untouched, so that is allowed), whatever the check found,
    // and the tests after this one run with it.
    const rlimit own = limit;
    rlimit none = limit;
    none.rlim_cur = 0;
    if (geteuid() != 0 && setrlimit(RLIMIT_MEMLOCK, &none) == 0) {
        // The destructor restores the limit when this block is left. The buffer is declared after
        // putBack and so is destroyed first, while the lowered limit still holds.
        struct PutBack {
            rlimit saved;
            ~PutBack() { setrlimit(RLIMIT_MEMLOCK, &saved); }
        } putBack{own};
        RecordingBuffer unlocked;
        unlocked.prepare(44100);
        EXPECT_FALSE(unlocked.storageLocked());
        EXPECT_EQ(unlocked.getSize(), 44100);
    }
    rlimit after{};
    getrlimit(RLIMIT_MEMLOCK, &after);
    EXPECT_EQ(after.rlim_cur, own.rlim_cur) << "the locked-memory limit is the process's own again";
    EXPECT_EQ(after.rlim_max, own.rlim_max);
}

TEST(RecordingBuffer, SnapshotIsNotWrittenAgainAndOutlivesTheNextTake)
{
    RecordingBuffer b;
    b.prepare(2000);
    const auto first = ramp(1000, 1.0f);
    b.write(0, 1000, first.data());
    // prepare counts the whole 2000 samples as recorded; rewinding and writing again brings the
    // length to 1000, so the snapshot has something to trim.
    b.rewind();
    b.write(0, 1000, first.data());  // recordedLength 1000
    const TakeSnapshot take = b.snapshot();
    ASSERT_EQ(take.count, 1000u);
    EXPECT_EQ(take.lostSamples, 0);
    EXPECT_EQ(b.getSize(), 1000) << "trimmed to the take";
    const auto other = ramp(500, 100.0f);
    b.write(0, 500, other.data());
    EXPECT_EQ(std::vector<float>(take.samples(), take.samples() + 1000), first) << "a handed-out take is not written";
    EXPECT_EQ(readBack(b, 0, 1000), first) << "and can still be replayed";
    // The new take must not reuse the storage that the snapshot still refers to, or the write
    // below would change samples already handed out.
    b.prepare(2000);
    b.write(0, 500, other.data());
    EXPECT_EQ(std::vector<float>(take.samples(), take.samples() + 1000), first) << "the next take has storage of its own";
    EXPECT_EQ(readBack(b, 0, 500), other);

    // The snapshot saves on another thread to the same file save() writes.
    const fs::path viaSnapshot = tempPath("snapshot.rec");
    const fs::path viaSave = tempPath("save.rec");
    bool saved = false;
    std::thread saver([&] { saved = take.save(viaSnapshot.c_str()); });
    // saved is a plain bool, so it may be read only after the join.
    saver.join();
    ASSERT_TRUE(saved);
    // A second buffer with the same samples is saved directly. Comparing the files byte for byte
    // relies on the encoder giving the same output for the same input.
    RecordingBuffer same;
    same.prepare(1000);
    same.write(0, 1000, first.data());
    ASSERT_TRUE(same.save(viaSave.c_str()));
    std::ifstream a(viaSnapshot, std::ios::binary), c(viaSave, std::ios::binary);
    const std::string bytesA{std::istreambuf_iterator<char>(a), {}}, bytesC{std::istreambuf_iterator<char>(c), {}};
    fs::remove(viaSnapshot);
    fs::remove(viaSave);
    EXPECT_EQ(bytesA, bytesC);
}

TEST(RecordingBuffer, SnapshotSavesOnAnotherThreadWhileTheNextTakeRecords)
{
    // The saving thread reads the handed-out take while the audio thread
    // goes on writing and the main thread prepares the next take; the
    // sanitizers would catch any access the three share unsynchronised.
    RecordingBuffer b;
    const int length = 5 * 44100;
    b.prepare(length);
    const auto tone = ramp(length, 0.0f);
    std::vector<float> scaled(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        scaled[i] = 0.5f * float(std::sin(0.05 * double(tone[i])));
    b.write(0, length, scaled.data());
    const TakeSnapshot take = b.snapshot();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> in(256, 0.25f), out(512);
        for (int pos = 0; !stop.load(); pos = (pos + 256) % length) {
            b.write(pos, 256, in.data());
            b.read(pos, 256, out.data(), true);
        }
    });
    const fs::path path = tempPath("while-recording.rec");
    bool saved = false;
    std::thread saver([&] { saved = take.save(path.c_str()); });
    // Each prepare starts another take while the saver may still be encoding the one handed out,
    // whose samples must therefore stay alive and unchanged.
    for (int i = 0; i < 20; ++i)
        b.prepare(length);
    // The saver is joined before stop is set, so the audio thread goes on writing for as long as
    // the save lasts.
    saver.join();
    stop = true;
    audio.join();
    ASSERT_TRUE(saved);
    const DecodedTake decoded = decodeSavedTake(path);
    ASSERT_NE(decoded.rate, 0) << "the saved take does not decode";
    EXPECT_EQ(decoded.samples.size(), size_t((length + 881) / 882 * 960)) << "the whole take, as it was handed out";
}

TEST(RecordingBuffer, SnapshotOfATakeThatLostSamplesIsNotSaved)
{
    RecordingBuffer b;
    b.prepare(100);
    const auto in = ramp(512, 1.0f);
    b.write(0, 512, in.data());
    const TakeSnapshot take = b.snapshot();
    EXPECT_EQ(take.lostSamples, 412);
    const fs::path path = tempPath("lost.rec");
    // A file is put at the path first to show that the refused save also removes what was there.
    // The unnamed stream closes at once, so the text is written before the save.
    std::ofstream(path) << "an older file";
    testing::internal::CaptureStdout();
    const bool saved = take.save(path.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(fs::exists(path)) << "an older file must not pass for this take";
    EXPECT_NE(said.find("412 samples"), std::string::npos) << said;
}

TEST(RecordingBuffer, OggDebugFileHoldsTheLeftChannel)
{
    // Left and right samples alternate, so 44100 floats are 22050 frames, one second at the rate
    // checked below.
    std::vector<float> interleaved(2 * 22050);
    for (size_t i = 0; i < interleaved.size(); i += 2) {
        interleaved[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(i / 2) / 22050.0));
        interleaved[i + 1] = 0.9f;  // the right channel is not written
    }
    const fs::path path = tempPath("debug.ogg");
    testing::internal::CaptureStdout();
    const bool written = writeOggDebugFile(path.c_str(), interleaved);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(info.frames, 22050);
    std::vector<float> back(22050);
    sf_readf_float(f, back.data(), 22050);
    sf_close(f);
    fs::remove(path);
    double mean = 0;
    for (float v : back)
        mean += v;
    // A sine averages about 0, while the right channel alone would give 0.9 and a mix of both
    // 0.45. The tolerance leaves room for lossy Vorbis coding.
    EXPECT_NEAR(mean / 22050, 0.0, 0.05) << "a sine, not the constant right channel";
}

namespace {

// A take of `seconds` of a quiet tone, recorded into b.
void recordTone(RecordingBuffer& b, int seconds)
{
    const int length = seconds * 44100;
    b.prepare(length);
    std::vector<float> tone(static_cast<size_t>(length));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * float(std::sin(0.05 * double(i))) + 0.01f;  // never silent
    b.write(0, length, tone.data());
}

} // namespace

// Saving a long take encodes it for a while: replay reads of the audio
// thread made meanwhile get the take, not the silence of a skipped block
// (save holds the lock only to hand the take out, never while it encodes).
TEST(RecordingBuffer, ReplayGoesOnWhileMainThreadSaves)
{
    RecordingBuffer b;
    recordTone(b, 60);
    std::atomic<bool> saving{true};
    std::atomic<int> reads{0};
    std::atomic<int> silent{0};
    std::thread audio([&] {
        std::vector<float> out(256);
        // Positions stay within the first 50 of the 60 seconds, so a silent block cannot come from
        // reading past the end of the take.
        for (int pos = 0; saving.load(); pos = (pos + 256) % (50 * 44100)) {
            b.read(pos, 256, out.data(), false);
            ++reads;
            // A skipped block is all zeros, so its two ends are enough to spot one. In the tone
            // they lie 255 * 0.05 = 12.75 radians apart, about 0.18 more than two full turns, so
            // they cannot both be 0.
            silent += out[0] == 0.0f && out[255] == 0.0f;
        }
    });
    const fs::path path = tempPath("long-save.rec");
    const bool saved = b.save(path.c_str());
    saving = false;
    // The thread is joined before the first ASSERT, because leaving the test with it still
    // joinable would end the whole process.
    audio.join();
    ASSERT_TRUE(saved);
    EXPECT_GT(reads.load(), 0) << "no read came while the take was saved";
    // Fewer than one read in a hundred may come back silent, which leaves room for a block that
    // meets the short time the lock is held.
    EXPECT_LT(silent.load() * 100, reads.load()) << "skipped blocks while saving";
    const DecodedTake decoded = decodeSavedTake(path);
    EXPECT_EQ(decoded.samples.size(), size_t((60 * 44100 + 881) / 882 * 960)) << "the whole take";
}

// A cancel raised before or while a take is encoded stops the encoding:
// false, no file (nor a temporary one) is left, and nothing is printed (the
// one who called it off says so, once).
TEST(RecordingBuffer, SaveCalledOffFromAnotherThreadLeavesNoFile)
{
    RecordingBuffer b;
    recordTone(b, 120);  // seconds of encoding, far longer than the wait below
    const TakeSnapshot take = b.snapshot();
    for (const bool whileEncoding : {false, true}) {
        // Each round gets a folder of its own, so checking that it is empty also finds a temporary
        // file whatever its name.
        const fs::path dir = tempPath(whileEncoding ? "cancel-while" : "cancel-before");
        fs::create_directories(dir);
        const fs::path path = dir / "take.rec";
        // In the first round the flag is already set when save is called; in the second, the other
        // thread sets it 20 ms later, while encoding is under way.
        std::atomic<bool> cancelled{!whileEncoding};
        std::thread canceller;
        if (whileEncoding) {
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                cancelled = true;
            });
        }
        testing::internal::CaptureStdout();
        const bool saved = take.save(path.c_str(), &cancelled);
        const std::string said = testing::internal::GetCapturedStdout();
        // The thread holds a reference to cancelled, which lives only for this round, so it must
        // finish before the round ends.
        if (canceller.joinable())
            canceller.join();
        EXPECT_FALSE(saved) << (whileEncoding ? "cancelled while encoding" : "cancelled before");
        EXPECT_EQ(said, "") << (whileEncoding ? "cancelled while encoding" : "cancelled before");
        EXPECT_TRUE(fs::is_empty(dir)) << "a file was left behind";
        fs::remove_all(dir);
    }
}
