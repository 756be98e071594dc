// The rules of common notation that both score readers share: steps and
// keys, the accidentals a measure needs, chords, stem directions and
// lengths, beams and flags, and the frets of a guitar's TAB.

#include "Engraving.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace vlimages {

namespace {

constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Letters (C = 0) in the order a key signature adds sharps, and flats.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};

// Open strings of a guitar in standard tuning, string 1 (high E) first.
constexpr int kOpenStrings[6] = {52, 47, 43, 38, 33, 28};
constexpr int kHighestFret = 19;

// Stems: a stem reaches this many spaces beyond its last head, a beamed
// stem at least kShortestBeamedStem.
constexpr double kStemLength = 3.5;
constexpr double kShortestBeamedStem = 3.0;
constexpr double kHeadHalfWidth = 0.6;  // spaces
constexpr double kStemInset = 0.06;     // a stem overlaps its head's edge by this much

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

int diatonicStep(char letter, int octave)
{
    static const char* letters = "CDEFGAB";
    for (int i = 0; i < 7; ++i)
        if (letters[i] == letter)
            return octave * 7 + i;
    return octave * 7;
}

int naturalPitch(int step)
{
    const int octave = floorDiv(step, 7);
    return octave * 12 + kLetterSemitones[step - octave * 7];
}

int bottomLineStep(Clef clef)
{
    switch (clef) {
    case Clef::Treble:
        return diatonicStep('E', 4);
    case Clef::GuitarTreble:
        return diatonicStep('E', 3);
    case Clef::Bass:
        return diatonicStep('G', 2);
    case Clef::Alto:
        return diatonicStep('F', 3);
    default:
        return diatonicStep('E', 4);
    }
}

int keyAlter(int fifths, int step)
{
    const int letter = step - floorDiv(step, 7) * 7;
    const int count = std::min(7, std::abs(fifths));
    const int* order = fifths > 0 ? kSharpOrder : kFlatOrder;
    for (int i = 0; i < count; ++i)
        if (order[i] == letter)
            return fifths > 0 ? 1 : -1;
    return 0;
}

void noteTypeOfLength(double beats, int& type, int& dots)
{
    const int types[6] = {1, 2, 4, 8, 16, 32};
    for (int t : types) {
        const double plain = 4.0 / t;
        for (int d = 0; d <= 2; ++d) {
            const double length = plain * (d == 0 ? 1.0 : d == 1 ? 1.5 : 1.75);
            if (std::fabs(length - beats) < 1e-3) {
                type = t;
                dots = d;
                return;
            }
        }
    }
    dots = 0;
    type = 32;
    for (int t : types)
        if (4.0 / t <= beats + 1e-6) {
            type = t;
            return;
        }
}

int openStringPitch(int string)
{
    return string >= 1 && string <= 6 ? kOpenStrings[string - 1] : 0;
}

void addPageTexts(EngravedPage& page, bool firstPage, const std::string& title, double tempo)
{
    if (firstPage && !page.staves.empty()) {
        const EngravedStaff& first = page.staves.front();
        if (!title.empty()) {
            EngravedText text;
            text.kind = EngravedText::Kind::Title;
            text.size = 2.6 * first.space;
            text.x = page.width / 2.0;
            text.y = std::max(3.0 * first.space, first.top - 9.0 * first.space);
            text.text = title;
            page.texts.push_back(text);
        }
        if (tempo > 0.0) {
            EngravedText text;
            text.kind = EngravedText::Kind::Tempo;
            text.size = 1.6 * first.space;
            text.x = first.left + 0.5 * first.space;
            text.y = first.top - 4.0 * first.space;
            text.text = std::to_string(static_cast<int>(std::lround(tempo)));
            page.texts.push_back(text);
        }
    }
    for (const EngravedSystem& system : page.systems)
        if (system.firstMeasureNumber > 0) {
            const EngravedStaff& staff = page.staves[system.firstStaff];
            EngravedText number;
            number.kind = EngravedText::Kind::MeasureNumber;
            number.size = 1.2 * staff.space;
            number.x = system.left;
            number.y = staff.top - 2.0 * staff.space;
            number.align = 1;
            number.text = std::to_string(system.firstMeasureNumber);
            page.texts.push_back(number);
        }
}

