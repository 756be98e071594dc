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
#include "MxlScoreGenerator.h"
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

using mxlbench::scoreText;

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
