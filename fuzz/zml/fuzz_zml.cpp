// Feeds arbitrary bytes to the zml reader; what loads is built into layouts
// and tracks for a few selections, flattened and followed, and its geometry
// queried, so every pass runs on hostile input.
//
//   build/fuzz/fuzz/zml/fuzz_zml -dict=fuzz/zml/zml.dict -max_total_time=300 fuzz/zml/corpus

#include <cstddef>
#include <cstdint>

#include "ScoreLayout.h"
#include "ScoreTracks.h"
#include "zmlscore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zmlscore score;
    score.setTrace(false);
    score.setKeepRepeatMarks(size > 0 && (data[0] & 1) != 0);
    if (!score.loadFromMemory(data, size, "fuzz.zml")) return 0;

    const int32_t selections[][3] = {{-1, -1, -1}, {1, 0, 0}, {2, -1, -1}};
    for (const auto& s : selections) {
        ScoreLayout layout;
        ScoreTrackSet tracks;
        score.buildLayoutAndTracks(layout, tracks, s[0], s[1], s[2], s[0] != 1);
        // Page offsets sum over the earlier pages; real lessons have a few
        // dozen pages, so the geometry is left out for long page tables.
        if (layout.pageCount() <= 100) {
            layout.prepareGeometry(1000);
            for (const LayoutNote* note : layout.notes) {
                (void)note->headRect(1000);
                (void)note->cursorRect(1000, note->start + 0.5f);
            }
        }
        (void)layout.length();
    }

    score.flatten(-1, -1, -1);
    const int32_t voices[] = {0, 1, 2};
    score.flattenVoices(3, voices);
    double x = 0, top = 0, bottom = 0;
    for (double t = 0.0; t < 64.0; t += 0.75) {
        score.seekFlat(t);
        (void)score.currentFlatPosition(x, top, bottom);
        (void)score.nextFlatEvent(x, top, bottom);
        (void)score.nextFlatMeasure(x, top, bottom);
    }
    for (const zmlpage& page : score.pages)
        for (const zmlsystem& system : page.systems) {
            (void)system.pixelRect(600, 800);
            for (const zmlstaff& staff : system.staffs) (void)staff.pixelRect(600, 800);
            for (const zmlmeasure& measure : system.measures) {
                (void)measure.pixelRect(600, 800);
                for (const zmlitem& item : measure.items) (void)item.pixelRect(600, 800);
            }
        }
    return 0;
}
