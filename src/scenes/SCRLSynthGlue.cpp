/*
 * Sets up the score game's sounds on the shared player and turns score tracks and a generated beat
 * into player events. The instrument set is built once, guarded by a recorded id, with rendering
 * held off meanwhile. Score notes go in through addTrackEvents; addMetronomeEvents has to come
 * after it, because it asks the player where the last note ends. scoreGameMeter supplies the first
 * click step, and metronomeStepForMeter replaces it once the meter changes.
 */
#include "SCRLSynthGlue.h"

#include "VLInstOsc.h"
#include "VLInstSampler.h"
#include "VLMessage.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "platform/CCFileUtils.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/types.h>

namespace {

// Written only through setInstrumentSetId. It records that a set was built and does not ask the
// player what it holds.
int gInstrumentSetId = -1;

VLSynthPlayer* player()
{
    return VLSynthPlayer::getInstance();
}

// The velocity spread of score notes: 85 to 104, uniform. Nothing depends on
// the sequence, so a fixed seed is as good as any.
int scoreNoteVelocity()
{
    // Static, so the sequence runs on from note to note; a fresh generator per call would give
    // every note the same velocity.
    static std::minstd_rand generator(20111);
    return 85 + static_cast<int>(generator() % 20);
}

} // namespace

bool isInstrumentSetLoaded(int setId)
{
    return setId == gInstrumentSetId;
}

void setInstrumentSetId(int setId)
{
    gInstrumentSetId = setId;
}

bool loadSampleInstrument(const char* name, int sliceLength, int firstNote, int sliceCount)
{
    const std::string path = engine2d::CCFileUtils::sharedFileUtils()->fullPathForFilenameCString(name);
    DecodedSampleBank bank;
    bank.samples = loadSampleFileWithLength(path.c_str(), &bank.length);
    return addSampleInstrument(std::move(bank), ScoreGameBankFile{name, sliceLength, firstNote, sliceCount});
}

bool addSampleInstrument(DecodedSampleBank bank, const ScoreGameBankFile& file)
{
    // A null buffer is the sign of a failed load, so it is tested before the bank is moved from.
    if (!bank.samples)
        return false;
    player()->addInstrument(new VLInstSampler(std::move(bank.samples), bank.length, file.sliceLength,
                                              file.firstNote, file.sliceCount, true));
    return true;
}

void addOscillatorInstrument(int count, const int* levels, float detune, int release)
{
    auto* osc = new VLInstOsc();
    osc->addHarmonics(count, levels);
    osc->setDetune(detune);
    player()->addInstrument(osc);
    osc->setRelease(release);
}

bool buildScoreGameInstrumentSet()
{
    // Returning here keeps a second call from taking the banks again and from adding the
    // instruments twice, which would append them after index 5.
    if (isInstrumentSetLoaded(kScoreGameInstrumentSet))
        return false;
    static const int kLevels[7] = {60, 52, 35, 23, 20, 43, 20};
    // The banks were decoded off this thread (or are waited for here).
    DecodedScoreGameBanks banks = takeScoreGameBanks();
    // The order of these calls fixes the indices: the three oscillators after the piano are what
    // put the metronome at 4 and the percussion at 5, as the constants in the header expect.
    addSampleInstrument(std::move(banks[kPianoBank]), kScoreGameBankFiles[kPianoBank]);
    addOscillatorInstrument(7, kLevels, 2.0f, 40000);
    addOscillatorInstrument(7, kLevels, 2.0f, 40000);
    addOscillatorInstrument(7, kLevels, 2.0f, 40000);
    addSampleInstrument(std::move(banks[kMetronomeBank]), kScoreGameBankFiles[kMetronomeBank]);
    addSampleInstrument(std::move(banks[kPercussionBank]), kScoreGameBankFiles[kPercussionBank]);
    std::printf("VLSynth inited");
    synthPrintSummary();
    // Recorded whatever the adds returned, so a bank that did not load is not tried again by a
    // later call.
    setInstrumentSetId(kScoreGameInstrumentSet);
    return true;
}

