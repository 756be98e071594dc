/*
 * Tests a speech recording codec through two routes: whole takes encoded to a file and decoded
 * back, and a codec object fed samples piecemeal that queues its frames. The file route writes an
 * 8-byte header, rate index then frame count, followed by one length-prefixed Opus packet per 20
 * ms block, and the tests check it against a file built independently with libopus. Failing calls
 * return -1 and print their reason on stdout, which the tests capture and search. Much of the rest
 * pins down what a failed, cancelled or damaged recording leaves behind: no file, stale or
 * temporary, and no buffer for the caller to free.
 */
#include "vl_audiocodec.h"
#include "VLTestSupport.h"
#include "vl_queue.h"
#include "vl_resampler.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>

using namespace codectest;
namespace fs = std::filesystem;

namespace {

// The encoder's look-ahead at the codec rate: decoded audio lags the input by it.
int encoderLookahead(int rate)
{
    // A throwaway encoder is created only to be asked, because the look-ahead depends on the rate
    // and application it was opened with. The answer counts samples at that rate.
    int error = 0;
    OpusEncoder* e = opus_encoder_create(rate, 1, OPUS_APPLICATION_AUDIO, &error);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(e, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(e);
    return int(lookahead);
}

// Decodes a whole recording that is expected to be valid. The decoder allocates the PCM and the
// caller owns it, so the samples are copied into a vector and the block is released with free. A
// recording without frames gives an empty vector.
std::vector<int16_t> decode(const std::vector<uint8_t>& file, int32_t* rate = nullptr)
{
    int16_t* pcm = nullptr;
    uint32_t count = 0;
    int32_t r = 0;
    EXPECT_EQ(vlAudioCodecDecodeToBuffer(file.data(), file.size(), &pcm, &count, &r), 0);
    std::vector<int16_t> out(pcm, pcm + count);
    std::free(pcm);
    if (rate != nullptr)
        *rate = r;
    return out;
}

// Encodes to take.rec inside the given directory and returns the file's bytes. The file stays
// there, so a second call with the same directory encodes over the earlier take, and file counts
// taken afterwards include it.
std::vector<uint8_t> encodeTake(const TempDir& dir, const std::vector<int16_t>& pcm, int pcmRate, int rateIndex = 4)
{
    const fs::path path = dir / "take.rec";
    EXPECT_EQ(vlAudioCodecEncodeToFile(rateIndex, pcmRate, path.c_str(), pcm.data(), uint32_t(pcm.size())), 0);
    return readFile(path);
}

// The frame sizes of a recording file, checking its structure on the way.
std::vector<uint16_t> frameSizes(const std::vector<uint8_t>& file)
{
    std::vector<uint16_t> sizes;
    // Records start right after the 8-byte header. Each is a 2-byte length and then that many
    // bytes, so lengths of 100 and 120 move the offset from 8 to 110 and then to 232.
    size_t at = 8;
    // The second condition keeps the length field itself inside the file. A length that overshoots
    // the end stops the loop here and is reported by the comparison below.
    for (uint32_t i = 0; i < le32(file, 4) && at + 2 <= file.size(); ++i) {
        sizes.push_back(le16(file, at));
        at += 2 + sizes.back();
    }
    EXPECT_EQ(at, file.size()) << "records fill the file exactly";
    return sizes;
}

} // namespace

TEST(vlAudioCodec, EmptyTakeWritesHeaderOnly)
{
    TempDir dir;
    const auto file = encodeTake(dir, {}, 44100);
    // An assertion rather than an expectation, since the header reads below need all eight bytes.
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(le32(file, 0), 4u) << "rate index";
    EXPECT_EQ(le32(file, 4), 0u) << "frame count";
    EXPECT_TRUE(decode(file).empty());
    EXPECT_EQ(dir.fileCount(), 1u) << "no temporary file left behind";
}

TEST(vlAudioCodec, FrameCountIsCeilingOfBlocks)
{
    TempDir dir;
    struct Case {
        size_t samples;
        uint32_t frames;
    };
    // At 44100 Hz a 20 ms block is 44100 / 50 = 882 samples. One sample more, 883, already needs a
    // second frame, and 882 * 50 + 5 needs a 51st for its last five samples.
    for (const Case c : {Case{1, 1}, Case{882, 1}, Case{883, 2}, Case{882 * 50, 50}, Case{882 * 50 + 5, 51}}) {
        const auto file = encodeTake(dir, std::vector<int16_t>(c.samples, 300), 44100);
        ASSERT_GE(file.size(), 8u);
        EXPECT_EQ(le32(file, 4), c.frames) << c.samples << " samples";
        // Counts the records by walking them, so a header whose count disagrees with the contents
        // is caught.
        const auto sizes = frameSizes(file);
        EXPECT_EQ(sizes.size(), c.frames);
        EXPECT_EQ(decode(file).size(), size_t(c.frames) * 960) << "every frame decodes to 20 ms at 48 kHz";
    }
}

// One pairing of an input sample rate with an index into the codec's tables of rates and frame
// sizes.
struct RoundTripCase {
    int pcmRate;
    int rateIndex;
};

class vlAudioCodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Encodes and decodes a two-second signal, then compares it with the same signal computed directly
// at the codec rate. Length, delay and shape are checked separately, so a failure tells which of
// them was lost.
TEST_P(vlAudioCodecRoundTrip, KeepsLengthAlignmentAndWaveform)
{
    const RoundTripCase c = GetParam();
    TempDir dir;
    const double seconds = 2.0;
    const auto take = makeTake(c.pcmRate, seconds);
    const auto file = encodeTake(dir, take, c.pcmRate, c.rateIndex);
    int32_t rate = 0;
    const auto out = decode(file, &rate);
    // The file stores only the index, so the decoder has to arrive at this rate from the same
    // table.
    const int codecRate = kVlAudioCodecRates[c.rateIndex];
    ASSERT_EQ(rate, codecRate);
    // Input block and decoded frame both last 20 ms but differ in samples: 882 in and 960 out for
    // 44100 Hz into 48000 Hz. The length check rounds the blocks up, so 88200 samples give 100
    // blocks and 96000 decoded samples.
    const size_t block = size_t(c.pcmRate / 50), frame = size_t(kVlAudioCodecFrameSizes[c.rateIndex]);
    EXPECT_EQ(out.size(), (take.size() + block - 1) / block * frame);

    // The same signal sampled at the codec rate is the reference.
    std::vector<double> ref(size_t(codecRate * seconds));
    // The reference is evaluated from the formula at each codec-rate instant rather than
    // resampled, so it carries no converter error or delay of its own.
    for (size_t i = 0; i < ref.size(); ++i)
        ref[i] = 32767.0 * takeSignal(double(i) / codecRate, seconds);
    const Alignment a = align(out, ref, codecRate / 50);
    // Delay: the encoder's look-ahead, plus one input sample of converter
    // history when the rates differ.
    const double expected = encoderLookahead(codecRate) + (c.pcmRate != codecRate ? double(codecRate) / c.pcmRate : 0.0);
    // For 44100 Hz into 48000 Hz the converter adds 48000 / 44100, about 1.09 samples, to the
    // look-ahead. The tolerance leaves room for the lag being rounded and for fractional delays.
    EXPECT_NEAR(a.lag, expected, 1.5) << "alignment";
    EXPECT_GT(a.correlation, 0.95) << "waveform kept at lag " << a.lag;
}

INSTANTIATE_TEST_SUITE_P(Rates, vlAudioCodecRoundTrip,
                         testing::Values(RoundTripCase{44100, 4}, RoundTripCase{48000, 4},
                                         RoundTripCase{22000, 4}, RoundTripCase{44100, 3},
                                         RoundTripCase{16000, 2}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the first case becomes 44100Hz_index4.
                             return std::to_string(info.param.pcmRate) + "Hz_index" +
                                    std::to_string(info.param.rateIndex);
                         });

// The recording file as its format defines it, built here with libopus and
// the linear converter directly: each 20 ms block converted into one frame,
// the last block padded with silence, every frame one Opus packet at 64
// kbit/s; then the rate index, the frame count and the records.
std::vector<uint8_t> referenceRecording(const std::vector<int16_t>& pcm, int pcmRate)
{
    // Samples in 20 ms of input: 2 * 44100 / 100 = 882.
    const int block = 2 * pcmRate / 100;
    // One converter and one encoder serve the whole take. Both carry state from block to block, so
    // recreating them inside the loop would change the bytes.
    vlResampler* resampler = nullptr;
    EXPECT_EQ(vlResamplerCreateLinear(&resampler, pcmRate, 48000), 0);
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(64000));
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at < pcm.size(); at += size_t(block)) {
        // The input block starts as zeros for every round, so whatever the copy below does not
        // reach is the silence that pads the last block.
        std::vector<int16_t> in(size_t(block), 0), frame(960);
        std::copy(pcm.begin() + ptrdiff_t(at), pcm.begin() + ptrdiff_t(std::min(pcm.size(), at + size_t(block))),
                  in.begin());
        vlResamplerProcess(resampler, in.data(), frame.data(), 0);
        std::vector<uint8_t> packet(4000);
        // The length is given in samples per channel: 960 is 20 ms at 48 kHz. The result is the
        // packet's size in bytes, or a negative error code.
        const int bytes = opus_encode(encoder, frame.data(), 960, packet.data(), int(packet.size()));
        EXPECT_GT(bytes, 0);
        // Cuts the buffer to the bytes really written. The clamp keeps a negative error code from
        // becoming an enormous size once it is cast to unsigned.
        packet.resize(size_t(std::max(bytes, 0)));
        packets.push_back(packet);
    }
    opus_encoder_destroy(encoder);
    vlResamplerDestroy(&resampler);
    std::vector<uint8_t> file;
    // Writes the low byte first whatever the machine's own byte order, so put(4, 4) appends 4, 0,
    // 0, 0.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put(4, 4);
    // The count is known only after encoding, which is why the packets are collected first and the
    // file is assembled afterwards.
    put(uint32_t(packets.size()), 4);
    for (const auto& packet : packets) {
        put(uint32_t(packet.size()), 2);
        file.insert(file.end(), packet.begin(), packet.end());
    }
    return file;
}

