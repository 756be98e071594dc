#pragma once

#include <cstdint>

#include "LayoutRect.h"

class LayoutSystem;

// One played note or rest of the layout, placed in fractions of its system.
class LayoutNote {
public:
    // Registers the note at the end of the notes of the system's score; the
    // score owns it from then on.
    explicit LayoutNote(LayoutSystem* system);

    // A copy keeps position, timing and identity but starts with cursor speed
    // 0.0 and is registered nowhere: hand it to ScoreLayout::appendNote.
    LayoutNote(const LayoutNote& other);
    LayoutNote& operator=(const LayoutNote&) = delete;

    LayoutSystem* system;
    LayoutSystem* endSystem = nullptr;
    int32_t id = -1;
    int32_t staff = -1;
    int32_t voice = -1;
    int32_t spare = 0;
    float x = 0.0f;
    float y = 0.0f;
    float staffY = 0.0f;
    float staffPosition = 0.0f;
    float tempo = 0.0f;
    int32_t pitch = 0;
    float start = 0.0f;
    float duration = 0.0f;
    int32_t beats = 4;
    int32_t beatType = 4;
    bool breakFlag = false;
    float cursorSpeed = 0.0f;  // fractions of the system width per beat
    float spareF1 = 0.0f;
    float spareF2 = 0.0f;

    void setEndSystem(LayoutSystem* s) { endSystem = s; }
    // True when the cursor run ends in another system (or no end system is set).
    bool spansSystems() const { return endSystem != system; }
    int32_t pageIndex() const;
    bool isBreak() const { return breakFlag; }
    void setBreak(bool b) { breakFlag = b; }

    // Geometry for a page width W; the W-only forms take H from the page of
    // the note's system.
    LayoutRect systemRect(int32_t W) const;
    LayoutRect systemRect(int32_t W, int32_t H) const;
    float systemTop(int32_t W) const;
    float systemTop(int32_t W, int32_t H) const;
    float yPosition(int32_t W) const;
    float yPosition(int32_t W, int32_t H) const;
    float staffLineY(int32_t W) const;
    float staffLineY(int32_t W, int32_t H) const;
    float staffHeight(int32_t W) const;
    float staffHeight(int32_t W, int32_t H) const;
    // Zero-width cursor at time t (beats).
    LayoutRect cursorRect(int32_t W, float t) const;
    LayoutRect cursorRect(int32_t W, int32_t H, float t) const;
    // Note head in score space and within its own page.
    LayoutRect headRect(int32_t W) const;
    LayoutRect headRect(int32_t W, int32_t H) const;
    LayoutRect localHeadRect(int32_t W) const;
    LayoutRect localHeadRect(int32_t W, int32_t H) const;

private:
    int32_t ownPageHeight(int32_t W) const;
};