void setUpScoreGameInstruments()
{
    // Checked before the render switch is touched, so a repeated call neither interrupts the sound
    // nor turns rendering on.
    if (isInstrumentSetLoaded(kScoreGameInstrumentSet))
        return;
    // Adding instruments is a set-up call: no block may render meanwhile.
    synthSetRenderEnabled(false);
    buildScoreGameInstrumentSet();
    synthSetRenderEnabled(true);
}

void synthSetRenderEnabled(bool on)
{
    player()->setRenderEnabled(on);
}

void synthClearEvents()
{
    player()->clearEvents();
}

void synthPrintSummary()
{
    VLSynthPlayer* p = player();
    p->synth()->printInstruments();
    std::printf("SEQ LEN = %zd\n", static_cast<ssize_t>(p->eventCount()));
}

void synthSetTimeOffset(float seconds)
{
    player()->setTimeOffset(seconds);
}

void synthSetTempo(float beatsPerSecond)
{
    player()->setTempo(beatsPerSecond);
}

void synthSeek(float beat)
{
    player()->seek(beat);
}

// Each event's instrument is settled first, from the table or the event itself; velocity and pitch
// then follow from that choice.
void addTrackEvents(const ScoreTrackSet& set, const int* table, int tableSize, int track)
{
    // Collected and inserted in one pass, in the same order as one insertion
    // per event.
    std::vector<VLMessage> batch;
    for (const ScoreTrack& scoreTrack : set.tracks) {
        for (const ScoreEvent& event : scoreTrack.events) {
            VLMessage m;
            m.type = kVLMessagePlayNote;
            m.beat = event.start;
            m.lengthBeats = event.duration;
            m.lengthSeconds = event.duration;
            int instrument = event.instrument;
            if (table && scoreTrack.instrumentSlot >= 0 && scoreTrack.instrumentSlot < tableSize)
                instrument = table[scoreTrack.instrumentSlot];
            // The table can mute a track too: with {0, -1}, an event in slot 1 lands here. The
            // silent note is still inserted, so its beat, meter and tempo reach the player.
            if (instrument == -1) {
                m.instrument = 0;
                m.velocity = 0;
            } else {
                m.instrument = instrument;
                m.velocity = scoreNoteVelocity();
            }
            m.pitch = instrument == kPercussionInstrument ? kDownbeatClick : event.pitch;
            m.meterNumerator = event.beats;
            m.meterDenominator = event.beatType;
            m.meterMark = event.startExact;
            // Division by 60 turns 120 into 2.0, matching the beats per second that synthSetTempo
            // takes.
            m.tempo = event.tempo / 60.0f;
            m.track = track;
            batch.push_back(m);
            std::printf("add event: %d track.%d, inst.%d\n", m.pitch, track, m.instrument);
        }
    }
    player()->insertEvents(batch);
}

int metronomeStepForMeter(const ScoreMeter& meter)
{
    const int n = meter.beats;
    const int d = meter.beatType;
    const bool threes = n == 3 || n == 6 || n == 9 || n == 12;
    if (d == 8 && (n == 6 || n == 9 || n == 12))
        return 3;
    // Only values shorter than an eighth count here: 3/16 gives 3, while 3/8 and 6/4 fall through
    // to 1.
    if (d > 8 && threes)
        return 3;
    if (d == 8 && n == 8)
        return 3;
    if (d == 8 && n == 10)
        return 2;
    return 1;
}

