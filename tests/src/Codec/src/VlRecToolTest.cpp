// Runs tools/vl-rec on a take: WAVE to recording file and back.
#include "CodecTestUtil.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef VL_REC_TOOL

using namespace codectest;
namespace fs = std::filesystem;

namespace {

// Returns the tool's exit status, or -1 when it did not exit normally, for instance when a signal
// ended it. The arguments pass through the shell unquoted, so paths in them must not contain
// spaces.
int runTool(const std::string& args)
{
    const std::string command = std::string(VL_REC_TOOL) + " " + args + " 2>/dev/null >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends the low n bytes of v, lowest first, as WAVE fields need: 44100 in 4 bytes becomes 44 AC
// 00 00. n must not exceed 4, the width of v.
void put(std::vector<uint8_t>& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A WAVE file of the take: 16-bit PCM or 32-bit float, the same signal in every channel.
std::vector<uint8_t> waveFile(const std::vector<int16_t>& take, int rate, int channels, bool asFloat)
{
    const int bits = asFloat ? 32 : 16;
    const uint32_t dataBytes = uint32_t(take.size()) * uint32_t(channels * bits / 8);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 36 for the usual header fields, 12 for the
    // LIST chunk below, then the samples.
    put(b, 36 + dataBytes + 12, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, 16, 4);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    put(b, asFloat ? 3 : 1, 2);
    put(b, uint32_t(channels), 2);
    put(b, uint32_t(rate), 4);
    put(b, uint32_t(rate * channels * bits / 8), 4);
    put(b, uint32_t(channels * bits / 8), 2);
    put(b, uint32_t(bits), 2);
    // An unknown chunk before the data, which readers must skip.
    b.insert(b.end(), {'L', 'I', 'S', 'T'});
    put(b, 4, 4);
    b.insert(b.end(), {'I', 'N', 'F', 'O'});
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, dataBytes, 4);
    for (int16_t s : take) {
        for (int c = 0; c < channels; ++c) {
            if (asFloat) {
                // Dividing by 32768 maps the samples into -1 up to just below 1.
                const float f = float(s) / 32768.0f;
                uint32_t u;
                std::memcpy(&u, &f, 4);
                put(b, u, 4);
            } else {
                put(b, uint16_t(s), 2);
            }
        }
    }
    return b;
}

// Asks the linked Opus library for its encoder delay, in samples at 48 kHz, so the expected
// alignment is not tied to one library version.
int lookahead48k()
{
    int error = 0;
    OpusEncoder* e = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
    opus_int32 l = 0;
    opus_encoder_ctl(e, OPUS_GET_LOOKAHEAD(&l));
    opus_encoder_destroy(e);
    return int(l);
}

struct ToolCase {
    int channels;
    bool asFloat;
};

} // namespace

class VlRecTool : public testing::TestWithParam<ToolCase> {};

// Encodes and decodes a known sweep, then compares the result with the same sweep computed
// directly at 48 kHz. The reference thus never passes through a resampler, and the lag and
// correlation measure the tool alone.
TEST_P(VlRecTool, EncodeDecodeRoundTripsATake)
{
    const ToolCase c = GetParam();
    TempDir dir;
    const double seconds = 3.0;
    const auto take = makeTake(44100, seconds);
    writeFile(dir / "in.wav", waveFile(take, 44100, c.channels, c.asFloat));
    ASSERT_EQ(runTool("encode " + (dir / "in.wav").string() + " " + (dir / "take.rec").string()), 0);
    ASSERT_EQ(runTool("decode " + (dir / "take.rec").string() + " " + (dir / "out.wav").string()), 0);

    const auto w = readFile(dir / "out.wav");
    ASSERT_GE(w.size(), 44u);
    EXPECT_EQ(le32(w, 24), 48000u) << "decoded at the codec rate";
    // The output is expected to have a plain 44-byte header, with the data size at offset 40 and
    // two bytes per sample. The next check rejects anything missing or trailing.
    const size_t samples = le32(w, 40) / 2;
    ASSERT_EQ(w.size(), 44 + samples * 2);
    // 20 ms is 882 samples at 44100 Hz and 960 at 48000 Hz, and adding 881 rounds a partial frame
    // up. Here 132300 samples make exactly 150 frames, so 144000 samples come out.
    EXPECT_EQ(samples, (take.size() + 881) / 882 * 960) << "length: whole 20 ms frames";
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(le16(w, 44 + 2 * i));
    std::vector<double> ref(size_t(48000 * seconds));
    for (size_t i = 0; i < ref.size(); ++i)
        ref[i] = 32767.0 * takeSignal(double(i) / 48000, seconds);
    const Alignment a = align(out, ref, 1000);
    // The second term is one input sample measured in output samples, about 1.09.
    EXPECT_NEAR(a.lag, lookahead48k() + 48000.0 / 44100.0, 1.5) << "alignment after the codec's delay";
    EXPECT_GT(a.correlation, 0.95) << "quality";
    EXPECT_EQ(dir.fileCount(), 3u) << "in.wav, take.rec, out.wav and nothing else";
}

// The names come out as 1chpcm16, 2chpcm16 and 2chfloat; GoogleTest needs them unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, VlRecTool,
                         testing::Values(ToolCase{1, false}, ToolCase{2, false}, ToolCase{2, true}),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             return std::to_string(info.param.channels) + "ch" + (info.param.asFloat ? "float" : "pcm16");
                         });

