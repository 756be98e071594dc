// Building the page layout and the playback track of a loaded zml score.
//
// The layout stage walks the score in score order and creates pages, systems
// and one note per note or rest with its position. The playing stage walks
// the playing order, sums the item deltas into play time and, for every
// played item with a note, appends a copy of that note to the layout and an
// event to the track; a repeated passage so appears once per time it is
// played, at its own start and with its own id.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ScoreLayout.h"
#include "ScoreTracks.h"
#include "zmlscore.h"

namespace {

struct VoiceNumbers {
    int32_t part = 0;
    int32_t staff = 0;
    int32_t voice = 0;
};

VoiceNumbers decodeVoiceCode(int32_t code) {
    return {code / 144, (code / 12) % 12, code % 12};
}

}  // namespace

bool zmlscore::matchesSelection(int32_t part, int32_t staff, int32_t voice, int32_t selPart,
                                int32_t selStaff, int32_t selVoice) {
    return (selPart == -1 || selPart == part) && (selStaff == -1 || selStaff == staff) &&
           (selVoice == -1 || selVoice == voice);
}

void zmlscore::buildLayoutAndTracks(ScoreLayout& layout, ScoreTrackSet& tracks, int32_t part,
                                    int32_t staff, int32_t voice, bool includeRests) {
    tracks.tracks.resize(1);
    ScoreTrack& track = tracks.tracks[0];
    track.events.clear();
    layout.notes.clear();

    tracks.tempo = static_cast<float>(tempo);
    double currentTempo = tempo;
    int32_t beats = 4;
    int32_t beatType = 4;
    layout.swing = swing == 1;
    if (!voices.empty()) {
        // The key of the selected part (and staff): the first voice-table
        // entry of theirs that a voice element filled, since the parts of a
        // score may stand in different keys. A part with no entry of its own
        // takes the first filled entry, and a table with none entry 0. Only
        // filled entries count: files number their voices from 0 or from 1,
        // and with voices numbered from 1 entry 0 is left empty (no key: C).
        auto filled = [](const zmlvoice& v) { return v.voicecode >= 0; };
        auto selected = std::find_if(voices.begin(), voices.end(), [&](const zmlvoice& v) {
            if (!filled(v)) return false;
            const VoiceNumbers numbers = decodeVoiceCode(v.voicecode);
            return matchesSelection(numbers.part, numbers.staff, 0, part, staff, -1);
        });
        if (selected == voices.end()) selected = std::find_if(voices.begin(), voices.end(), filled);
        const zmlvoice& keyed = selected != voices.end() ? *selected : voices[0];
        // Tonic of the major key with that many fifths; kept in 0..11 for any value.
        const int64_t k = (static_cast<int64_t>(keyed.fifths) * 7 + 84) % 12;
        layout.keyTonic = static_cast<int32_t>(k < 0 ? k + 12 : k);
        layout.mode = keyed.mode;
    }

    // Layout stage.
    LayoutSystem* previous = nullptr;
    for (size_t i = 0; i < pages.size(); ++i) {
        const zmlpage& zpage = pages[i];
        const double aspect = static_cast<double>(zpage.width) / static_cast<double>(zpage.height);
        LayoutPage* page = i < layout.pages.size() ? layout.pages[i]
                                                   : new LayoutPage(&layout, static_cast<float>(aspect));
        page->x = 0.0f;
        page->y = 0.0f;
        page->w = 1.0f;
        page->h = 1.0f;
        page->staffSpaceV = static_cast<float>(10.0 / zpage.height);
        page->staffSpace = static_cast<float>(page->staffSpaceV / aspect);
        page->aspect = static_cast<float>(aspect);

        for (size_t j = 0; j < zpage.systems.size(); ++j) {
            zmlsystem& zsystem = pages[i].systems[j];
            LayoutSystem* system = j < page->systems.size() ? page->systems[j] : new LayoutSystem(page);
            system->x = static_cast<float>(zsystem.x_start);
            system->y = static_cast<float>(zsystem.y_begin);
            system->w = static_cast<float>(zsystem.x_end - zsystem.x_start);
            system->h = static_cast<float>(std::max(zsystem.y_end - zsystem.y_begin, 0.001));
            if (previous != nullptr) previous->setNext(system);
            previous = system;

            // Offsets of the lowest staff's top line of each part 1..P below the system top.
            auto partOf = [&](const zmlstaff& set) {
                const zmlvoice* entry = voiceAt(set.id);
                return entry != nullptr ? entry->voicecode / 144 : 0;
            };
            int32_t maxPart = -1;
            for (const zmlstaff& set : zsystem.staffs) maxPart = std::max(maxPart, partOf(set));
            tracef("maxvoice = %d\n", maxPart);
            system->lines.assign(static_cast<size_t>(std::max(maxPart, 0)), 0.0f);
            for (const zmlstaff& set : zsystem.staffs) {
                const int32_t p = partOf(set);
                if (p <= 0) continue;
                const float offset = static_cast<float>(set.y - zsystem.y_begin);
                float& line = system->lines[static_cast<size_t>(p - 1)];
                if (offset > line) line = offset;
            }

            for (size_t n = 0; n < zsystem.measures.size(); ++n) {
                const zmlmeasure& measure = zsystem.measures[n];
                const bool lastMeasure = n + 1 == zsystem.measures.size();
                if (measure.bpm > 0.0) currentTempo = measure.bpm;
                for (const zmlitem& item : measure.items) {
                    VoiceNumbers numbers;
                    bool skipped = false;
                    const zmlvoice* entry = voiceAt(item.voice);
                    if (entry != nullptr) {
                        numbers = decodeVoiceCode(entry->voicecode);
                        skipped = !matchesSelection(numbers.part, numbers.staff, numbers.voice, part,
                                                    staff, voice);
                    }
                    if (item.kind == ZML_TIMESIG) {
                        beats = item.pitch;
                        beatType = item.denom;
                    }
                    if ((item.kind != ZML_NOTE && item.kind != ZML_REST) || skipped) continue;

                    auto* note = new LayoutNote(system);
                    note->pitch = item.kind == ZML_NOTE ? item.pitch : 0;
                    note->start = static_cast<float>(item.vtime);
                    note->duration = static_cast<float>(item.dur);
                    note->beats = beats;
                    note->beatType = beatType;
                    if (entry != nullptr && entry->type == "muted") layout.muted = true;

                    double position = item.x;
                    if (item.kind == ZML_REST && item.denom == 1 && !item.hidden) {
                        // A whole-measure rest stands at the measure's left edge.
                        position = measure.x;
                        tracef("! mhr %.2f w.%.3f\n", measure.x, 0.0);
                    }
                    note->x = static_cast<float>((position - zsystem.x_start) / (zsystem.x_end - zsystem.x_start));
                    if (zsystem.y_end - zsystem.y_begin < 0.001) zsystem.y_end = zsystem.y_begin + 0.001;
                    const double height = zsystem.y_end - zsystem.y_begin;
                    note->y = static_cast<float>((item.y - zsystem.y_begin) / height);
                    double reference = zsystem.y_begin;
                    if (item.voice >= 0 && static_cast<size_t>(item.voice) < zsystem.staffs.size())
                        reference = zsystem.staffs[static_cast<size_t>(item.voice)].y;
                    if (reference == 0.0) reference = zsystem.y_begin;
                    note->staffY = static_cast<float>((reference - zsystem.y_begin) / height);
                    if (note->staffY < 0.0f) tracef("?%.3f", note->staffY);
                    note->id = item.index;
                    note->staff = numbers.staff;
                    note->voice = numbers.voice;
                    note->staffPosition = 4.0f;
                    note->tempo = static_cast<float>(currentTempo);
                    if (lastMeasure) note->setBreak(true);
                }
            }
        }
    }

    // Playing stage.
    const std::vector<LayoutNote*> staged = layout.notes;
    std::vector<LayoutNote*> byIndex(scoreItems.size(), nullptr);
    for (LayoutNote* note : staged) {
        tracef("[staticID = %d]\n", note->id);
        if (note->id >= 0 && static_cast<size_t>(note->id) < byIndex.size() &&
            byIndex[static_cast<size_t>(note->id)] == nullptr)
            byIndex[static_cast<size_t>(note->id)] = note;
    }
    layout.notes.clear();

    track.events.reserve(playItems.size());
    double t = 0.0;
    for (size_t k = 0; k < playItems.size(); ++k) {
        const zmlitem* q = playItems[k];
        t += q->delta;
        if (q->index < 0 || static_cast<size_t>(q->index) >= byIndex.size()) continue;
        const LayoutNote* source = byIndex[static_cast<size_t>(q->index)];
        if (source == nullptr) continue;

        auto* copy = new LayoutNote(*source);
        copy->start = static_cast<float>(t);
        copy->id = static_cast<int32_t>(k);
        layout.appendNote(copy);

        ScoreEvent event;
        event.id = static_cast<int32_t>(k);
        event.muted = q->mute != 0;
        event.sustained = q->sustain != 0;
        event.start = static_cast<float>(t);
        event.duration = copy->duration;
        event.pitch = q->kind == ZML_NOTE ? q->pitch : 0;
        event.beats = copy->beats;
        event.beatType = copy->beatType;
        event.startExact = t;
        event.tempo = copy->tempo;
        if (const zmlvoice* entry = voiceAt(q->voice)) {
            event.instrument = entry->sound;
            const VoiceNumbers numbers = decodeVoiceCode(entry->voicecode);
            event.part = numbers.part;
            event.staff = numbers.staff;
            event.voice = numbers.voice;
        } else {
            tracef("ERROR! unknown voice number");
            event.instrument = 0;
            event.part = 0;
            event.staff = 0;
            event.voice = 0;
        }
        if (q->kind == ZML_REST && !includeRests) continue;
        track.events.push_back(event);
    }
    track.forgetOrder();
    layout.computeCursorSpeeds();
}
