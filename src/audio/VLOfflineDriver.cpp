/*
 * Feeds an engine block by block from a sound file, from silence or from its own delayed output,
 * and can write what it renders to a WAV file. runOfflineEngine first checks the options, then
 * opens the input and a temporary output file, and only then enters the loop. Each pass fills a
 * mono input buffer, calls the engine, passes the stereo result on and moves the frame count
 * forward. That count is the clock of the run: it picks the loop-back slots and decides when to
 * end.
 */
#include "VLOfflineDriver.h"

#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

struct SndCloser {
    void operator()(SNDFILE* f) const
    {
        if (f)
            sf_close(f);
    }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

// Leaves ok false and frames 0, even when blocks were already processed before the failure.
VLOfflineResult fail(std::string message)
{
    VLOfflineResult r;
    r.error = std::move(message);
    return r;
}

}  // namespace

VLOfflineResult runOfflineEngine(VLAudioEngine& engine, const VLOfflineOptions& options)
{
    const int block = options.blockFrames;
    if (block < 1 || block > 65536)
        return fail("runOfflineEngine: block size " + std::to_string(block) + " is not in 1..65536");

    const int loopDelay = options.loopbackDelayFrames;
    if (loopDelay < 0)
        return fail("runOfflineEngine: loop-back delay " + std::to_string(loopDelay) + " is negative");
    if (loopDelay > 0 && !options.inputPath.empty())
        return fail("runOfflineEngine: an input file and a loop-back cannot both feed the input");
    // With delay 256 and block 512, input frame 256 would need output frame 0 of the very block
    // about to be computed.
    if (loopDelay > 0 && loopDelay < block)
        return fail("runOfflineEngine: loop-back delay " + std::to_string(loopDelay) +
                    " is shorter than the block size " + std::to_string(block));

    SndFile in;
    SF_INFO inInfo{};
    if (!options.inputPath.empty()) {
        in.reset(sf_open(options.inputPath.c_str(), SFM_READ, &inInfo));
        if (!in)
            return fail("runOfflineEngine: cannot read " + options.inputPath + ": " + sf_strerror(nullptr));
        if (inInfo.samplerate != VLAudioEngine::kSampleRate)
            return fail("runOfflineEngine: " + options.inputPath + " has " + std::to_string(inInfo.samplerate) +
                        " Hz, not 44100 Hz");
        if (inInfo.channels < 1 || inInfo.channels > 64)
            return fail("runOfflineEngine: " + options.inputPath + " has " + std::to_string(inInfo.channels) +
                        " channels");
    }

    int64_t total = options.maxFrames;
    // A maxFrames of 0 or more wins, and extraFrames is then ignored. At -1, a 1000-frame input
    // with 200 extra frames runs 1200.
    if (total < 0)
        total = (in ? static_cast<int64_t>(inInfo.frames) : 0) + options.extraFrames;

    SndFile out;
    std::string partPath;
    if (!options.outputPath.empty()) {
        // Writing beside the final name leaves a file already at outputPath untouched until the
        // rename at the end.
        partPath = options.outputPath + ".part";
        SF_INFO outInfo{};
        outInfo.samplerate = VLAudioEngine::kSampleRate;
        outInfo.channels = 2;
        outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        out.reset(sf_open(partPath.c_str(), SFM_WRITE, &outInfo));
        if (!out)
            return fail("runOfflineEngine: cannot write " + options.outputPath + ": " + sf_strerror(nullptr));
        sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    const int channels = in ? inInfo.channels : 1;
    std::vector<float> raw(static_cast<size_t>(block) * channels);
    std::vector<float> input(block);
    std::vector<float> output(2 * static_cast<size_t>(block));
    bool inputEnded = !in;
    // The loop-back: frame f of the output's first channel sits at f mod
    // delay until it is read back as input frame f + delay.
    std::vector<float> loop(static_cast<size_t>(loopDelay), 0.0f);
    bool sawPlaying = false;
    VLOfflineResult result;
    while (result.frames < total) {
        if (options.betweenBlocks && !options.betweenBlocks(result.frames))
            break;
        const int n = static_cast<int>(std::min<int64_t>(block, total - result.frames));
        sf_count_t got = 0;
        if (!inputEnded) {
            got = sf_readf_float(in.get(), raw.data(), n);
            // A short read marks the end: the file is not read again and the input is zeros from
            // there on.
            if (got < n)
                inputEnded = true;
        }
        if (loopDelay > 0) {
            // Slots are read before the engine runs and overwritten after it. With delay 1000,
            // frame 1000 takes slot 0, which still holds output frame 0.
            for (int i = 0; i < n; ++i)
                input[i] = loop[static_cast<size_t>((result.frames + i) % loopDelay)];
        } else {
            for (int i = 0; i < n; ++i)
                input[i] = i < got ? raw[static_cast<size_t>(i) * channels] : 0.0f;
        }
        engine.process(input.data(), output.data(), n);
        if (loopDelay > 0) {
            for (int i = 0; i < n; ++i)
                loop[static_cast<size_t>((result.frames + i) % loopDelay)] = output[2 * static_cast<size_t>(i)];
        }
        if (out && sf_writef_float(out.get(), output.data(), n) != n) {
            // Close first, as some platforms refuse to remove an open file.
            out.reset();
            std::filesystem::remove(partPath);
            return fail("runOfflineEngine: write error on " + options.outputPath);
        }
        result.frames += n;
        if (options.stopWhenPlayerStops) {
            // A player found stopped before it was ever seen playing does not end the run; only
            // the change from playing to stopped does.
            const bool stopped = engine.player()->isStopped();
            if (!stopped)
                sawPlaying = true;
            else if (sawPlaying)
                break;
        }
    }
    if (out) {
        // Closing completes the WAV header, so it has to come before the rename.
        out.reset();
        std::error_code ec;
        std::filesystem::rename(partPath, options.outputPath, ec);
        if (ec) {
            std::filesystem::remove(partPath, ec);
            return fail("runOfflineEngine: cannot write " + options.outputPath);
        }
    }
    // An early end through betweenBlocks or the player counts as success too.
    result.ok = true;
    return result;
}
