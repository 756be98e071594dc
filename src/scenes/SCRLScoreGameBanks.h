#pragma once
// The score game's sample banks (piano, metronome, percussion), decoded on a
// thread of their own so that the window's thread goes on drawing while a
// first launch waits for them: the piano bank alone is some 19 million
// frames of Ogg Vorbis, seconds of work.
//
// The decoding begins once per process (beginLoadingScoreGameBanks, or the
// instrument set's build when nothing began it) and ends with every bank
// decoded or failed, a failed bank with the loader's line naming its file;
// its end is said in one line ("Sample banks: decoded, N of 3 loaded, in
// M ms"), printed before a launch that waits for the banks can go on.
// The instrument set's build then takes the buffers (takeScoreGameBanks)
// and hands them, moved, to its samplers: one copy of each bank, owned by
// its sampler.
//
// Threads: every function here on the main thread (the file paths are
// resolved there). The decoding thread only reads and decodes the files
// into buffers: no engine or synthesizer call. It hands them over under a
// mutex when it ends; the application's end calls it off and joins it
// (endLoadingScoreGameBanks), and so does the end of the process, should it
// come first. The audio thread has no part in it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// A bank of the set: its file in the resource folder and its slices.
struct ScoreGameBankFile {
    const char* name;
    int sliceLength;  // frames
    int firstNote;
    int sliceCount;
};

// The banks in the order the instrument set adds them (see SCRLSynthGlue.h).
constexpr int kPianoBank = 0;
constexpr int kMetronomeBank = 1;
constexpr int kPercussionBank = 2;
constexpr int kScoreGameBankCount = 3;
constexpr ScoreGameBankFile kScoreGameBankFiles[kScoreGameBankCount] = {
    {"Sample-ogg/acoustic_piano_MIDI-1-108.ogg", 176400, 1, 108},
    {"Sample-ogg/metro.ogg", 44100, 45, 3},
    {"Sample-ogg/perc.ogg", 44100, 45, 20},
};

// A decoded bank: int16 interleaved stereo, length values; null samples
// when its file did not load.
struct DecodedSampleBank {
    std::unique_ptr<int16_t[]> samples;
    int length = 0;
};
using DecodedScoreGameBanks = std::array<DecodedSampleBank, kScoreGameBankCount>;

// Begins decoding the score game's sample banks (piano, metronome,
// percussion) on a thread of their own, once per process; later calls do
// nothing. Main thread.
void beginLoadingScoreGameBanks();
// True once that decoding has ended: every bank decoded, or failed with its
// clear line printed. Main thread; cheap (a launch polls it). False while
// never begun.
bool scoreGameBanksReady();

// The decoded banks, in the order of kScoreGameBankFiles, moved out to the
// caller: waits for the decoding to end, and begins it first when it never
// was. The first call gets the buffers; later ones get null banks (the
// buffers have an owner already). Main thread.
DecodedScoreGameBanks takeScoreGameBanks();

// The buffer bank number `bank` was decoded into, while it waits to be
// taken; null before the decoding ended, when the bank did not load, and
// once it was taken. For tests and tools that look at the hand-over. Main
// thread.
const int16_t* decodedScoreGameBank(int bank);

// The application is ending: a decoding still in progress is called off
// (it stops at the loader's next block, one line says so, its buffers are
// freed) and its thread joined; the banks of a decoding that had ended are
// kept. After a call-off, the next begin starts afresh. Main thread.
void endLoadingScoreGameBanks();

namespace scrl {

// A wait the decoding thread makes before it decodes, given the flag that
// calls it off (it returns soon once that is raised). The application sets
// none; the programs the tests build set one that stands in for a slow
// decoding. Set before the decoding begins; called on the decoding thread.
// Returns the hold it replaces.
using BankLoadHold = void (*)(const std::atomic<bool>& cancelled);
BankLoadHold setBankLoadHold(BankLoadHold hold);

} // namespace scrl