// Compares three ways of supplying the same take, from memory, through a scratch buffer and in
// place, with one reference file. Any change to block size, padding, bitrate or header layout
// shows up as a difference.
TEST(vlAudioCodec, RecordingFileIsTheFormatByteForByte)
{
    TempDir dir;
    // Two seconds and a part block, so the padding of the last frame counts too.
    const std::vector<int16_t> take = makeTake(44100, 2.0 + 100.0 / 44100.0);
    const std::vector<uint8_t> expected = referenceRecording(take, 44100);
    EXPECT_EQ(encodeTake(dir, take, 44100), expected) << "from PCM in memory";

    // From a source handing out blocks in a scratch of its own making, as a
    // take held as floats is converted, and from one handing them in place.
    const fs::path viaScratch = dir / "scratch.rec", inPlace = dir / "in-place.rec";
    // Records the start of each request, so the number of calls can be checked against the number
    // of blocks.
    std::vector<uint32_t> asked;
    ASSERT_EQ(vlAudioCodecEncodeSourceToFile(4, 44100, viaScratch.c_str(), uint32_t(take.size()),
                                             [&](uint32_t start, uint32_t n, int16_t* scratch) {
                                                 asked.push_back(start);
                                                 // The source gets a start position and a length and
                                                 // returns a pointer to that many samples. This one
                                                 // fills the scratch it was given and returns it.
                                                 std::copy(take.begin() + start, take.begin() + start + n, scratch);
                                                 return static_cast<const int16_t*>(scratch);
                                             }),
              0);
    EXPECT_EQ(readFile(viaScratch), expected);
    // Adding 881 before dividing by 882 rounds up: 88300 samples give 101 calls, the last one for
    // the part block.
    EXPECT_EQ(asked.size(), (take.size() + 881) / 882) << "one call per block";
    // Ignores the scratch and points straight into the take, so the encoder must read from the
    // returned pointer and not from the buffer it offered.
    ASSERT_EQ(vlAudioCodecEncodeSourceToFile(4, 44100, inPlace.c_str(), uint32_t(take.size()),
                                             [&](uint32_t start, uint32_t, int16_t*) { return take.data() + start; }),
              0);
    EXPECT_EQ(readFile(inPlace), expected);
}

