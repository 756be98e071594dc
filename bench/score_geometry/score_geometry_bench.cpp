// Times the per-frame geometry queries of the score game (note head and
// cursor rectangles, system tops) for every note of a 200-page layout with
// 5000 notes: with page offsets prepared for the display width, and for
// another width, where each query sums over the earlier pages.

#include <benchmark/benchmark.h>

#include <memory>

#include "ScoreLayout.h"

namespace {

constexpr int kPages = 200;
constexpr int kSystemsPerPage = 5;
constexpr int kNotesPerSystem = 5;
constexpr int32_t kWidth = 1366;

std::unique_ptr<ScoreLayout> makeLayout() {
    auto layout = std::make_unique<ScoreLayout>();
    // Kept outside the page loop so that the chain of systems also crosses page breaks: the last
    // system of one page links to the first of the next. The final system gets no next.
    LayoutSystem* previous = nullptr;
    int id = 0;
    for (int p = 0; p < kPages; ++p) {
        auto* page = new LayoutPage(layout.get(), 0.7071f);
        page->x = 0.06f;
        page->y = 0.05f;
        page->w = 0.88f;
        page->h = 0.9f;
        page->staffSpaceV = 0.008f;
        page->staffSpace = page->staffSpaceV / page->aspect;
        for (int s = 0; s < kSystemsPerPage; ++s) {
            auto* system = new LayoutSystem(page);
            system->x = 0.02f;
            system->w = 0.96f;
            // Tops at 0, 0.2, 0.4, 0.6 and 0.8 with a height of 0.15 keep the systems apart, the
            // last ending at 0.95.
            system->y = 0.2f * static_cast<float>(s);
            system->h = 0.15f;
            system->lines = {0.0f, 0.08f};
            if (previous) previous->setNext(system);
            previous = system;
            for (int n = 0; n < kNotesPerSystem; ++n) {
                auto* note = new LayoutNote(system);
                note->id = id;
                note->pitch = 40 + id % 24;
                note->start = static_cast<float>(id);
                note->duration = 1.0f;
                note->x = 0.1f + 0.18f * static_cast<float>(n);
                note->y = 0.3f;
                note->staffPosition = static_cast<float>(id % 9) * 0.5f;
                ++id;
            }
        }
    }
    // Needs all the notes to exist, since each one ends in the system of the note after it: notes
    // 0 to 3 end in their own system, note 4 in the second one. The last note is given no end
    // system here. Writing the test as i + 1 < size() avoids the unsigned wrap of size() - 1 on an
    // empty list.
    for (size_t i = 0; i + 1 < layout->notes.size(); ++i) layout->notes[i]->setEndSystem(layout->notes[i + 1]->system);
    layout->computeCursorSpeeds();
    return layout;
}

void queryAll(benchmark::State& state, const ScoreLayout& layout, int32_t W) {
    // Half a beat into each one-beat note, so the cursor is asked for between two notes and not on
    // a note's start: note 7 is queried at beat 7.5.
    const float t = 0.5f;
    for (auto _ : state) {
        // Adding up the results and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the queries as unused.
        int64_t sum = 0;
        for (const LayoutNote* note : layout.notes) {
            const LayoutRect head = note->headRect(W);
            const LayoutRect cursor = note->cursorRect(W, note->start + t);
            sum += head.x + head.y + cursor.x + static_cast<int64_t>(note->systemTop(W));
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is one note, which stands for three queries: head, cursor and system top.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layout.notes.size()));
    state.counters["notes"] = static_cast<double>(layout.notes.size());
}

void BM_QueriesPreparedWidth(benchmark::State& state) {
    const auto layout = makeLayout();
    layout->prepareGeometry(kWidth);
    queryAll(state, *layout, kWidth);
}
BENCHMARK(BM_QueriesPreparedWidth)->Unit(benchmark::kMicrosecond);

void BM_QueriesOtherWidth(benchmark::State& state) {
    const auto layout = makeLayout();
    layout->prepareGeometry(kWidth);
    // The layout stays prepared for 1366, so asking for 1000 is what takes the slower path.
    queryAll(state, *layout, 1000);
}
BENCHMARK(BM_QueriesOtherWidth)->Unit(benchmark::kMicrosecond);

void BM_PrepareGeometry(benchmark::State& state) {
    const auto layout = makeLayout();
    // The layout is built once, outside the timed loop, so only the preparation is measured,
    // repeated for the same width on the same layout.
    for (auto _ : state) layout->prepareGeometry(kWidth);
}
BENCHMARK(BM_PrepareGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace
