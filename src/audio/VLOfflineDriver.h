#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VLAudioEngine;

// Runs an audio engine without a sound card: its per-block work is called
// with input read from a WAV file (first channel, 44100 Hz; no file means
// silence), or looped back from its own output, and the output is written to
// a 16-bit stereo WAV file.
//
// Threads: everything runs on the calling thread, which plays the audio
// thread between the betweenBlocks calls and the main thread inside them.
struct VLOfflineOptions {
    std::string inputPath;       // empty: silent input (or the loop-back)
    // Above 0: no input file; the input is the first output channel fed
    // back this many frames later (silence before the first output arrives),
    // as a cable from the output to the input would. It must be at least one
    // block, since a block's input is taken from earlier blocks only. With
    // maxFrames -1 the run lasts extraFrames.
    int loopbackDelayFrames = 0;
    std::string outputPath;      // empty: output discarded
    int blockFrames = 512;       // host block size, 1 .. 65536
    int64_t maxFrames = -1;      // frames to run; -1: the input's length
    int64_t extraFrames = 0;     // frames run after the input ends (silent input)
    bool stopWhenPlayerStops = false;  // end after the player stopped on its own
    // Called before every block with the first frame of the block; returning
    // false ends the run early.
    std::function<bool(int64_t frame)> betweenBlocks;
};

struct VLOfflineResult {
    bool ok = false;
    int64_t frames = 0;   // frames processed
    std::string error;    // one line when !ok
};

// Runs the engine; on failure no output file is left behind.
VLOfflineResult runOfflineEngine(VLAudioEngine& engine, const VLOfflineOptions& options);