TEST(vlAudioCodec, SourceThatFailsLeavesNoFile)
{
    TempDir dir;
    const fs::path path = dir / "take.rec";
    // The temporary stream closes at the end of this statement, so the old contents are on disk
    // before encoding begins.
    std::ofstream(path) << "an older take";
    const std::string said = captureStdout([&] {
        EXPECT_EQ(vlAudioCodecEncodeSourceToFile(4, 44100, path.c_str(), 44100,
                                                 [](uint32_t start, uint32_t, int16_t*) -> const int16_t* {
                                                     // Static, because the returned pointer has to stay
                                                     // valid after the lambda ends. Its 882 samples cover
                                                     // one full block at 44100 Hz.
                                                     static const int16_t silence[882] = {};
                                                     // Blocks starting at 0, 882 and on up to 7938
                                                     // succeed, and the eleventh, at 8820, returns null.
                                                     // The failure thus comes with ten blocks handed out
                                                     // and forty still to go.
                                                     return start < 882 * 10 ? silence : nullptr;
                                                 }),
                  -1);
    });
    EXPECT_NE(said.find("Failed to encode audio"), std::string::npos) << said;
    // The older take is gone too: after a failure nobody can mistake it for the new recording.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(dir.fileCount(), 0u) << "no temporary file left behind";
}

