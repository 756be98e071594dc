/*
 * Checks that sound files, or their bytes in memory, load as interleaved 16-bit stereo padded with
 * silence to whole blocks of 1024 frames. The fixture writes small files with libsndfile into a
 * directory of its own; a test then damages or loads them and compares length, samples and printed
 * text. On failure the loader is expected to return null and set the length to 0, so tests start
 * the length at some other value. A load called off through a stop flag ends the same way but
 * prints nothing.
 */
#include "VLSampleLoader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// libsndfile 1.2 leaks its Vorbis decoder state when it gives up on a damaged
// Ogg stream; that is the library's, not ours, so the leak checker skips it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer ignores leaks whose allocation stack has a function matching this pattern. Its
    // runtime finds the hook by name, hence the C linkage.
    return "leak:vorbis_info_init\n";
}

namespace {

// Gives each test a scratch directory that lasts from SetUp to TearDown, a writer for files with
// known samples, and a way to read what the loader prints.
class VLSampleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run in parallel from deleting each other's
        // files.
        dir = fs::temp_directory_path() /
              ("vl_sample_loader_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes frames of a ramp (frame i, channel c -> i * 4 + c * 1000) to a file.
    std::string write(const std::string& name, int format, int channels, int rate, int frames)
    {
        const std::string path = (dir / name).string();
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                v[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>((i * 4 + c * 1000) % 30000);
        // The count is in frames, not in single values.
        sf_writef_short(f, v.data(), frames);
        // The file has to be closed before a test loads or cuts it, so that its header and data
        // are complete on disk.
        sf_close(f);
        return path;
    }

    // Runs f and returns what it printed to stdout. GoogleTest allows one stdout capture at a
    // time, so calls must not be nested.
    static std::string captured(const std::function<void()>& f)
    {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    fs::path dir;
};

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

TEST_F(VLSampleLoaderTest, MonoIsDuplicatedAndPaddedToBlocks)
{
    const std::string path = write("mono.wav", kWav16, 1, 44100, 1500);
    int length = -1;
    std::unique_ptr<int16_t[]> data;
    const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length); });
    ASSERT_NE(data, nullptr);
    // 1500 frames need two blocks of 1024, and each of those 2048 frames holds two values.
    EXPECT_EQ(length, 2048 * 2);
    EXPECT_NE(out.find("count read size = 1500"), std::string::npos) << out;
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(data[2 * i], (i * 4) % 30000) << i;
        ASSERT_EQ(data[2 * i + 1], data[2 * i]) << i;
    }
    // Frames 0 to 1499 fill values 0 to 2999; the rest of the second block is silence.
    for (int i = 3000; i < 4096; ++i)
        ASSERT_EQ(data[i], 0) << "padding " << i;
}

TEST_F(VLSampleLoaderTest, StereoIsReadAsItIs)
{
    const std::string path = write("stereo.wav", kWav16, 2, 44100, 3000);
    int length = 0;
    auto data = loadSampleFileWithLength(path.c_str(), &length);
    ASSERT_NE(data, nullptr);
    // 3000 frames round up to three blocks, 3072 frames.
    EXPECT_EQ(length, 3072 * 2);
    EXPECT_EQ(data[2 * 2999], (2999 * 4) % 30000);
    // The right channel is 1000 above the left, 12996 against 11996, so swapped or merged channels
    // would show.
    EXPECT_EQ(data[2 * 2999 + 1], (2999 * 4 + 1000) % 30000);
    EXPECT_EQ(data[2 * 3000], 0);
}