// Walks the whole beats with two marks: nextBar, where the next accent falls, and nextClick, where
// the next click is due. The end beat is read from the player, so the score's notes have to be
// inserted before this call.
void addMetronomeEvents(const ScoreTrackSet& set, int instrument, int track, bool swingClick, double step,
                        ScoreMeter initial)
{
    VLSynthPlayer* p = player();
    std::vector<VLMessage> batch;
    if (step < 0.5)
        step = 0.5;
    // Clicks only while the music sounds: none on or after the beat its
    // last note ends (the player's end beat lies a beat beyond that, and a
    // click there would sound after the take is over).
    const double end = p->lastNoteEndBeat(instrument);
    static const std::vector<ScoreEvent> kNoEvents;
    // Both branches name an existing const vector, so the reference binds without copying the
    // events.
    const std::vector<ScoreEvent>& events = set.tracks.empty() ? kNoEvents : set.tracks.front().events;

    size_t index = 0;
    ScoreMeter meter = initial.given() ? initial : ScoreMeter{};
    int nextClick = 0;
    int nextBar = 0;
    for (double s = 0.0; s < end; s += 1.0) {
        // Meter changes: only an event that carries a meter can change it.
        while (index < events.size() && s >= events[index].start) {
            const ScoreEvent& e = events[index];
            const ScoreMeter met{e.beats, e.beatType};
            // A repeated meter changes nothing, so the caller's step stays in force until a
            // different meter arrives. The index only moves forward, which relies on events
            // ordered by start; a change at 2.5 takes effect on beat 3.
            if (met.given() && (met.beats != meter.beats || met.beatType != meter.beatType)) {
                meter = met;
                nextClick = static_cast<int>(s);
                step = metronomeStepForMeter(meter);
            }
            ++index;
        }
        bool downbeat = false;
        // Runs after the meter update, so a change on a bar line already sets that bar's length:
        // going from 4/4 to 3/4 at beat 8 puts nextBar at 11. Resetting nextClick restarts the
        // pattern: 8/8 with step 3 clicks at 0, 3, 6 and then 8.
        if (s >= nextBar) {
            nextClick = static_cast<int>(s);
            nextBar += meter.beats;
            downbeat = true;
        }
        if (s >= nextClick) {
            // The cast drops fractions each time, so a step of 0.5 leaves nextClick at 0 and every
            // beat clicks.
            nextClick = static_cast<int>(nextClick + step);
            std::printf("beat = %d, step = %d, mm=%d\n", static_cast<int>(s), static_cast<int>(step), nextBar);
            VLMessage m;
            m.type = kVLMessagePlayNote;
            m.beat = s;
            m.lengthBeats = 0.2;
            m.lengthSeconds = 0.2;
            m.pitch = downbeat ? kDownbeatClick : kBeatClick;
            m.velocity = 90;
            m.instrument = instrument;
            m.tempo = 0.0f;
            m.track = track;
            batch.push_back(m);
            // A swing click adds a softer off-beat; a plain click is one note,
            // never the same note twice on one beat.
            if (swingClick) {
                // The batch already holds its own copy of the main click, so m can be altered and
                // pushed again. The off-beat uses the plain pitch even after an accent.
                m.beat = s + 2.0 / 3.0;
                m.pitch = kBeatClick;
                m.velocity = 80;
                batch.push_back(m);
            }
        }
    }
    p->insertEvents(batch);
}

ScoreGameMeter scoreGameMeter(ScoreMeter firstNote)
{
    // Falling back to 4/4 also keeps d above zero for the divisions below.
    const ScoreMeter meter = firstNote.given() ? firstNote : ScoreMeter{};
    const int n = meter.beats;
    const int d = meter.beatType;
    ScoreGameMeter out;
    // In quarter beats, 6/8 gives 6 * 4 / 8 = 3 and 2/2 gives 4; the default step is one beat
    // type, 2 for 2/2.
    out.measureBeats = n * 4.0 / d;
    out.clickStep = 4.0 / d;
    if (d == 8) {
        // Eighth meters outside these cases keep the default step, so 3/8 stays at 0.5, which
        // addMetronomeEvents turns into a click on each beat.
        if (n % 6 == 0 || n == 9)
            out.clickStep = 3;
        else if (n == 10)
            out.clickStep = 2;
    } else if (d > 8) {
        if (n % 3 == 0)
            out.clickStep = 3;
        else if (n == 10)
            out.clickStep = 2;
    }
    return out;
}