// An encoding called off (before it starts, between blocks, or after the
// last one) leaves no file, stale or temporary, and prints nothing: calling
// it off is no failure, and whoever did says so. The source is not asked
// for a block once it is called off.
TEST(vlAudioCodec, EncodingCalledOffLeavesNoFileAndPrintsNothing)
{
    const uint32_t count = 882 * 40 + 100;  // 40 whole blocks and a part one
    const struct {
        const char* name;
        // Counted from zero. Block 40 is the part block at the end, so raising the flag there
        // leaves no further request at which it could be noticed.
        uint32_t callOffAtBlock;  // raised while this block is handed out
    } cases[] = {{"before the first block", 0}, {"between blocks", 10}, {"after the last block", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir / "take.rec";
        std::ofstream(path) << "an older take";
        // Case 0 starts with the flag already raised. The others raise it from inside the source.
        std::atomic<bool> cancelled{c.callOffAtBlock == 0};
        uint32_t asked = 0;
        uint32_t askedAfterCallOff = 0;
        int result = 0;
        const std::string said = captureStdout([&] {
            result = vlAudioCodecEncodeSourceToFile(
                4, 44100, path.c_str(), count,
                [&](uint32_t, uint32_t n, int16_t* scratch) -> const int16_t* {
                    // Tested before the flag is raised below, so the call that raises it is not
                    // counted, only later ones.
                    if (cancelled.load())
                        ++askedAfterCallOff;
                    // The counter is one ahead of the block index: callOffAtBlock 10 fires on the
                    // eleventh call. The second condition leaves out case 0, whose flag is up from
                    // the beginning.
                    if (++asked == c.callOffAtBlock + 1 && c.callOffAtBlock > 0)
                        cancelled = true;
                    // The block is still filled and returned after the flag goes up, so the -1
                    // result comes from the flag and not from a failing source.
                    std::fill(scratch, scratch + n, int16_t(1000));
                    return scratch;
                },
                &cancelled);
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said, "") << "a call off is no failure";
        EXPECT_EQ(askedAfterCallOff, 0u);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(dir.fileCount(), 0u) << "no temporary file left behind";
    }
    // Never raised: the take is written.
    TempDir dir;
    const fs::path path = dir / "take.rec";
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(vlAudioCodecEncodeSourceToFile(
                  4, 44100, path.c_str(), count,
                  [](uint32_t, uint32_t n, int16_t* scratch) -> const int16_t* {
                      std::fill(scratch, scratch + n, int16_t(1000));
                      return scratch;
                  },
                  &cancelled),
              0);
    EXPECT_TRUE(fs::exists(path));
}

TEST(vlAudioCodec, BadRateFailsAndLeavesNoFile)
{
    TempDir dir;
    const fs::path path = dir / "take.rec";
    writeFile(path, {1, 2, 3});  // a stale file of an earlier take
    std::vector<int16_t> pcm(2000, 100);
    struct Case {
        int rateIndex, pcmRate;
        const char* message;
    };
    // 44150 leaves a remainder of 50 when divided by 100. Zero leaves none and would pass that
    // test, so it needs the separate check for a positive rate.
    const Case cases[] = {
        {4, 44150, "PCM sample rate must be an integer multiple of 100"},
        {4, 0, "is not positive"},
        {4, -44100, "is not positive"},
        {5, 44100, "Rate index 5 out of range"},
        {-1, 44100, "Rate index -1 out of range"},
        // 20 ms blocks of 20 million samples are more than the converter takes.
        {4, 1000000000, "Failed to create resampler"},
    };
    for (const Case& c : cases) {
        int result = 0;
        const std::string out = captureStdout(
            [&] { result = vlAudioCodecEncodeToFile(c.rateIndex, c.pcmRate, path.c_str(), pcm.data(), uint32_t(pcm.size())); });
        EXPECT_EQ(result, -1) << c.pcmRate;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the function's name.
        EXPECT_EQ(out.rfind("[vlAudioCodecEncodeToFile:", 0), 0u) << out;
        EXPECT_FALSE(fs::exists(path)) << "no file for " << c.pcmRate;
        EXPECT_EQ(dir.fileCount(), 0u);
        // The failed call removed the stale file, so it is put back for the next case to have
        // something to remove.
        writeFile(path, {1, 2, 3});
    }
}

TEST(vlAudioCodec, UnwritableDestinationFails)
{
    TempDir dir;
    std::vector<int16_t> pcm(2000, 100);
    // The folder is never created, so opening a file inside it must fail.
    const fs::path path = dir / "missing-folder" / "take.rec";
    std::string out = captureStdout(
        [&] { EXPECT_EQ(vlAudioCodecEncodeToFile(4, 44100, path.c_str(), pcm.data(), uint32_t(pcm.size())), -1); });
    EXPECT_NE(out.find("Failed to create file descriptor"), std::string::npos) << out;
    // The capture here only keeps the messages out of the test log; the return value is what
    // counts. The next call passes a null take with a non-zero length.
    out = captureStdout([&] { EXPECT_EQ(vlAudioCodecEncodeToFile(4, 44100, nullptr, pcm.data(), 10), -1); });
    out = captureStdout([&] { EXPECT_EQ(vlAudioCodecEncodeToFile(4, 44100, (dir / "x").c_str(), nullptr, 10), -1); });
    EXPECT_EQ(dir.fileCount(), 0u);
}

// Follows the frame count through partial input, finalising and fetching, then decodes each frame
// to prove the order. The same codec object both encodes and decodes.
TEST(vlAudioCodec, FrameQueueHandsOutOldestFirst)
{
    vlAudioCodec* codec = nullptr;
    ASSERT_EQ(vlAudioCodecCreate(&codec, 4, 4), 0);
    // Starts as a non-null pointer that is not a frame, so finding null afterwards proves that the
    // call wrote it.
    vlAudioCodecFrame* frame = reinterpret_cast<vlAudioCodecFrame*>(&codec);
    ASSERT_EQ(vlAudioCodecEncodeFrameGet(codec, &frame), 0) << "an empty queue is not an error";
    EXPECT_EQ(frame, nullptr);

    // Three frames of different loudness, fed in uneven pieces.
    std::vector<int16_t> pcm(960 * 3);
    // Integer division gives each block of 960 samples its own amplitude: 3000, then 6000, then
    // 9000.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t((i / 960 + 1) * 3000 * std::sin(double(i) * 0.05));
    ASSERT_EQ(vlAudioCodecEncode(codec, pcm.data(), 700), 0);
    uint32_t n = 0;
    ASSERT_EQ(vlAudioCodecEncodeNumberOfCodecFramesGet(codec, &n), 0);
    EXPECT_EQ(n, 0u) << "samples short of a frame wait in the ring";
    // 2880 - 700 - 100 = 2080 more samples, 2780 in all. That makes two frames of 960 and leaves
    // 860 waiting; the last 100 samples are never fed.
    ASSERT_EQ(vlAudioCodecEncode(codec, pcm.data() + 700, uint32_t(pcm.size() - 700 - 100)), 0);
    ASSERT_EQ(vlAudioCodecEncodeNumberOfCodecFramesGet(codec, &n), 0);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(vlAudioCodecEncodeFinalize(codec), 0);
    ASSERT_EQ(vlAudioCodecEncodeNumberOfCodecFramesGet(codec, &n), 0);
    EXPECT_EQ(n, 3u) << "the rest is padded into one more frame";
    ASSERT_EQ(vlAudioCodecEncodeFinalize(codec), 0);
    ASSERT_EQ(vlAudioCodecEncodeNumberOfCodecFramesGet(codec, &n), 0);
    EXPECT_EQ(n, 3u) << "finalising an empty ring adds nothing";

    // Decode in the order handed out: loudness must rise frame by frame.
    double previous = 0;
    for (int i = 0; i < 3; ++i) {
        // The frame leaves the queue and belongs to the caller, who releases it with
        // vlAudioCodecFrameDestroy once its payload has been decoded.
        ASSERT_EQ(vlAudioCodecEncodeFrameGet(codec, &frame), 0);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->type, 4);
        EXPECT_EQ(frame->samples, 960);
        ASSERT_EQ(vlAudioCodecDecode(codec, frame->payload, frame->size), 0);
        vlAudioCodecFrameDestroy(&frame);
        vlAudioCodecFrame* pcmFrame = nullptr;
        ASSERT_EQ(vlAudioCodecDecodeFrameGet(codec, &pcmFrame), 0);
        ASSERT_NE(pcmFrame, nullptr);
        EXPECT_EQ(pcmFrame->samples, 960);
        // The size is in bytes: 960 samples of two bytes each.
        EXPECT_EQ(pcmFrame->size, 1920);
        EXPECT_EQ(pcmFrame->type, 9);
        double energy = 0;
        const auto* s = reinterpret_cast<const int16_t*>(pcmFrame->payload);
        // Only the second half is measured, because the codec's delay carries the end of the
        // previous, quieter frame into the start of this one.
        for (int k = 480; k < 960; ++k)
            energy += double(s[k]) * s[k];
        // Energy grows with the square of the amplitude, by about 4 from 3000 to 6000 and 2.25
        // from 6000 to 9000, so a factor of 1.5 leaves a margin for coding loss. The first frame
        // only has to be above zero.
        EXPECT_GT(energy, previous * 1.5) << "frame " << i;
        previous = energy;
        vlAudioCodecFrameDestroy(&pcmFrame);
    }
    // Leave frames in the queues: destroying the codec frees them too.
    ASSERT_EQ(vlAudioCodecEncode(codec, pcm.data(), 960 * 2), 0);
    ASSERT_EQ(vlAudioCodecDestroy(&codec), 0);
    EXPECT_EQ(codec, nullptr);
}

TEST(vlAudioCodec, CodecCallsRefuseMissingArguments)
{
    vlAudioCodec* codec = nullptr;
    ASSERT_EQ(vlAudioCodecCreate(&codec, 4, 4), 0);
    const uint8_t packet[1] = {0};
    // A size of zero is not an error: the call returns 0 with a warning and queues nothing. A
    // negative size, tried further down, is refused.
    std::string out = captureStdout([&] { EXPECT_EQ(vlAudioCodecDecode(codec, packet, 0), 0); });
    EXPECT_NE(out.find("WARNING. Nothing to decode (size of input is 0)"), std::string::npos) << out;
    // Starts at 1 so that reading 0 shows the call stored it.
    uint32_t n = 1;
    vlAudioCodecDecodeNumberOfCodecFramesGet(codec, &n);
    EXPECT_EQ(n, 0u);

    vlAudioCodecFrame* frame = nullptr;
    vlAudioCodec* none = nullptr;
    // All the refusals share one capture, so the loop below shows that each message was printed at
    // least once, not which call printed it.
    out = captureStdout([&] {
        EXPECT_EQ(vlAudioCodecCreate(nullptr, 4, 4), -1);
        // Index 7 is out of range. The pointer stays null, and the last call in this block relies
        // on that to try destroying a codec that does not exist.
        EXPECT_EQ(vlAudioCodecCreate(&none, 7, 4), -1);
        EXPECT_EQ(vlAudioCodecEncode(nullptr, nullptr, 0), -1);
        EXPECT_EQ(vlAudioCodecEncode(codec, nullptr, 5), -1);
        EXPECT_EQ(vlAudioCodecEncodeFinalize(nullptr), -1);
        EXPECT_EQ(vlAudioCodecEncodeFrameGet(codec, nullptr), -1);
        EXPECT_EQ(vlAudioCodecDecodeFrameGet(nullptr, &frame), -1);
        EXPECT_EQ(vlAudioCodecEncodeNumberOfCodecFramesGet(codec, nullptr), -1);
        EXPECT_EQ(vlAudioCodecFrameDestroy(nullptr), -1);
        EXPECT_EQ(vlAudioCodecFrameDestroy(&frame), -1);
        EXPECT_EQ(vlAudioCodecDecode(codec, nullptr, 5), -1);
        EXPECT_EQ(vlAudioCodecDecode(codec, packet, -1), -1);
        EXPECT_EQ(vlAudioCodecDestroy(nullptr), -1);
        EXPECT_EQ(vlAudioCodecDestroy(&none), -1);
    });
    EXPECT_EQ(none, nullptr);
    for (const char* message : {"Double-pointer to audio codec is NULL", "Audio encoder input is NULL",
                                "Double-pointer to codec frame is NULL", "Audio codec frame is NULL",
                                "Decoder input is NULL", "Decoding failed", "Audio codec instance is NULL"})
        EXPECT_NE(out.find(message), std::string::npos) << message;

    // An encoder that was never started refuses to encode.
    vlAudioEncoderOpus* encoder = nullptr;
    ASSERT_EQ(vlAudioEncoderOpusCreate(&encoder, 48000, 4), 0);
    EXPECT_EQ(encoder->state, 1);
    std::vector<int16_t> pcm(960, 0);
    // The encoder has no queue of its own in this call and borrows the codec's, so the codec must
    // outlive its use here.
    out = captureStdout([&] { EXPECT_EQ(vlAudioEncoderOpusProcess(encoder, pcm.data(), 960, codec->encodedFrameQueue), -1); });
    EXPECT_NE(out.find("Encoder is not ready"), std::string::npos) << out;
    ASSERT_EQ(vlAudioEncoderOpusStart(encoder), 0);
    out = captureStdout([&] { EXPECT_EQ(vlAudioEncoderOpusProcess(encoder, pcm.data(), 333, codec->encodedFrameQueue), -1); });
    EXPECT_NE(out.find("Encoder failure."), std::string::npos) << "not a valid Opus frame length: " << out;
    ASSERT_EQ(vlAudioEncoderOpusDestroy(&encoder), 0);
    EXPECT_EQ(encoder, nullptr);
    ASSERT_EQ(vlAudioCodecDestroy(&codec), 0);
}

TEST(vlAudioCodec, DecodeToFileWritesWave)
{
    TempDir dir;
    const auto file = encodeTake(dir, makeTake(44100, 0.5), 44100);
    const fs::path wav = dir / "take.wav";
    ASSERT_EQ(vlAudioCodecDecodeToFile(wav.c_str(), file.data(), file.size()), 0);
    const auto w = readFile(wav);
    // Half a second at 44100 Hz is 22050 samples, or 25 blocks. They decode to 25 * 960 * 2 =
    // 48000 bytes of data behind a 44-byte header.
    const uint32_t frames = le32(file, 4);
    const uint32_t dataBytes = frames * 960 * 2;
    ASSERT_EQ(w.size(), 44 + size_t(dataBytes));
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes in all: 44 - 8 = 36 plus the
    // data.
    EXPECT_EQ(le32(w, 4), dataBytes + 36);
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(w, 16), 16u);
    EXPECT_EQ(le16(w, 20), 1u) << "PCM";
    EXPECT_EQ(le16(w, 22), 1u) << "mono";
    EXPECT_EQ(le32(w, 24), 48000u);
    // Bytes per second: 48000 samples of two bytes in one channel. The next field is the two bytes
    // of one sample frame.
    EXPECT_EQ(le32(w, 28), 96000u);
    EXPECT_EQ(le16(w, 32), 2u);
    EXPECT_EQ(le16(w, 34), 16u);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(le32(w, 40), dataBytes);
    const auto pcm = decode(file);
    // Compares the file with the buffer decoder's output at every 97th sample, which reaches all
    // parts of the take without checking each value.
    for (size_t i = 0; i < pcm.size(); i += 97)
        ASSERT_EQ(int16_t(le16(w, 44 + 2 * i)), pcm[i]) << "sample " << i;
}

