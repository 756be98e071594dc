#pragma once

// Small layouts built by the tests.

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>

#include "ScoreLayout.h"

// Readable rectangles in test failures.
inline void PrintTo(const LayoutRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// Pages of the given aspect covering their whole sheet, each with
// `systemsPerPage` systems stacked in even bands and `notesPerSystem` notes a
// beat apart, linked in reading order, cursor speeds computed.
inline void buildGridLayout(ScoreLayout& layout, int pages, int systemsPerPage, int notesPerSystem,
                            float aspect = 0.75f) {
    LayoutSystem* previous = nullptr;
    int id = 0;
    for (int p = 0; p < pages; ++p) {
        auto* page = new LayoutPage(&layout, aspect);
        page->x = 0.0f;
        page->y = 0.0f;
        page->w = 1.0f;
        page->h = 1.0f;
        page->staffSpaceV = 0.01f;
        page->staffSpace = page->staffSpaceV / aspect;
        for (int s = 0; s < systemsPerPage; ++s) {
            auto* system = new LayoutSystem(page);
            system->x = 0.05f;
            system->w = 0.9f;
            system->y = 0.05f + 0.9f * static_cast<float>(s) / static_cast<float>(systemsPerPage);
            system->h = 0.6f * 0.9f / static_cast<float>(systemsPerPage);
            system->lines = {0.0f, system->h * 0.5f};
            if (previous) previous->setNext(system);
            previous = system;
            for (int n = 0; n < notesPerSystem; ++n) {
                auto* note = new LayoutNote(system);
                note->id = id;
                note->pitch = 40 + id % 24;
                note->start = static_cast<float>(id);
                note->duration = 1.0f;
                note->x = 0.05f + 0.9f * static_cast<float>(n) / static_cast<float>(notesPerSystem);
                note->y = 0.3f;
                note->staffY = 0.25f;
                note->staffPosition = static_cast<float>(id % 9) * 0.5f;
                ++id;
            }
        }
    }
    layout.computeCursorSpeeds();
}

// Pages of differing aspects and margins, systems and notes at random places;
// the seed is printed so that a failure can be replayed. With distinctAspects
// > 0 the pages cycle through that many aspects, so several pages share one
// height.
inline void buildRandomLayout(ScoreLayout& layout, uint32_t seed, int pages, int distinctAspects = 0) {
    std::printf("random layout seed: %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    LayoutSystem* previous = nullptr;
    int id = 0;
    for (int p = 0; p < pages; ++p) {
        float aspect = 0.5f + unit(rng);
        if (distinctAspects > 0) aspect = 0.5f + 0.25f * static_cast<float>(p % distinctAspects);
        auto* page = new LayoutPage(&layout, aspect);
        page->x = 0.1f * unit(rng);
        page->y = 0.1f * unit(rng);
        page->w = 1.0f - page->x - 0.1f * unit(rng);
        page->h = 1.0f - page->y - 0.1f * unit(rng);
        page->staffSpace = 0.005f + 0.01f * unit(rng);
        page->staffSpaceV = 0.005f + 0.01f * unit(rng);
        const int systems = 1 + static_cast<int>(rng() % 5);
        for (int s = 0; s < systems; ++s) {
            auto* system = new LayoutSystem(page);
            system->x = 0.1f * unit(rng);
            system->w = 1.0f - system->x;
            system->y = static_cast<float>(s) / static_cast<float>(systems);
            system->h = 0.8f / static_cast<float>(systems);
            system->lines = {0.0f, 0.5f * system->h * unit(rng)};
            if (previous) previous->setNext(system);
            previous = system;
            const int count = static_cast<int>(rng() % 8);
            for (int n = 0; n < count; ++n) {
                auto* note = new LayoutNote(system);
                note->id = id++;
                note->x = unit(rng);
                note->y = unit(rng);
                note->staffY = unit(rng);
                note->staffPosition = static_cast<float>(rng() % 17) * 0.5f - 2.0f;
                note->pitch = static_cast<int32_t>(rng() % 60);
                note->start = static_cast<float>(id) * 0.5f;
                note->duration = 0.5f;
            }
        }
    }
    // Some notes run on into the system of the following note.
    for (size_t i = 0; i + 1 < layout.notes.size(); ++i)
        if (rng() % 2 == 0) layout.notes[i]->setEndSystem(layout.notes[i + 1]->system);
    layout.computeCursorSpeeds();
}