TEST(VlRecToolErrors, BadInputsFailWithoutOutput)
{
    TempDir dir;
    const auto take = makeTake(44100, 0.3);
    const auto wave = waveFile(take, 44100, 1, false);
    // 30 bytes end in the middle of the fmt chunk, whose body runs from offset 20 to 35.
    writeFile(dir / "truncated.wav", std::vector<uint8_t>(wave.begin(), wave.begin() + 30));
    auto longChunk = wave;
    // The LIST chunk starts at 36, so its size field is at 40. These two bytes raise it from 4 to
    // 65535, while the whole file is only about 26500 bytes long.
    longChunk[40] = 0xFF;  // the LIST chunk claims more bytes than the file has
    longChunk[41] = 0xFF;
    writeFile(dir / "long-chunk.wav", longChunk);
    writeFile(dir / "odd-rate.wav", waveFile(take, 44150, 1, false));
    auto eightBit = waveFile(take, 44100, 1, false);
    // Offset 34 holds the bits per sample; the other fields still describe 16-bit samples.
    eightBit[34] = 8;
    writeFile(dir / "eight-bit.wav", eightBit);
    writeFile(dir / "garbage.rec", {4, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3});
    struct Case {
        std::string args;
        int status;
    };
    const std::string d = dir.path().string() + "/";
    // Status 2 is expected for a wrong command line, 1 for a proper command whose input cannot be
    // used.
    const Case cases[] = {
        {"", 2},
        {"play " + d + "a " + d + "b", 2},
        {"encode " + d + "missing.wav " + d + "out", 1},
        {"encode " + d + "truncated.wav " + d + "out", 1},
        {"encode " + d + "long-chunk.wav " + d + "out", 1},
        {"encode " + d + "odd-rate.wav " + d + "out", 1},
        {"encode " + d + "eight-bit.wav " + d + "out", 1},
        {"decode " + d + "garbage.rec " + d + "out", 1},
        {"decode " + d + "truncated.wav " + d + "out", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTool(c.args), c.status) << c.args;
        // The cases that name an output share this path, so a file left by one case would fail the
        // later ones as well.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
    }
}

#else

// Without VL_REC_TOOL this stands in for the tests above, so the run reports a skip instead of
// silently having no such tests.
TEST(VlRecTool, NotBuilt)
{
    GTEST_SKIP() << "tools are not part of this build";
}

#endif
