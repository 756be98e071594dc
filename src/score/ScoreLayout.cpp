#include "ScoreLayout.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "LayoutMath.h"

using layoutmath::truncPx;

ScoreLayout::ScoreLayout() = default;

ScoreLayout::~ScoreLayout() {
    // Notes may sit both in `notes` and in the registry, or in only one of them.
    std::unordered_set<LayoutNote*> noteSet(ownedNotes_.begin(), ownedNotes_.end());
    noteSet.insert(notes.begin(), notes.end());
    for (LayoutNote* n : noteSet) delete n;
    std::unordered_set<LayoutSystem*> systemSet(ownedSystems_.begin(), ownedSystems_.end());
    systemSet.insert(systems.begin(), systems.end());
    for (LayoutSystem* s : systemSet) delete s;
    std::unordered_set<LayoutPage*> pageSet(ownedPages_.begin(), ownedPages_.end());
    pageSet.insert(pages.begin(), pages.end());
    for (LayoutPage* p : pageSet) delete p;
}

float ScoreLayout::length() const {
    float value = 0.0f;
    for (const LayoutNote* n : notes) {
        const float end = n->start + n->duration;
        if (end > value) value = end;
    }
    return value;
}

int32_t ScoreLayout::beatsPerMeasure() const {
    for (const LayoutNote* n : notes)
        if (n->beats > 0) return n->beats;
    return 4;
}

LayoutNote* ScoreLayout::findNoteById(int32_t id) const {
    for (LayoutNote* n : notes)
        if (n->id == id) return n;
    return nullptr;
}

void ScoreLayout::computeCursorSpeeds() {
    const size_t count = notes.size();
    for (size_t i = 0; i < count; ++i) {
        LayoutNote* note = notes[i];
        if (i + 1 == count) {
            note->cursorSpeed = note->duration > 0.0f ? (1.0f - note->x) / note->duration : 0.0f;
            continue;
        }
        const LayoutNote* next = notes[i + 1];
        const float d = next->start - note->start;
        float speed = 0.0f;
        if (next->system != note->system && d > 0.0f) {
            speed = note->duration > 0.0f ? (1.0f - note->x) / d : 0.0f;
        } else if (d < 0.0f) {
            speed = note->duration > 0.0f ? (1.0f - note->x) / note->duration : 0.0f;
        } else if (d == 0.0f) {
            speed = 0.0f;
        } else if (d > 0.0f) {
            speed = (next->x - note->x) / d;
        }
        // A NaN difference matches no case and leaves the cursor standing.
        note->cursorSpeed = speed;
    }
}

void ScoreLayout::appendNote(LayoutNote* note) {
    if (!note) return;
    notes.push_back(note);
    ownedNotes_.push_back(note);
}

void ScoreLayout::prepareGeometry(int32_t W) {
    for (LayoutPage* page : pages) page->prepared_.ready = false;
    for (LayoutSystem* system : systems) system->prepared_.ready = false;
    // A page's offsets are sums over the pages before it, scaled by its own
    // height. Pages of one height share one running sum, continued page by
    // page: the additions happen in the same order and precision as summing
    // from the first page each time, without the quadratic cost on long scores.
    struct RunningSums {
        size_t upto = 0;  // pages [0, upto) are summed
        float stack = 0.0f;
        float sum = 0.0f;
    };
    std::unordered_map<int32_t, RunningSums> byHeight;
    for (LayoutPage* page : pages) {
        const int32_t H = page->pageHeight(W);
        const float fh = layoutmath::f(H);
        const size_t end = std::min(static_cast<size_t>(std::max(page->index, 0)), pages.size());
        RunningSums& run = byHeight[H];
        if (run.upto > end) run = RunningSums{};
        for (; run.upto < end; ++run.upto) {
            const LayoutPage* before = pages[run.upto];
            run.stack += layoutmath::f(layoutmath::roundPx(fh * (before->y + before->h))) / fh;
            run.sum += (before->y + before->h) * fh;
        }
        LayoutPage::Prepared p;
        p.W = W;
        p.H = H;
        p.stack = run.stack;
        p.topSum = run.sum;
        p.bottomSum = run.sum;
        if (end < pages.size()) p.bottomSum += (pages[end]->y + pages[end]->h) * fh;
        p.rect = page->rectWithStack(W, H, p.stack);
        p.ready = true;
        page->prepared_ = p;
    }
    for (LayoutSystem* system : systems) {
        LayoutSystem::Prepared p;
        p.W = W;
        p.H = system->page->pageHeight(W);
        p.rect = system->rect(W, p.H);  // from the prepared page
        p.ready = true;
        system->prepared_ = p;
    }
}

void ScoreLayout::clipToTimeRange(double from, double to) {
    std::vector<LayoutNote*> all;
    all.swap(notes);
    for (LayoutNote* n : all) {
        const double start = static_cast<double>(n->start);
        if (start >= from && start < to) notes.push_back(n);
        n->start = static_cast<float>(start - from);
    }
    // Dropped notes stay owned through the registry (they were registered
    // when created or appended).
}

std::string ScoreLayout::notesText() const {
    std::string text;
    char line[160];
    for (const LayoutNote* n : notes) {
        std::snprintf(line, sizeof line, "ID.%03d: (%d) --%.1f+%.1f <%d>\n", n->id, n->pitch,
                      static_cast<double>(n->start), static_cast<double>(n->duration),
                      truncPx(n->yPosition(1000, 1000)));
        text += line;
    }
    return text;
}

void ScoreLayout::printNotes() const {
    const std::string text = notesText();
    std::fwrite(text.data(), 1, text.size(), stdout);
}
