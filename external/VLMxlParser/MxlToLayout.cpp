#include "MxlToLayout.h"

#include "MxlFinalise.h"
#include "MxlTrace.h"
#include "MusicUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Every value the layout stores goes through here: a quotient that cannot
// be formed (a zero divisor in a damaged score) becomes 0, never inf or NaN.
float finiteValue(double v)
{
    float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

float ratio(double num, double den)
{
    return den != 0.0 ? finiteValue(num / den) : 0.0f;
}

// The page layout to use: the given one when it has a size and leaves a
// printable area inside its margins, else the default page without margins.
MxlPageLayout usablePageLayout(const MxlPageLayout& given)
{
    MxlPageLayout page = given;
    if (!page.size.isValid()) {
        page = MxlPageLayout();
        page.size.width = kMxlDefaultPageWidth;
        page.size.height = kMxlDefaultPageHeight;
        return page;
    }
    // Margins that leave no printable area are dropped.
    if (static_cast<int64_t>(page.leftMargin) + page.rightMargin >= page.size.width)
        page.leftMargin = page.rightMargin = 0;
    if (static_cast<int64_t>(page.topMargin) + page.bottomMargin >= page.size.height)
        page.topMargin = page.bottomMargin = 0;
    return page;
}

bool startsSystem(const MxlMeasure& m)
{
    return m.newPage || m.newSystem;
}

// Nominal length in beats of a measure under a time signature.
double measureBeats(int32_t beats, int32_t beatType)
{
    if (beats <= 0 || beatType <= 0)
        return 4.0;
    return beats * (4.0 / beatType);
}

} // namespace

void mxlBuildLayout(MxlScore& score, ScoreLayout& layout)
{
    mxlBuildLayout(score, layout, -1, -1, -1);
}

