/*
 * Turns a score file into what a lesson plays and judges. readLessonScore reads either format into
 * two layouts, the chosen voice and the whole score, plus the whole score's tracks.
 * prepareLessonTracks cuts these to the played measures and splits them into reference and
 * accompaniment, which feedEvaluator gives to the audio engine as expected notes and
 * fillLessonSynthEvents gives to the synth along with a metronome.
 */
#include "SCRLLessonLoader.h"

#include "MxlToLayout.h"
#include "MxlToTracks.h"
#include "SCRLGameInfo.h"
#include "VLAudioEngine.h"
#include "VLMxlParser.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "zmlscore.h"

#include <cstdio>

namespace {

void readZml(const SCRLGameInfo& info, LessonScore& out)
{
    const LaunchOptionBits bits = decodeLaunchOptionBits(info.options);
    zmlscore reader;
    reader.setKeepRepeatMarks(bits.keepRepeatMarks);
    if (!reader.load(info.scorePath))
        std::printf("cannot load zml (%s)\n", info.scorePath.c_str());
    std::printf("zmlscore loaded here\n");
    ScoreTrackSet selection;
    // Only the layout of this pass is kept: selection is dropped, because the tracks must cover
    // the whole score for the later split, and the second pass supplies them.
    reader.buildLayoutAndTracks(*out.layout, selection, info.part, info.staff, info.voice,
                                info.kind == kPercussionKind);
    reader.buildLayoutAndTracks(*out.fullLayout, out.scoreTracks, -1, -1, -1, true);
    out.swing = out.fullLayout->swing;
    // Swing goes in before prepareLessonTracks splits these tracks, so reference and accompaniment
    // are both cut from the swung events.
    if (out.swing)
        applySwing(out.scoreTracks);
}

void readMusicXml(const SCRLGameInfo& info, LessonScore& out)
{
    // One reading serves both layouts and the tracks; the score is ours to
    // delete. A file that cannot be read leaves everything empty.
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score(parser.parse(info.scorePath.c_str()));
    if (!score) {
        std::printf("cannot load MusicXML (%s): %s\n", info.scorePath.c_str(), parser.errorText.c_str());
        return;
    }
    mxlBuildLayout(*score, *out.layout, info.part, info.staff, info.voice);
    mxlBuildLayout(*score, *out.fullLayout, -1, -1, -1);
    out.scoreTracks = mxlBuildTrackSet(*score);
    out.swing = score->swing;
}

} // namespace

std::string lessonTitle(const std::string& layoutTitle, const SCRLGameInfo& info)
{
    if (!layoutTitle.empty() || !info.zmlScore || info.getScorePath().empty())
        return layoutTitle;
    std::string title;
    zmlscore::readTitle(info.getScorePath(), title);
    return title;
}

LessonScore readLessonScore(const SCRLGameInfo& info)
{
    LessonScore out;
    out.layout = std::make_unique<ScoreLayout>();
    out.fullLayout = std::make_unique<ScoreLayout>();
    if (info.zmlScore)
        readZml(info, out);
    else
        readMusicXml(info, out);
    // Runs after either reader, so a MusicXML file that failed to parse also leaves with its tempo
    // passed through the default rule.
    out.scoreTracks.tempo = static_cast<float>(scoreTempoOrDefault(out.scoreTracks.tempo));
    std::printf("CONVERTED SCORE len = %.1f\n", out.layout->length());
    out.layout->printNotes();
    return out;
}

LessonTracks prepareLessonTracks(ScoreLayout& layout, const ScoreTrackSet& scoreTracks, const SCRLGameInfo& info,
                                 int kind)
{
    LessonTracks out;
    // The range must be computed before the clip, which changes the caller's layout in place. The
    // same beats then bound the track split, keeping shown and played notes together.
    out.range = playedRange(layout.length(), layout.beatsPerMeasure(), info.firstMeasure, info.lastMeasure);
    layout.clipToTimeRange(out.range.startBeat, out.range.endBeat);
    splitReferenceTracks(scoreTracks, info.part, info.staff, info.voice, out.reference, out.accompaniment,
                         out.range.startBeat, out.range.endBeat);
    if (kind != kPercussionKind)
        removeSilentEvents(out.reference);
    // feedEvaluator reads only the first reference track, so the merge has to happen before it.
    mergeTracks(out.reference, true);
    removeDuplicateEvents(out.accompaniment);
    return out;
}

EvaluationSetup feedEvaluator(VLAudioEngine& engine, LessonTracks& tracks, int kind, const LaunchOptionBits& bits,
                              TGX_EvaluationListener* listener)
{
    engine.clearExpectedNotes();
    const EvaluationSetup setup = evaluationSetup(kind, bits.alternativeNoteType, engine.latency());
    if (setup.percussion) {
        setPercussionMode(tracks.reference);
        setPercussionMode(tracks.accompaniment);
        std::printf("PERCUSSION MODE\n");
    }
    if (!tracks.reference.tracks.empty()) {
        for (const ScoreEvent& e : tracks.reference.tracks.front().events) {
            // Pitch 0 stays 0, any other goes up an octave (60 becomes 72). Tempo is passed in
            // beats per second: 120 per minute gives 2.
            engine.addExpectedNote(expectedNoteType(e, setup.noteType), e.id, e.pitch == 0 ? 0 : e.pitch + 12,
                                   e.start, e.duration, e.tempo / 60.0f);
        }
    }
    engine.buildEvaluationGrid();
    engine.setEvaluationListener(listener);
    engine.setEvaluationOffset(static_cast<float>(-setup.offset));
    engine.setPitchDetection(false);
    engine.seekTo(0.0);
    engine.player()->setTimeOffsetFloat(0.0f);
    return setup;
}

ScoreMeter firstNoteMeter(const ScoreLayout& layout)
{
    if (layout.notes.empty())
        return {0, 0};
    return {layout.notes.front()->beats, layout.notes.front()->beatType};
}

void fillLessonSynthEvents(const LessonTracks& tracks, const ScoreTrackSet& scoreTracks, bool percussion,
                           bool swingClicks, double clickStep, ScoreMeter firstMeter)
{
    // Rendering stays off while the event list is emptied and refilled, and returns only once the
    // tempo is set, so a half-built list is not played.
    synthSetRenderEnabled(false);
    const int table[2] = {percussion ? kPercussionInstrument : kPianoInstrument, 2};
    if (percussion)
        VLSynthPlayer::getInstance()->synth()->printInstruments();
    synthClearEvents();
    addTrackEvents(tracks.reference, table, 2, kReferenceTrack);
    addMetronomeEvents(scoreTracks, kMetronomeInstrument, kMetronomeTrack, swingClicks, clickStep, firstMeter);
    addTrackEvents(tracks.accompaniment, nullptr, 0, kAccompanimentTrack);
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Beats per second: a tempo of 90 gives 1.5. Current and base tempo start equal with factor
    // 1.0, so playback begins at the score's own speed.
    const double bps = scoreTempoOrDefault(scoreTracks.tempo) / 60.0;
    player->setTempo(bps);
    player->setBaseTempo(bps);
    player->setTempoFactor(1.0);
    synthSetRenderEnabled(true);
}