namespace {

// A short good recording for the damage tests. It is encoded once, on the first call, and returned
// by copy so that each test can alter its own.
std::vector<uint8_t> validRecording()
{
    static std::vector<uint8_t> bytes = [] {
        // The process id keeps test processes running side by side from writing and removing each
        // other's file.
        const fs::path path = fs::temp_directory_path() / ("vl-codec-valid-" + std::to_string(::getpid()) + ".rec");
        const auto take = makeTake(44100, 0.2);
        EXPECT_EQ(vlAudioCodecEncodeToFile(4, 44100, path.c_str(), take.data(), uint32_t(take.size())), 0);
        auto b = readFile(path);
        fs::remove(path);
        return b;
    }();
    return bytes;
}

// Overwrites four bytes with the value, low byte first, as the header stores it. The offset must
// leave four bytes in the buffer.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(vlAudioCodec, MalformedRecordingsFailCleanly)
{
    TempDir dir;
    const auto valid = validRecording();
    // Makes sure there is a frame to damage: the cases below write to bytes 8 and 9 and cut three
    // bytes off the end.
    ASSERT_GT(valid.size(), 20u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Applies one change to a fresh copy of the good recording, so no case inherits the damage of
    // another.
    auto with = [&](auto change) {
        auto b = valid;
        change(b);
        return b;
    };
    // The header's count is tested from both sides. One too many makes the reader run out of bytes
    // at the next length field, and one too few leaves the last record over as trailing bytes.
    const Case cases[] = {
        {"empty", {}, "shorter than its 8-byte header"},
        {"half a header", {4, 0, 0, 0, 1}, "shorter than its 8-byte header"},
        {"rate index 5", with([](auto& b) { put32(b, 0, 5); }), "rate index 5"},
        {"negative rate index", with([](auto& b) { put32(b, 0, 0xFFFFFFFF); }), "rate index -1"},
        {"negative frame count", with([](auto& b) { put32(b, 4, 0x80000000); }), "frames, more than"},
        {"huge frame count", with([](auto& b) { put32(b, 4, 0x7FFFFFFF); }), "frames, more than"},
        {"one frame too many", with([](auto& b) { put32(b, 4, le32(b, 4) + 1); }), "ends inside the size of frame"},
        {"truncated last frame", with([](auto& b) { b.resize(b.size() - 3); }), "only"},
        {"first frame longer than the file", with([](auto& b) { b[8] = 0xFF; b[9] = 0xFF; }), "needs 65535 bytes"},
        {"trailing bytes", with([](auto& b) { b.push_back(0); }), "after its last frame"},
        {"one frame fewer", with([](auto& b) { put32(b, 4, le32(b, 4) - 1); }), "after its last frame"},
        // A packet whose table-of-contents byte announces more frames than its one byte holds.
        {"invalid Opus packet", std::vector<uint8_t>{4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0xFF}, "Decoding failed"},
    };
    const fs::path wav = dir / "out.wav";
    for (const Case& c : cases) {
        writeFile(wav, {9, 9});  // stale output of an earlier run
        int result = 0;
        const std::string out = captureStdout([&] { result = vlAudioCodecDecodeToFile(wav.c_str(), c.bytes.data(), c.bytes.size()); });
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(dir.fileCount(), 0u) << c.what << ": no partial or stale file";
        // Both outputs start with wrong values, so null and zero afterwards show that a failed
        // decode resets them instead of leaving them alone.
        int16_t* pcm = reinterpret_cast<int16_t*>(&result);
        uint32_t count = 7;
        captureStdout([&] { EXPECT_EQ(vlAudioCodecDecodeToBuffer(c.bytes.data(), c.bytes.size(), &pcm, &count, nullptr), -1); });
        EXPECT_EQ(pcm, nullptr);
        EXPECT_EQ(count, 0u);
    }
    const std::string out = captureStdout([&] { EXPECT_EQ(vlAudioCodecDecodeToFile(wav.c_str(), nullptr, 100), -1); });
    EXPECT_NE(out.find("Recording is NULL"), std::string::npos) << out;
}

TEST(vlAudioCodec, RandomDamageNeverCrashes)
{
    // Truncations and byte flips of a valid recording either decode or fail
    // with a message; the sanitizers catch any over-read.
    const unsigned seed = vltest::testSeed();
    // The failure messages print the seed, because the same seed replays the same damage.
    std::mt19937 rng(seed);
    const auto valid = validRecording();
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        auto b = valid;
        if (i % 2 == 0) {
            // The new length runs from 0 to one less than the original, so at least one byte is
            // always lost.
            b.resize(std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng));
        } else {
            // Each XOR value is between 1 and 255, never 0, so every flip changes the byte it
            // hits.
            for (int k = 0; k < 3; ++k)
                b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] ^= uint8_t(1 + rng() % 255);
        }
        int16_t* pcm = nullptr;
        uint32_t count = 0;
        int result = 0;
        captureStdout([&] { result = vlAudioCodecDecodeToBuffer(b.data(), b.size(), &pcm, &count, nullptr); });
        if (result != 0) {
            ++failures;
        } else {
            // An Opus packet holds at most 120 ms, which is 5760 samples at 48 kHz, and each
            // record takes at least the two bytes of its length. Half the file size therefore
            // bounds the number of frames.
            EXPECT_LE(count, 5760u * (b.size() / 2)) << "seed " << seed;
        }
        std::free(pcm);
    }
    // Even rounds truncate, which makes 100 of the 200. Flipped bytes may still decode, so they
    // can only add to this number.
    EXPECT_GE(failures, 100) << "every truncation fails; seed " << seed;
}
