// Times the whole load of a MusicXML lesson score as the score game does it
// (read and finalise, the layout of every note, the playback tracks) for a
// generated 4-part, 2000-measure score written with page, system and note
// positions, and beside it the raw XML walk of the same text with the pull
// parser (every element visited, nothing kept). The full load also reports
// its peak heap use and that peak over the file size.
//
// Goals: the whole load under 1 s, peak memory under 10 times the file size.

#include <benchmark/benchmark.h>

#include "KLXmlParser.h"
#include "MxlToLayout.h"
#include "MxlToTracks.h"
#include "VLMxlParser.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// ---------------------------------------------------------------------------
// Heap accounting: every operator new of the program goes through here, so
// the peak of live bytes during one load can be read back. Over-aligned
// allocations keep the library's own new and delete and are not counted.

namespace {

std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

struct alignas(std::max_align_t) Header {
    size_t size;
};

void* countedAlloc(size_t size)
{
    void* raw = std::malloc(sizeof(Header) + size);
    if (!raw)
        throw std::bad_alloc();
    static_cast<Header*>(raw)->size = size;
    int64_t live = gLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<Header*>(raw) + 1;
}

void countedFree(void* p) noexcept
{
    if (!p)
        return;
    Header* h = static_cast<Header*>(p) - 1;
    gLive.fetch_sub(static_cast<int64_t>(h->size));
    std::free(h);
}

} // namespace

void* operator new(size_t size) { return countedAlloc(size); }
void* operator new[](size_t size) { return countedAlloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

constexpr int kParts = 4;
constexpr int kMeasures = 2000;

// One part: 4/4 at 4 divisions, a system every 4 measures and a page every
// 24; each measure holds a pattern of quarters, eighths, a chord, two tied
// eighths, a rest and a second voice after a backup.
std::string partText(int part)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::string text = "<part id=\"P" + std::to_string(part + 1) + "\">\n";
    auto note = [&](int i, int duration, const char* type, int voice, const char* extra,
                    int x) {
        text += "<note default-x=\"" + std::to_string(x) + "\" default-y=\"-" +
                std::to_string(10 + i % 30) + "\">";
        text += extra;
        text += "<pitch><step>";
        text += steps[i % 7];
        text += "</step><octave>" + std::to_string(3 + (i / 7 + part) % 3) +
                "</octave></pitch><duration>" + std::to_string(duration) +
                "</duration><voice>" + std::to_string(voice) + "</voice><type>" + type +
                "</type><stem>up</stem></note>\n";
    };
    for (int m = 0; m < kMeasures; ++m) {
        text += "<measure number=\"" + std::to_string(m + 1) + "\" width=\"" +
                std::to_string(220 + m % 5 * 10) + "\">\n";
        if (m % 24 == 0 && m > 0)
            text += "<print new-page=\"yes\"/>\n";
        else if (m % 4 == 0 && m > 0)
            text += "<print new-system=\"yes\"><system-layout><system-distance>110"
                    "</system-distance></system-layout></print>\n";
        if (m == 0)
            text += "<attributes><divisions>4</divisions><key><fifths>1</fifths></key><time>"
                    "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                    "<line>2</line></clef></attributes>\n"
                    "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                    "<per-minute>96</per-minute></metronome></direction-type>"
                    "<sound tempo=\"96\"/></direction>\n";
        const int i = m * 5 + part;
        note(i, 4, "quarter", 1, "", 20);
        note(i + 2, 4, "quarter", 1, "<chord/>", 20);
        note(i + 1, 2, "eighth", 1, "", 70);
        note(i + 2, 2, "eighth", 1, "", 100);
        text += "<note default-x=\"130\"><rest/><duration>4</duration><voice>1</voice>"
                "<type>quarter</type></note>\n";
        note(i + 3, 2, "eighth", 1, "<tie type=\"start\"/>", 170);
        note(i + 3, 2, "eighth", 1, "<tie type=\"stop\"/>", 195);
        text += "<backup><duration>16</duration></backup>\n";
        note(i + 4, 8, "half", 2, "", 20);
        note(i + 4, 8, "half", 2, "", 120);
        text += "</measure>\n";
    }
    return text + "</part>\n";
}

const std::string& scoreText()
{
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                        "<movement-title>Generated</movement-title>\n"
                        "<defaults><page-layout><page-height>1697</page-height><page-width>1200"
                        "</page-width><page-margins type=\"both\"><left-margin>85</left-margin>"
                        "<right-margin>85</right-margin><top-margin>85</top-margin><bottom-margin>85"
                        "</bottom-margin></page-margins></page-layout><system-layout><system-margins>"
                        "<left-margin>0</left-margin><right-margin>0</right-margin></system-margins>"
                        "<system-distance>110</system-distance><top-system-distance>70"
                        "</top-system-distance></system-layout><staff-layout><staff-distance>65"
                        "</staff-distance></staff-layout></defaults>\n<part-list>\n";
        for (int p = 0; p < kParts; ++p)
            t += "<score-part id=\"P" + std::to_string(p + 1) + "\"><part-name>Part " +
                 std::to_string(p + 1) + "</part-name></score-part>\n";
        t += "</part-list>\n";
        for (int p = 0; p < kParts; ++p)
            t += partText(p);
        return t + "</score-partwise>\n";
    }();
    return text;
}

void BM_MxlWholeLoad(benchmark::State& state)
{
    const std::string& text = scoreText();
    int64_t peak = 0;
    size_t notes = 0;
    for (auto _ : state) {
        const int64_t before = gLive.load();
        gPeak.store(before);
        VLMxlParser parser;
        std::unique_ptr<MxlScore> score(parser.parseBytes(text.data(), text.size(), "generated"));
        if (!score) {
            state.SkipWithError(parser.errorText.c_str());
            return;
        }
        ScoreLayout layout;
        mxlBuildLayout(*score, layout, -1, -1, -1);
        ScoreTrackSet tracks = mxlBuildTrackSet(*score);
        notes = layout.notes.size();
        benchmark::DoNotOptimize(tracks.tracks.data());
        peak = std::max(peak, gPeak.load() - before);
    }
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_over_file"] = static_cast<double>(peak) / static_cast<double>(text.size());
    state.counters["layout_notes"] = static_cast<double>(notes);
}

// Visits every element of every level, as a reader does, and keeps nothing.
size_t walk(const WFPtr<KLXmlParser>& reader)
{
    size_t count = 0;
    while (reader->next()) {
        ++count;
        WFPtr<KLXmlParser> child = reader->getChildParser();
        if (child.get())
            count += walk(child);
    }
    return count;
}

void BM_RawXmlParse(benchmark::State& state)
{
    const std::string& text = scoreText();
    size_t elements = 0;
    for (auto _ : state) {
        WFArray<char> bytes(static_cast<int>(text.size()));
        std::memcpy(bytes.data(), text.data(), text.size());
        WFPtr<KLXmlParser> top(new KLXmlParser(bytes));
        elements = walk(top);
        benchmark::ClobberMemory();
        if (elements == 0) {
            state.SkipWithError(("no element read: " + top->getError().toBytes()).c_str());
            return;
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_MxlWholeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawXmlParse)->Unit(benchmark::kMillisecond);