void mxlBuildLayout(MxlScore& score, ScoreLayout& layout, int32_t partSel, int32_t staffSel,
                    int32_t voiceSel)
{
    layout.title = score.title;
    std::vector<MxlMeasure> measures = mxlMergeParts(score, partSel, staffSel, voiceSel);
    if (mxlTraceOutput())
        for (const MxlMeasure& m : measures)
            for (const MxlNote& n : m.notes) {
                printMxlNote(n, mxlTraceOutput());
                mxlTrace("\n");
            }
    if (measures.empty())
        return;
    if (!measures[0].newPage) // the first measure always starts a page
        measures[0].newPage = true;

    // Widths: a measure without one shares its system's width with the other
    // measures that have none. With some widths given, a missing one takes
    // their mean; with none given, the system's usable width is split evenly
    // (done below, once the system's width is known). widthGiven remembers
    // which measures had their own width.
    std::vector<bool> widthGiven(measures.size());
    for (size_t i = 0; i < measures.size(); ++i)
        widthGiven[i] = measures[i].width > 0;

    MxlPageLayout page = usablePageLayout(score.pageLayout);
    const float aspect = ratio(page.size.width, page.size.height);
    double usableWidth = 0.0;
    double usableHeight = 0.0;
    double systemTop = 0.0;
    double systemHeight = 0.0;
    double systemWidth = 0.0;
    double measureStart = 0.0;
    double measureBeat = 0.0; // nominal start of the measure in beats
    std::vector<double> widths(measures.size(), 0.0);
    int32_t beats = 4;
    int32_t beatType = 4;
    uint8_t clefSign = 'G';
    int32_t clefLine = 2;
    int32_t clefOctave = 0;
    LayoutPage* currentPage = nullptr;
    LayoutSystem* currentSystem = nullptr;
    LayoutNote* previous = nullptr;

    for (size_t i = 0; i < measures.size(); ++i) {
        MxlMeasure& m = measures[i];
        if (m.keyFifths >= -99 && layout.keyTonic == -1) {
            layout.keyTonic = static_cast<int32_t>((static_cast<int64_t>(m.keyFifths) * 7 + 12000) % 12);
            layout.mode = m.keyMode;
        }
        if (m.timeChanged && m.beats > 0 && m.beatType > 0) {
            beats = m.beats;
            beatType = m.beatType;
        }

        if (m.newPage) {
            systemTop = 0.0;
            currentPage = new LayoutPage(&layout, aspect);
            if (m.pageLayout.size.isValid())
                page = usablePageLayout(m.pageLayout);
            const double W = page.size.width;
            const double H = page.size.height;
            currentPage->x = ratio(page.leftMargin, W);
            currentPage->y = ratio(page.topMargin, H);
            currentPage->w = finiteValue(ratio(W - page.rightMargin, W) - currentPage->x);
            currentPage->h = finiteValue(ratio(H - page.bottomMargin, H) - currentPage->y);
            currentPage->staffSpace = ratio(10.0, W);
            currentPage->staffSpaceV = ratio(10.0, H);
            mxlTrace("PAGE: %d (%.2f,%.2f)+(%.2f,%.2f)\n", layout.pageCount(), currentPage->x,
                     currentPage->y, currentPage->w, currentPage->h);
            usableWidth = W - page.leftMargin - page.rightMargin;
            usableHeight = H - page.bottomMargin - page.topMargin;
            systemHeight = 0.0;
        }

        if (startsSystem(m)) {
            // What the measure's system layout does not give comes from the
            // score's defaults, value by value: a first system often gives
            // only its top-system-distance, which must not be lost.
            if (m.systemLayout.systemDistance <= 0) {
                const bool ownLayout = m.systemLayout.topSystemDistance >= 0;
                const int32_t top = m.systemLayout.topSystemDistance;
                const MxlSystemLayout own = m.systemLayout;
                m.systemLayout = score.systemLayout;
                if (ownLayout) {
                    m.systemLayout.topSystemDistance = top;
                    m.systemLayout.leftMargin = own.leftMargin;
                    m.systemLayout.rightMargin = own.rightMargin;
                }
            } else if (m.systemLayout.topSystemDistance < 0) {
                m.systemLayout.topSystemDistance = score.systemLayout.topSystemDistance;
            }
            const MxlSystemLayout& sl = m.systemLayout;
            // A distance the score does not give (-1) counts as none.
            const int32_t gap = std::max(0, m.newPage ? sl.topSystemDistance : sl.systemDistance);
            systemTop += systemHeight + gap;
            double tops = 0.0;
            for (int32_t t : m.staffTops)
                tops += t;
            systemHeight = tops > 0.0 ? tops : kMxlDefaultSystemHeight;

            LayoutSystem* system = new LayoutSystem(currentPage);
            if (currentSystem)
                currentSystem->setNext(system);
            currentSystem = system;
            system->x = ratio(sl.leftMargin, usableWidth);
            system->y = ratio(systemTop, usableHeight);
            double running = 0.0;
            for (int32_t t : m.staffTops) {
                running += t;
                system->lines.push_back(ratio(running, usableHeight));
            }
            if (tops <= 0.0) {
                system->lines.clear();
                system->lines.push_back(ratio(systemHeight, usableHeight));
            }
            system->distance = static_cast<float>(sl.systemDistance);
            system->h = ratio(systemHeight, usableHeight);

            double unitWidth = usableWidth - sl.leftMargin - sl.rightMargin;
            if (!(unitWidth > 0.0))
                unitWidth = usableWidth > 0.0 ? usableWidth : 1.0;
            system->unitWidth = finiteValue(unitWidth);
            system->w = ratio(unitWidth, usableWidth);

            // The measures of this system and their widths.
            size_t end = i + 1;
            while (end < measures.size() && !startsSystem(measures[end]))
                ++end;
            double given = 0.0;
            size_t givenCount = 0;
            for (size_t k = i; k < end; ++k)
                if (widthGiven[k]) {
                    given += measures[k].width;
                    ++givenCount;
                }
            const double fill = givenCount > 0 ? given / givenCount
                                               : unitWidth / static_cast<double>(end - i);
            systemWidth = 0.0;
            for (size_t k = i; k < end; ++k) {
                widths[k] = widthGiven[k] ? measures[k].width : fill;
                systemWidth += widths[k];
            }
            measureStart = 0.0;
            mxlTrace("  SYS.%d (%.2f,%.2f)+%2.2f<---\n", layout.systemCount(), system->x,
                     system->y, system->w);
        }
        mxlTrace("    --(%.2f, %.2f)\n", currentSystem->x, currentSystem->y);

        const double lengthBeats = measureBeats(beats, beatType);
        const bool breakAfter = i + 1 < measures.size() && startsSystem(measures[i + 1]);
        for (const MxlNote& n : m.notes) {
            if (!n.printObject)
                continue;
            if (n.clef.isValid()) {
                clefSign = n.clef.sign;
                clefLine = n.clef.line;
                clefOctave = n.clef.octaveChange;
            }
            if (previous)
                previous->setEndSystem(currentSystem);
            LayoutNote* note = new LayoutNote(currentSystem);
            double noteX;
            if (widthGiven[i]) {
                noteX = n.x;
            } else {
                // No measurements for this measure: notes are spread by their
                // beat within it, inside a small margin at each end.
                double f = (n.startBeat - measureBeat) / lengthBeats;
                f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
                noteX = widths[i] * (0.05 + 0.9 * f);
            }
            note->x = ratio(measureStart + noteX, systemWidth);
            note->y = ratio(n.yOffset, systemHeight);
            note->start = finiteValue(n.startBeat);
            note->duration = finiteValue(n.lengthBeats);
            double pitch = std::trunc(n.soundingPitch + n.bendAlter);
            note->pitch = std::isfinite(pitch)
                              ? static_cast<int32_t>(std::clamp(pitch, -2147483648.0, 2147483647.0))
                              : 0;
            note->beats = beats;
            note->beatType = beatType;
            note->id = n.orderKey;
            if (n.kind == kMxlRest)
                note->staffPosition = 2.0f; // the middle line of the staff
            else
                note->staffPosition = finiteValue(staffPositionOfNote(
                    static_cast<char>(clefSign), clefLine, static_cast<char>(n.step),
                    static_cast<int32_t>(std::clamp<int64_t>(
                        static_cast<int64_t>(n.octave) - clefOctave, -1000000, 1000000))));
            if (breakAfter)
                note->setBreak(true);
            if (previous) {
                const double d = static_cast<double>(note->start) - previous->start;
                if (d == 0.0)
                    previous->cursorSpeed = 0.0f;
                else if (previous->spansSystems())
                    previous->cursorSpeed = ratio(1.0 - previous->x, d);
                else
                    previous->cursorSpeed = ratio(static_cast<double>(note->x) - previous->x, d);
            }
            previous = note;
            mxlTrace("      (%d) at.%.2f, (%.2f,%.3f)\n", note->pitch, note->start, note->x,
                     note->y);
        }
        measureStart += widths[i];
        measureBeat += lengthBeats;
    }
    if (previous)
        previous->cursorSpeed =
            previous->duration > 0.0f ? ratio(1.0 - previous->x, previous->duration) : 0.0f;
}