TEST_F(VLSampleLoaderTest, OggVorbisMono)
{
    const std::string path = write("mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 44100);
    int length = 0;
    auto data = loadSampleFileWithLength(path.c_str(), &length);
    ASSERT_NE(data, nullptr);
    // 44100 frames are a little over 43 blocks, so 44 are expected.
    EXPECT_EQ(length, 44 * 1024 * 2);
    int nonZero = 0;
    for (int i = 0; i < 44100 * 2; ++i)
        nonZero += data[i] != 0;
    // Vorbis is lossy, so exact samples cannot be compared; it is enough that more than half of
    // the 88200 values are not zero.
    EXPECT_GT(nonZero, 44100);
}

TEST_F(VLSampleLoaderTest, ChannelsAndRates)
{
    struct Case {
        const char* name;
        int channels;
        int rate;
        bool loads;
        const char* message;  // part of what is printed
    };
    // More than two channels is refused, but an unusual rate only gets a message. The frames are
    // not resampled: 2000 of them become 2048 at either rate.
    const Case cases[] = {
        {"three.wav", 3, 44100, false, "3 channels"},
        {"six.wav", 6, 44100, false, "6 channels"},
        {"slow.wav", 2, 22050, true, "22050 Hz"},
        {"fast.wav", 1, 48000, true, "48000 Hz"},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.name, kWav16, c.channels, c.rate, 2000);
        int length = -1;
        std::unique_ptr<int16_t[]> data;
        const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length); });
        EXPECT_EQ(data != nullptr, c.loads) << c.name;
        EXPECT_EQ(length, c.loads ? 2048 * 2 : 0) << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find(path), std::string::npos) << "the message names the file: " << out;
    }
}

TEST_F(VLSampleLoaderTest, MissingFile)
{
    const std::string path = (dir / "nothing.ogg").string();
    std::unique_ptr<int16_t[]> data;
    // A value other than 0, to prove that the loader resets it on failure.
    int length = 5;
    const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length); });
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    // The whole output is compared, so an extra line would fail the test too.
    EXPECT_EQ(out, "Cannot load sample " + path + "\n");
    EXPECT_EQ(loadSampleFile(nullptr), nullptr);
}

TEST_F(VLSampleLoaderTest, TruncatedFileYieldsWhatArrived)
{
    // The header still promises 10000 frames after the cut, so the length has to come from what
    // was really read.
    const std::string path = write("cut.wav", kWav16, 1, 44100, 10000);
    // Keep the header (44 bytes) and 2000 frames of the data.
    fs::resize_file(path, 44 + 2000 * 2);
    int length = 0;
    std::unique_ptr<int16_t[]> data;
    const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length); });
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 2048 * 2) << "what was read, padded";
    EXPECT_EQ(data[2 * 1999], (1999 * 4) % 30000);
}

TEST_F(VLSampleLoaderTest, TruncatedOggLoadsWhatCanBeDecodedOrFails)
{
    // A cut Ogg stream no longer knows its length; whatever libsndfile can
    // still decode loads, and nothing past it is claimed.
    for (int percent : {95, 80, 50, 10, 1}) {
        // Two seconds of sound, written afresh for each percentage because the cut below destroys
        // the file.
        const std::string path = write("cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 88200);
        fs::resize_file(path, fs::file_size(path) * percent / 100);
        int length = -1;
        std::unique_ptr<int16_t[]> data;
        const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length); });
        if (!data) {
            // Only the 95% cut is required to load; the shorter ones may fail, provided they fail
            // in the stated way.
            EXPECT_LT(percent, 90) << "a stream cut near its end still decodes";
            EXPECT_EQ(length, 0) << percent << "%";
            EXPECT_NE(out.find(path), std::string::npos) << "a failure names the file: " << out;
            continue;
        }
        EXPECT_LT(length, 2 * 88200) << percent << "%: fewer frames than were written";
        EXPECT_NE(out.find("does not give its length"), std::string::npos) << out;
        // A block is 1024 frames of two values, so 2048 values.
        EXPECT_EQ(length % 2048, 0) << "whole blocks";
        // The sum itself does not matter; adding up makes the loop read each value, so that
        // AddressSanitizer reports a length larger than the buffer.
        long sum = 0;
        for (int i = 0; i < length; ++i)  // every value the length covers is there (ASan checks)
            sum += data[i];
        (void)sum;
    }
}

