// Flattening of a loaded zml score into one time-ordered list of its notes
// and rests for a selection, with the vertical range of every system, and a
// follower that moves along the list by time and tells where a cursor stands.

#include <algorithm>
#include <cstdio>

#include "zmlscore.h"

namespace {

bool isNoteOrRest(const zmlitem* item) { return item->kind == ZML_NOTE || item->kind == ZML_REST; }

}  // namespace

// Gives all measures of a system one shared range: staff lines set it first, then items widen it.
// Neither step looks at the selection, so unselected voices count too.
void zmlscore::resetFlatRanges(bool voiceList) {
    for (zmlpage& page : pages) {
        for (zmlsystem& system : page.systems) {
            double top = 1.0;
            double bottom = 0.0;
            for (const zmlstaff& set : system.staffs) {
                top = std::min(top, set.y);
                bottom = std::max(bottom, set.y + set.h);
            }
            // A staff entry with y and h of 0 pulls top to 0.0. Beside a staff from 0.2 to 0.24 it
            // makes the range 0.0 to 0.24, which flatten discards to measure from the items alone,
            // while flattenVoices keeps it. Without staff entries both start from the items.
            const bool reset = voiceList ? bottom == 0.0 : (bottom == 0.0 || top == 0.0);
            if (reset) {
                top = 1.0;
                bottom = 0.0;
            }
            for (const zmlmeasure& measure : system.measures) {
                for (const zmlitem& item : measure.items) {
                    if (item.kind >= ZML_MEASURE_END) continue;
                    top = std::min(top, item.y);
                    bottom = std::max(bottom, item.y);
                }
            }
            for (zmlmeasure& measure : system.measures) {
                measure.top = top;
                measure.bottom = bottom;
            }
        }
    }
}

zmlscore& zmlscore::flatten(int32_t part, int32_t staff, int32_t voice) {
    flatTime = 0.0;
    for (zmlitem* q : playItems) {
        // ZML_UNKNOWN is 0 and passes this test, so the list can hold items that are neither notes
        // nor rests; printFlattened has a branch for them.
        if (q->kind >= ZML_MEASURE_END) continue;
        const zmlvoice* entry = voiceAt(q->voice);
        if (entry == nullptr) continue;
        const int32_t code = entry->voicecode;
        // A voice code of 157 splits into part 1, staff 1, voice 1.
        if (!matchesSelection(code / 144, (code / 12) % 12, code % 12, part, staff, voice)) continue;
        flatTime += q->delta;
        // The time is kept in the entry, not the item, because a repeat can list one item several
        // times. The pointer is valid only while the measure's item stays in place.
        flatEvents.push_back({flatTime, q});
    }
    relink();
    resetFlatRanges(false);
    flatCursor = 0;
    // The running sum ends here and flatTime becomes the follower's position; left at the sum, an
    // early seekFlat would count as a move backwards.
    flatTime = 0.0;
    return *this;
}

zmlscore& zmlscore::flattenVoices(int32_t count, const int32_t* voiceIndexes) {
    // A null list is searched as an empty one, which matches no item.
    if (voiceIndexes == nullptr || count < 0) count = 0;
    flatTime = 0.0;
    for (zmlitem* q : playItems) {
        if (q->kind >= ZML_MEASURE_END) continue;
        if (std::find(voiceIndexes, voiceIndexes + count, q->voice) == voiceIndexes + count) continue;
        flatTime += q->delta;
        flatEvents.push_back({flatTime, q});
    }
    relink();
    resetFlatRanges(true);
    flatCursor = 0;
    flatTime = 0.0;
    return *this;
}

void zmlscore::printFlattened() {
    flatTime = 0.0;
    printf("\n---- Flattened Score ----\n");
    for (size_t i = 0; i < flatEvents.size(); ++i) {
        const zmlflatevent& event = flatEvents[i];
        const zmlitem* item = event.item;
        const int index = static_cast<int>(i);
        if (!isNoteOrRest(item)) {
            printf("FLID.%04d:  t=%-7.2f Event(%.3f,%.3f) - [%d]\n", index, event.time, item->x, item->y,
                   item->voice);
            continue;
        }
        const zmlvoice* entry = voiceAt(item->voice);
        if (entry == nullptr) {
            printf("?");
            continue;
        }
        auto pageOf = [](const zmlitem* it) -> const zmlpage* {
            if (it->measure == nullptr || it->measure->system == nullptr) return nullptr;
            return it->measure->system->page;
        };
        const zmlpage* page = pageOf(item);
        const int32_t code = entry->voicecode;
        printf("FLID.%04d:  t=%-7.2f P.%02d(%.3f,%.3f) - [%d,%d,%d]\n", index, event.time,
               page != nullptr ? page->id : -1, item->x, item->y, code / 144, (code / 12) % 12, code % 12);
        if (i < playItems.size()) {
            const zmlpage* playedPage = pageOf(playItems[i]);
            if (playedPage != nullptr && playedPage->id > 0) printf("?");
        }
    }
}

void zmlscore::seekFlat(double t) {
    if (t < flatTime) {
        flatCursor = 0;
        t = 0.0;
    }
    // The strict comparison stops at the first entry at or after t: with times 0, 1, 1, 2, seeking
    // 1 gives index 1 and seeking 1.5 gives index 3. Past the last entry the cursor equals the
    // list size and the position queries return false.
    while (flatCursor >= 0 && static_cast<size_t>(flatCursor) < flatEvents.size() &&
           t > flatEvents[static_cast<size_t>(flatCursor)].time)
        ++flatCursor;
    flatTime = t;
}

bool zmlscore::currentFlatPosition(double& x, double& top, double& bottom) const {
    if (flatCursor < 0 || static_cast<size_t>(flatCursor) >= flatEvents.size()) return false;
    const zmlitem* item = flatEvents[static_cast<size_t>(flatCursor)].item;
    x = item->x;
    // An item without a measure still succeeds, but with top above bottom in value, an inverted
    // range.
    top = item->measure != nullptr ? std::min(10000.0, item->measure->top) : 10000.0;
    bottom = item->measure != nullptr ? std::max(-100.0, item->measure->bottom) : -100.0;
    return true;
}

bool zmlscore::nextFlatEvent(double& x, double& top, double& bottom) const {
    // Adding 1 to the cursor, not subtracting 1 from size(), avoids unsigned wraparound on an
    // empty list.
    if (flatCursor < 0 || static_cast<size_t>(flatCursor) + 1 >= flatEvents.size()) return false;
    const zmlitem* item = flatEvents[static_cast<size_t>(flatCursor) + 1].item;
    if (item->measure == nullptr) return false;
    x = item->x;
    top = item->measure->top;
    bottom = item->measure->bottom;
    return true;
}

bool zmlscore::nextFlatMeasure(double& x, double& top, double& bottom) const {
    if (flatCursor < 0 || static_cast<size_t>(flatCursor) + 1 >= flatEvents.size()) return false;
    const zmlitem* item = flatEvents[static_cast<size_t>(flatCursor) + 1].item;
    // The step starts from the measure of the entry after the cursor. Since next stays within one
    // system, a system's last measure returns false and leaves the outputs untouched.
    if (item->measure == nullptr || item->measure->next == nullptr) return false;
    const zmlmeasure* following = item->measure->next;
    x = following->x;
    top = following->top;
    bottom = following->bottom;
    return true;
}
