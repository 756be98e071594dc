#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutRect.h"
#include "LayoutSystem.h"

// Outcome of ScoreLayout::verifyLayoutDump.
struct LayoutCheckReport {
    // 0: page checks failed (or the file is missing or ends early),
    // 1: system checks failed, 2: note checks failed, 3: all passed.
    int32_t stage = 0;
    std::vector<std::string> messages;
};

// The page layout of a score: pages, the systems on them and the notes in
// playing order, all placed by fractions so that one model serves any
// display size.
//
// Threads: built once on the main thread while a lesson loads (builders,
// clipToTimeRange, computeCursorSpeeds, prepareGeometry), then only read, on
// the main thread and on the audio thread (findNoteById and the geometry
// queries). The queries write nothing, so no lock is needed.
//
// Ownership: every page, system and note created for this layout (their
// constructors register them) and every note handed to appendNote belongs
// to the layout and is deleted with it, including notes that clipping or a
// builder later removed from `notes`. Create them with new.
class ScoreLayout {
public:
    ScoreLayout();
    ~ScoreLayout();
    ScoreLayout(const ScoreLayout&) = delete;
    ScoreLayout& operator=(const ScoreLayout&) = delete;

    std::string title;
    std::vector<LayoutNote*> notes;
    std::vector<LayoutSystem*> systems;
    std::vector<LayoutPage*> pages;
    int32_t keyTonic = -1;
    std::string mode;
    float scale = 1.0f;
    bool swing = false;
    bool muted = false;

    // End of the score in beats: the latest start + duration, at least 0.
    float length() const;
    // beats of the first note with a positive beats; 4 when there is none.
    int32_t beatsPerMeasure() const;
    // First note in `notes` with this id, or null.
    LayoutNote* findNoteById(int32_t id) const;
    int32_t noteCount() const { return static_cast<int32_t>(notes.size()); }
    int32_t systemCount() const { return static_cast<int32_t>(systems.size()); }
    int32_t pageCount() const { return static_cast<int32_t>(pages.size()); }
    // Sets the cursorSpeed of every note from its successor in `notes`.
    void computeCursorSpeeds();

    // Appends a note (typically a copy) to `notes` and takes ownership of it.
    void appendNote(LayoutNote* note);

    // Stores every page's offsets in score space for page width W, and the
    // page and system rectangles that follow from them, so the geometry
    // queries for W read them instead of summing over earlier pages. Call it
    // once the page aspects, printable areas and systems are final, and again
    // when they or the display width change. Queries for another width (or
    // height) compute everything themselves.
    void prepareGeometry(int32_t W);

    // Keeps the notes that start in [from, to) and moves the time origin to
    // from (for dropped notes too).
    void clipToTimeRange(double from, double to);

    // One line per note on standard output.
    void printNotes() const;
    // The same lines as text.
    std::string notesText() const;

    // The layout as text (see writeLayoutDump) for a page width of 1000.
    void writeLayoutDump(std::ostream& out) const;
    // Writes the layout text file; returns false when it cannot be written
    // (no partial file is left).
    bool writeLayoutDump(const std::string& path) const;
    // Compares the layout with a layout text file taken as the expected one.
    void verifyLayoutDump(const std::string& path, LayoutCheckReport& report) const;

private:
    friend class LayoutPage;
    friend class LayoutSystem;
    friend class LayoutNote;

    // Everything this layout deletes when it goes.
    std::vector<LayoutPage*> ownedPages_;
    std::vector<LayoutSystem*> ownedSystems_;
    std::vector<LayoutNote*> ownedNotes_;
};