void chooseFrets(const std::vector<int>& pitches, std::vector<int>& strings, std::vector<int>& frets)
{
    const size_t n = pitches.size();
    strings.assign(n, 0);
    frets.assign(n, -1);
    // Every way of giving the notes strings of their own (at most six notes,
    // six strings), the cheapest kept: the sum of the frets plus three for
    // every fret of stretch between the lowest and highest stopped fret.
    std::vector<int> chosen(n, 0);
    std::vector<int> best;
    int bestCost = INT_MAX;
    int bestPlaced = -1;
    bool used[6] = {false, false, false, false, false, false};
    auto cost = [&](const std::vector<int>& assignment, int& placed) {
        int sum = 0, low = INT_MAX, high = 0;
        placed = 0;
        for (size_t i = 0; i < n; ++i) {
            if (assignment[i] == 0)
                continue;
            const int fret = pitches[i] - kOpenStrings[assignment[i] - 1];
            ++placed;
            sum += fret;
            if (fret > 0) {
                low = std::min(low, fret);
                high = std::max(high, fret);
            }
        }
        return sum + (high >= low && low != INT_MAX ? 3 * (high - low) : 0);
    };
    auto search = [&](auto&& self, size_t i) -> void {
        if (i == n) {
            int placed = 0;
            const int c = cost(chosen, placed);
            if (placed > bestPlaced || (placed == bestPlaced && c < bestCost)) {
                bestPlaced = placed;
                bestCost = c;
                best = chosen;
            }
            return;
        }
        bool any = false;
        for (int s = 1; s <= 6; ++s) {
            const int fret = pitches[i] - kOpenStrings[s - 1];
            if (used[s - 1] || fret < 0 || fret > kHighestFret)
                continue;
            any = true;
            used[s - 1] = true;
            chosen[i] = s;
            self(self, i + 1);
            used[s - 1] = false;
            chosen[i] = 0;
        }
        if (!any || n > 6)
            self(self, i + 1);  // this note stays off the TAB
    };
    if (n == 0)
        return;
    search(search, 0);
    for (size_t i = 0; i < n; ++i)
        if (best[i] > 0) {
            strings[i] = best[i];
            frets[i] = pitches[i] - kOpenStrings[best[i] - 1];
        }
}

namespace {

bool isTab(const EngravedPage& page, const EngravedNote& note)
{
    return page.staves[note.staff].clef == Clef::Tab;
}

// Accidentals: a note shows one when its alteration differs from what the
// key or an earlier note of the same step in the measure gave it.
void placeAccidentals(EngravedPage& page)
{
    std::vector<int> order;
    for (size_t i = 0; i < page.notes.size(); ++i)
        if (!page.notes[i].rest && !isTab(page, page.notes[i]))
            order.push_back(static_cast<int>(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const EngravedNote& p = page.notes[a];
        const EngravedNote& q = page.notes[b];
        return std::tie(p.staff, p.measure, p.start, p.position) < std::tie(q.staff, q.measure, q.start, q.position);
    });
    std::map<int, int> state;
    int staff = -1, measure = -1;
    for (int i : order) {
        EngravedNote& n = page.notes[i];
        if (n.staff != staff || n.measure != measure) {
            state.clear();
            staff = n.staff;
            measure = n.measure;
        }
        auto known = state.find(n.step);
        const int expected = known != state.end() ? known->second : keyAlter(page.staves[n.staff].fifths, n.step);
        if (n.alter != expected && std::abs(n.alter) <= 2)
            n.accidental = n.alter;
        state[n.step] = n.alter;
    }
}

struct Chord {
    std::vector<int> notes;  // first = the leader
    int low = 0;             // lowest and highest position
    int high = 0;
};

double stemDirectionScore(const EngravedStaff& staff, int low, int high)
{
    // Positive: the heads reach further above the middle line than below it.
    return (high - staff.middle()) - (staff.middle() - low);
}

}  // namespace