TEST_F(VLSampleLoaderTest, BytesInMemory)
{
    const std::string path = write("mem.wav", kWav16, 2, 44100, 100);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int length = 0;
    auto data = loadSampleMemory(bytes.data(), bytes.size(), &length);
    ASSERT_NE(data, nullptr);
    // 100 frames still take one whole block, 1024 * 2 values.
    EXPECT_EQ(length, 2048);
    EXPECT_EQ(data[2 * 99 + 1], (99 * 4 + 1000) % 30000);

    const std::vector<char> garbage(300, 'x');
    std::unique_ptr<int16_t[]> none;
    // The last argument stands in for a path in the message, as bytes in memory have none.
    const std::string out = captured([&] { none = loadSampleMemory(garbage.data(), garbage.size(), &length, "junk"); });
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(out, "Cannot load sample junk\n");
    EXPECT_EQ(loadSampleMemory(nullptr, 0, &length), nullptr);
    // Every prefix of a valid file either loads or fails cleanly.
    for (size_t n = 1; n < bytes.size(); n += 7) {
        // The result is ignored because either outcome is allowed; the sanitizers and the absence
        // of a crash are the check. Capturing keeps the many messages out of the test log.
        captured([&] { loadSampleMemory(bytes.data(), n, &length); });
    }
}

// Bytes this process has read from files so far (-1 where the kernel does
// not say).
long long bytesReadSoFar()
{
    // The file holds lines of a name and a number. rchar counts what read calls returned, even
    // from the page cache, so a file just written still counts. If the file cannot be opened, the
    // loop ends at once and -1 is returned.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST_F(VLSampleLoaderTest, AStopRaisedGivesUpQuietly)
{
    // Each way of reading: stereo and mono blocks, and a stream that does
    // not give its length (read in growing pieces). Opening a cut Ogg stream
    // reads it to its end in search of its length, so there the bytes read
    // say nothing of the decoding.
    struct Case {
        const char* name;
        int format;
        int channels;
        int percentKept;
        // Whether the bytes read can show that the load stopped early.
        bool bytesTell;
    };
    const Case cases[] = {
        {"stereo.wav", kWav16, 2, 100, true},
        {"mono.wav", kWav16, 1, 100, true},
        {"cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 95, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.format, c.channels, 44100, 441000);
        fs::resize_file(path, fs::file_size(path) * c.percentKept / 100);

        // Raised before the call, so the loader meets it at its first check and the outcome does
        // not depend on timing.
        const std::atomic<bool> stop{true};
        int length = -1;
        std::unique_ptr<int16_t[]> data;
        const long long before = bytesReadSoFar();
        const std::string out = captured([&] { data = loadSampleFileWithLength(path.c_str(), &length, &stop); });
        const long long readStopped = bytesReadSoFar() - before;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(out, "") << "called off, not failed";

        // Not raised: the file loads as without one.
        const std::atomic<bool> go{false};
        const long long beforeWhole = bytesReadSoFar();
        data = loadSampleFileWithLength(path.c_str(), &length, &go);
        const long long readWhole = bytesReadSoFar() - beforeWhole;
        ASSERT_NE(data, nullptr);
        // Given up before the first block: little more than the header read.
        if (before >= 0 && c.bytesTell) {
            // Under one percent: the mono file has 882000 bytes of samples, so a stopped load may
            // read about 8820 at most.
            EXPECT_LT(readStopped * 100, readWhole) << "bytes read when stopped, against a whole load";
        }
        // A load without a flag supplies the expected length, since how much of the cut Ogg stream
        // can be decoded is up to the library.
        int expected = 0;
        captured([&] { loadSampleFileWithLength(path.c_str(), &expected); });
        EXPECT_EQ(length, expected);
        EXPECT_GT(length, 0);
    }
}

}  // namespace
