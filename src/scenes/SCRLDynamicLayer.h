#pragma once
// The score game's overlay of drawing primitives: the playback cursor,
// coloured by the last pitch verdict, the brackets of the loop range, and
// the evaluation marks: for each note under evaluation a row of one-point
// columns that grows with the cursor, green where the pitch was right and
// red where it was wrong. It can also draw boxes and three debug drawings
// (a 50-point grid, the page layout, a keyboard of the score's key), which
// the running program leaves off. The presentation layer creates it and
// forwards every call to it.
//
// Threads: addMarkRow, markProgress, syncMarkCursor and removeMarkRow may
// run on the evaluator's thread; draw, the setters, clearMarkRows,
// clearBoxesFrom, setLayout and removeMarkRow(-1) run on the main thread.
// The mark lock guards the rows and the boxes: every change holds it, and
// draw only tries it, drawing no marks in a frame where it is busy. The
// verdict, lastMarkX and the cursor x are atomic (relaxed order).

#include "SCRLCanvas.h"

#include "cocoa/CCGeometry.h"
#include "layers_scenes/CCLayer.h"

#include <atomic>
#include <mutex>
#include <vector>

class ScoreLayout;

class SCRLDynamicLayer : public engine2d::CCLayerRGBA {
public:
    // Columns are drawn at most at this x (the stored values stay as they are).
    static constexpr int kMaxDrawnColumn = 2000;
    // A verdict adds at most this many columns.
    static constexpr int kMaxNewColumns = 20;

    struct MarkRow {
        int key = 0;       // the note's id
        float y = 0.0f;    // top of the note head, downward from the layer top
        float h = 0.0f;    // height of the note head
        int lastX = 0;     // x of the last column added
        std::vector<int> green;
        std::vector<int> red;
    };
    struct MarkBox {
        float x = 0.0f;
        float y = 0.0f;  // downward from the top
        float h = 0.0f;
        int key = 0;
    };
    // Four ints: x, top, bottom and a spare value that is kept, not read.
    struct Span {
        int x = 0;
        int top = 0;
        int bottom = 0;
        int spare = 0;
    };

    explicit SCRLDynamicLayer(const engine2d::CCSize& size);
    ~SCRLDynamicLayer() override;

    void draw() override;
    // Has no effect; kept for the layer's callers.
    virtual void reservedHook(int value);

    // Stores the layout and removes every mark row; none draws nothing.
    void setLayout(ScoreLayout* layout);
    ScoreLayout* getLayout() const { return m_layout; }
    // Cursor: top and bottom measured downward from the layer's top.
    void setCursorRect(int x, int top, int bottom, int spare);
    // Brackets, in layer coordinates (y upward); each call shows its bracket.
    void setLoopStartRect(int x, int top, int bottom, int spare);
    void setLoopEndRect(int x, int top, int bottom, int spare);
    // dx moves the cursor, dy the key keyboard.
    void setOffset(int dx, int dy);
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    void setMarksVisible(bool visible) { m_marksVisible = visible; }
    void setLoopStartVisible(bool visible) { m_loopStartVisible = visible; }
    void setLoopEndVisible(bool visible) { m_loopEndVisible = visible; }
    void setGridVisible(bool visible) { m_gridVisible = visible; }
    void setLayoutOverlayVisible(bool visible) { m_layoutOverlayVisible = visible; }
    void setKeyVisible(bool visible) { m_keyVisible = visible; }
    void setSize(const engine2d::CCSize& size) { m_size = size; }
    void setLineWidthHint(float hint) { m_lineWidthHint = hint; }

    // A new row for the note, starting at the last mark column (at least 0).
    void addMarkRow(int key, float y, float h);
    // A pitch verdict for the note: the cursor takes its colour, and the
    // row's green or red list grows up to the cursor x (at most
    // kMaxNewColumns values). Nothing happens for a key without a row.
    void markProgress(int key, bool correct);
    // The last mark column becomes the cursor x.
    void syncMarkCursor();
    // The cursor turns black; unless the key is -1, the note's first row goes.
    void removeMarkRow(int key);
    void clearMarkRows();
    // Replaces the first box of the key, or adds one.
    void setBox(int key, float y, float h, float x);
    // 0 removes every box; otherwise the boxes from the index on get height 0.
    void clearBoxesFrom(unsigned index);

    // Where the drawing goes (the engine's primitives unless a test says).
    void setCanvas(SCRLCanvas* canvas) { m_canvas = canvas; }

    // Readers for tests and the presentation layer.
    engine2d::CCSize getSize() const { return m_size; }
    int getCursorVerdict() const { return m_cursorVerdict.load(std::memory_order_relaxed); }
    int getLastMarkX() const { return m_lastMarkX.load(std::memory_order_relaxed); }
    Span getCursor() const;
    Span getLoopStart() const { return m_loopStart; }
    Span getLoopEnd() const { return m_loopEnd; }
    int getOffsetX() const { return m_offsetX; }
    int getOffsetY() const { return m_offsetY; }
    int getKeyCountdown() const { return m_keyCountdown; }
    float getLineWidthHint() const { return m_lineWidthHint; }
    bool isCursorVisible() const { return m_cursorVisible; }
    bool isMarksVisible() const { return m_marksVisible; }
    bool isLoopStartVisible() const { return m_loopStartVisible; }
    bool isLoopEndVisible() const { return m_loopEndVisible; }
    bool isGridVisible() const { return m_gridVisible; }
    bool isLayoutOverlayVisible() const { return m_layoutOverlayVisible; }
    bool isKeyVisible() const { return m_keyVisible; }
    // Copies taken under the mark lock.
    std::vector<MarkRow> copyMarkRows() const;
    std::vector<MarkBox> copyBoxes() const;
    // The mark lock, so that a test can hold it over a frame.
    std::mutex& markLock() { return m_markLock; }

    // The key keyboard for a pitch class (debug).
    void drawKey(int pitchClass);

private:
    void drawCursor();
    void drawLoopBrackets();
    void drawGrid();
    void drawLayoutOverlay();
    void drawMarks();

    ScoreLayout* m_layout = nullptr;
    engine2d::CCSize m_size;
    bool m_gridVisible = false;
    bool m_layoutOverlayVisible = false;
    bool m_keyVisible = false;
    bool m_cursorVisible = true;
    bool m_marksVisible = true;
    bool m_loopStartVisible = true;
    bool m_loopEndVisible = true;
    float m_lineWidthHint = 0.0f;
    std::atomic<int> m_cursorVerdict{0};
    std::atomic<int> m_cursorX{0};
    int m_cursorTop = 0;
    int m_cursorBottom = 0;
    int m_cursorSpare = 0;
    Span m_loopStart;
    Span m_loopEnd;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_keyCountdown = 100;
    std::atomic<int> m_lastMarkX{-1};
    mutable std::mutex m_markLock;
    std::vector<MarkRow> m_markRows;
    std::vector<MarkBox> m_boxes;
    // draw's copies, kept between frames so that their storage is reused.
    std::vector<MarkRow> m_drawRows;
    std::vector<MarkBox> m_drawBoxes;
    SCRLCanvas* m_canvas;
};