void engraveNotation(EngravedPage& page)
{
    placeAccidentals(page);

    // Chords: the notes of one voice of one staff that start together.
    std::map<std::tuple<int, int, long long, bool>, Chord> byOnset;
    for (size_t i = 0; i < page.notes.size(); ++i) {
        EngravedNote& n = page.notes[i];
        if (n.rest || isTab(page, n))
            continue;
        const long long onset = std::llround(n.start * 960.0);
        Chord& c = byOnset[{n.staff, n.voice, onset, n.grace}];
        if (c.notes.empty()) {
            c.low = c.high = n.position;
        } else {
            c.low = std::min(c.low, n.position);
            c.high = std::max(c.high, n.position);
            n.leadsChord = false;
        }
        c.notes.push_back(static_cast<int>(i));
    }

    // Voices sharing a staff in a measure: the first voice's stems go up,
    // the others' down.
    std::map<std::pair<int, int>, std::set<int>> voicesIn;
    for (const EngravedNote& n : page.notes)
        if (!isTab(page, n) && !n.grace)
            voicesIn[{n.staff, n.measure}].insert(n.voice);
    auto sharedDirection = [&](const EngravedNote& n, bool& up) {
        const std::set<int>& voices = voicesIn[{n.staff, n.measure}];
        if (voices.size() < 2)
            return false;
        up = n.voice == *voices.begin();
        return true;
    };

    // Rests of voices that share a staff move out of each other's way.
    for (EngravedNote& n : page.notes) {
        bool up = true;
        if (n.rest && sharedDirection(n, up))
            n.restOffset = up ? 2 : -2;
    }

    // Beam groups: eighths and shorter of one voice within one beat (a
    // dotted quarter in compound time); two beats of plain eighth pairs in
    // two- and four-beat measures join.
    std::map<std::tuple<int, int, int>, std::vector<const Chord*>> runs;  // staff, voice, measure
    for (const auto& entry : byOnset) {
        const Chord& c = entry.second;
        const EngravedNote& n = page.notes[c.notes.front()];
        if (!n.grace)
            runs[{n.staff, n.voice, n.measure}].push_back(&c);
    }
    std::set<std::tuple<int, int, int, long long>> restAt;  // a rest breaks a beam
    for (const EngravedNote& n : page.notes)
        if (n.rest)
            restAt.insert({n.staff, n.voice, n.measure, std::llround(n.start * 960.0)});

    std::vector<std::vector<const Chord*>> groups;
    for (auto& entry : runs) {
        std::vector<const Chord*>& chords = entry.second;
        std::sort(chords.begin(), chords.end(), [&](const Chord* a, const Chord* b) {
            return page.notes[a->notes.front()].start < page.notes[b->notes.front()].start;
        });
        std::vector<std::pair<int, std::vector<const Chord*>>> windows;  // window index, chords
        for (size_t k = 0; k < chords.size(); ++k) {
            const EngravedNote& n = page.notes[chords[k]->notes.front()];
            const bool compound = n.beatUnit == 0.5 && static_cast<int>(std::lround(n.beatsPerMeasure * 2)) % 3 == 0;
            const double window = compound ? 1.5 : 1.0;
            const int index = static_cast<int>(std::floor(n.beat / window + 1e-6));
            bool joins = n.type >= 8 && !windows.empty() && windows.back().first == index;
            if (joins && k > 0) {
                // Nothing but beamable chords between this chord and the last.
                const EngravedNote& last = page.notes[chords[k - 1]->notes.front()];
                joins = last.type >= 8;
                for (const auto& rest : restAt)
                    if (std::get<0>(rest) == n.staff && std::get<1>(rest) == n.voice &&
                        std::get<2>(rest) == n.measure && std::get<3>(rest) > std::llround(last.start * 960.0) &&
                        std::get<3>(rest) < std::llround(n.start * 960.0))
                        joins = false;
            }
            if (n.type < 8) {
                windows.push_back({-1, {}});
                continue;
            }
            if (joins)
                windows.back().second.push_back(chords[k]);
            else
                windows.push_back({index, {chords[k]}});
        }
        // Plain eighths of two neighbouring beats in the same half of a two-
        // or four-beat measure join when nothing comes between them.
        auto plainEighths = [&](const std::pair<int, std::vector<const Chord*>>& w) {
            if (w.first < 0 || w.second.empty())
                return false;
            for (const Chord* c : w.second) {
                const EngravedNote& n = page.notes[c->notes.front()];
                if (n.type != 8 || n.dots != 0 || n.beatUnit != 1.0 ||
                    (n.beatsPerMeasure != 4.0 && n.beatsPerMeasure != 2.0))
                    return false;
            }
            return true;
        };
        auto adjacent = [&](const std::vector<const Chord*>& a, const std::vector<const Chord*>& b) {
            const EngravedNote& last = page.notes[a.back()->notes.front()];
            const EngravedNote& next = page.notes[b.front()->notes.front()];
            return std::fabs(last.beat + 0.5 - next.beat) < 1e-6;
        };
        for (size_t w = 0; w < windows.size(); ++w) {
            if (windows[w].first < 0)
                continue;
            std::vector<const Chord*> group = windows[w].second;
            if (w + 1 < windows.size() && windows[w].first % 2 == 0 && windows[w + 1].first == windows[w].first + 1 &&
                plainEighths(windows[w]) && plainEighths(windows[w + 1]) &&
                adjacent(windows[w].second, windows[w + 1].second)) {
                group.insert(group.end(), windows[w + 1].second.begin(), windows[w + 1].second.end());
                ++w;
            }
            groups.push_back(group);
        }
    }

    // Stems of every chord: direction, then length and flags.
    std::map<const Chord*, int> groupOf;
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].size() >= 2)
            for (const Chord* c : groups[g])
                groupOf[c] = static_cast<int>(g);
    auto setStem = [&](const Chord& c, bool up) {
        EngravedNote& lead = page.notes[c.notes.front()];
        const EngravedStaff& staff = page.staves[lead.staff];
        const double s = staff.space * (lead.grace ? 0.65 : 1.0);
        lead.stemUp = up;
        lead.stemX = lead.x + (up ? 1.0 : -1.0) * (kHeadHalfWidth - kStemInset) * s;
        const double length = (lead.type >= 16 ? kStemLength + 0.5 * (lead.type >= 32 ? 2 : 1) : kStemLength) *
                              (lead.grace ? 0.75 : 1.0);
        lead.stemBase = up ? staff.positionY(c.low) - 0.15 * s : staff.positionY(c.high) + 0.15 * s;
        if (up) {
            lead.stemEnd = staff.positionY(c.high) - length * s;
            if (!lead.grace)
                lead.stemEnd = std::min(lead.stemEnd, staff.positionY(staff.middle()));
        } else {
            lead.stemEnd = staff.positionY(c.low) + length * s;
            if (!lead.grace)
                lead.stemEnd = std::max(lead.stemEnd, staff.positionY(staff.middle()));
        }
        lead.flags = lead.type >= 32 ? 3 : lead.type >= 16 ? 2 : lead.type >= 8 ? 1 : 0;
        for (int i : c.notes) {
            page.notes[i].stemUp = up;
            page.notes[i].stemX = lead.stemX;
        }
    };
    for (const auto& entry : byOnset) {
        const Chord& c = entry.second;
        if (groupOf.count(&c))
            continue;
        const EngravedNote& lead = page.notes[c.notes.front()];
        bool up = true;
        if (lead.grace)
            up = true;
        else if (!sharedDirection(lead, up))
            up = stemDirectionScore(page.staves[lead.staff], c.low, c.high) <= 0;
        setStem(c, up);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<const Chord*>& chords = groups[g];
        if (chords.size() < 2)
            continue;
        const EngravedNote& first = page.notes[chords.front()->notes.front()];
        const EngravedStaff& staff = page.staves[first.staff];
        bool up = true;
        if (!sharedDirection(first, up)) {
            int low = INT_MAX, high = INT_MIN;
            for (const Chord* c : chords) {
                low = std::min(low, c->low);
                high = std::max(high, c->high);
            }
            up = stemDirectionScore(staff, low, high) <= 0;
        }
        for (const Chord* c : chords)
            setStem(*c, up);
        // The beam: through the first and last stem ends, sloped at most one
        // space, moved away from the heads until every stem is long enough.
        EngravedNote& a = page.notes[chords.front()->notes.front()];
        EngravedNote& b = page.notes[chords.back()->notes.front()];
        const double s = staff.space;
        const double dx = std::max(1.0, b.stemX - a.stemX);
        double dy = std::clamp(b.stemEnd - a.stemEnd, -s, s);
        // Ends that are the same on both sides but differ in the middle stay
        // level; otherwise follow the direction of the ends.
        double y0 = a.stemEnd;
        auto lineAt = [&](double x) { return y0 + (x - a.stemX) * dy / dx; };
        double shift = 0.0;
        for (const Chord* c : chords) {
            const EngravedNote& lead = page.notes[c->notes.front()];
            const double headY = up ? staff.positionY(c->high) : staff.positionY(c->low);
            const double limit = up ? headY - kShortestBeamedStem * s : headY + kShortestBeamedStem * s;
            const double y = lineAt(lead.stemX);
            shift = up ? std::max(shift, y - limit) : std::max(shift, limit - y);
        }
        y0 += up ? -shift : shift;
        EngravedBeam beam;
        beam.up = up;
        for (const Chord* c : chords) {
            EngravedNote& lead = page.notes[c->notes.front()];
            lead.stemEnd = lineAt(lead.stemX);
            lead.flags = 0;
            lead.beam = static_cast<int>(page.beams.size());
            beam.chords.push_back(c->notes.front());
        }
        beam.x0 = a.stemX;
        beam.y0 = a.stemEnd;
        beam.x1 = b.stemX;
        beam.y1 = b.stemEnd;
        page.beams.push_back(beam);
    }
}

}  // namespace vlimages
