#pragma once
// The layer between the score game and the synthesizer: the game's fixed
// instrument set, built once per process, and the conversion of score
// tracks and a generated metronome into the player's events.
//
// Instrument set of the score game, in the order added (the game relies on
// these indices):
//   0  piano sampler "Sample-ogg/acoustic_piano_MIDI-1-108.ogg"
//      (slices of 176400 frames, notes 1 to 108)
//   1  oscillator, 7 harmonics (60 52 35 23 20 43 20 dB), detune 2.0, release 40000
//   2  the same
//   3  the same
//   4  metronome sampler "Sample-ogg/metro.ogg" (slices of 44100 frames, notes 45 to 47)
//   5  percussion sampler "Sample-ogg/perc.ogg" (slices of 44100 frames, notes 45 to 64)
// A sample file that does not load adds no instrument, so the later ones
// move down one index. The samplers' banks are decoded off the main thread
// (SCRLScoreGameBanks.h); a launch begins that early and builds the set once
// it is ready.
//
// Track numbers of the game: 0 reference voice, 1 accompaniment, 2 metronome.
//
// Threads: main thread only, while a lesson loads. The caller switches the
// player's rendering off (synthSetRenderEnabled(false)) around the
// instrument set-up and the rebuilding of the event list.

#include "SCRLScoreGameBanks.h"
#include "ScoreTracks.h"

#include <cstdint>

class VLSynthPlayer;

// Id of the score game's instrument set.
constexpr int kScoreGameInstrumentSet = -50001;

// Track numbers of the game's events: the reference voice (the part being
// judged), the accompaniment, the metronome.
constexpr int kReferenceTrack = 0;
constexpr int kAccompanimentTrack = 1;
constexpr int kMetronomeTrack = 2;

// Instrument indices of the set.
constexpr int kPianoInstrument = 0;
constexpr int kMetronomeInstrument = 4;
constexpr int kPercussionInstrument = 5;
// Pitches of the metronome bank: the accented and the plain click.
constexpr int kDownbeatClick = 46;
constexpr int kBeatClick = 47;

// The process's instrument set id (-1 until a set was built).
bool isInstrumentSetLoaded(int setId);
void setInstrumentSetId(int setId);

// Resolves the name in the engine's resource folder, loads the file and adds
// a stereo sampler over it to the player. False (nothing added) when the
// file did not load.
bool loadSampleInstrument(const char* name, int sliceLength, int firstNote, int sliceCount);
// Adds a stereo sampler over a decoded bank to the player, the sampler
// owning the buffer (moved, not copied). False (nothing added) when the
// bank did not load.
bool addSampleInstrument(DecodedSampleBank bank, const ScoreGameBankFile& file);
// Adds an oscillator of count harmonics with the levels (dB), the detune
// and the release (samples) to the player.
void addOscillatorInstrument(int count, const int* levels, float detune, int release);
// Adds the six instruments above, unless the set was built before in this
// process. True when it built them now. The samplers get the banks decoded
// off the main thread (takeScoreGameBanks): it waits for that decoding to
// end, begun now if it never was, and reads no file itself.
bool buildScoreGameInstrumentSet();
// A launch's set-up of the instrument set: built, unless it was before, with
// the player's rendering off meanwhile (no block renders, sequences or cuts
// the sound while the instruments are added), and on again after. Once
// scoreGameBanksReady, it only hands the decoded banks over.
void setUpScoreGameInstruments();

// Forwarders to the process's player.
void synthSetRenderEnabled(bool on);
void synthClearEvents();
void synthPrintSummary();
void synthSetTimeOffset(float seconds);
void synthSetTempo(float beatsPerSecond);
void synthSeek(float beat);

// One note event per event of every track, into the process's player on
// the track number. With a table, an event sounds on table[its track's
// instrument slot] (slots outside the table keep the event's instrument);
// without, on the event's own instrument. Instrument -1 is silent: the event
// goes in on instrument 0 with velocity 0; others get a velocity of 85 to
// 104. The percussion sampler always plays pitch 46.
void addTrackEvents(const ScoreTrackSet& set, const int* table, int tableSize, int track);

// A meter: numerator (beats) and denominator (beat type); 0 in either means
// "no meter given".
struct ScoreMeter {
    int beats = 4;
    int beatType = 4;
    bool given() const { return beats > 0 && beatType > 0; }
};

// Click spacing in beats for a meter met in the score: 6, 9 or 12 eighths,
// and 3, 6, 9 or 12 of a shorter value, click every 3 beats; 8/8 every 3;
// 10/8 every 2; anything else every beat.
int metronomeStepForMeter(const ScoreMeter& meter);

// Metronome clicks on every whole beat from 0 up to (not at) the end of the
// player's last note on another instrument, spaced by step (at least 1 in effect), restarting on every bar; the first
// click of a bar is accented (pitch 46, else 47), velocity 90, 0.2 beats
// long. With swingClick each click gets a second, softer one 2/3 beat later.
// The meter starts as `initial` (4/4 when not given) and changes where an
// event of the set's first track carries another meter; an event without a
// meter keeps the one in force.
void addMetronomeEvents(const ScoreTrackSet& set, int instrument, int track, bool swingClick, double step,
                        ScoreMeter initial = {});

// Meter arithmetic of a loaded score, from the meter of its first note
// (4/4 when there is none or it is not a whole meter).
struct ScoreGameMeter {
    double measureBeats = 4.0;  // quarter beats per measure
    double clickStep = 1.0;     // metronome step handed to addMetronomeEvents
};
ScoreGameMeter scoreGameMeter(ScoreMeter firstNote);
