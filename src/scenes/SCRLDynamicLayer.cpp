/*
 * Draws what moves over the score: cursor, loop brackets, verdict columns and boxes, with an
 * optional grid, layout overlay and keyboard. Setters store state and draw paints it in a fixed
 * order, later parts over earlier ones. The evaluator changes the mark rows while the main thread
 * draws, so rows and boxes are guarded by m_markLock, and the cursor x, last mark x and verdict
 * are relaxed atomics. Columns appear only for a row made by addMarkRow, and only after
 * syncMarkCursor has stored a cursor x above 0.
 */
#include "SCRLDynamicLayer.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "MusicUtils.h"
#include "ScoreLayout.h"

#include <algorithm>

using namespace engine2d;

namespace {

constexpr ccColor4F kGreenColumn{0.0f, 1.0f, 0.0f, 0.2f};
constexpr ccColor4F kRedColumn{1.0f, 0.0f, 0.0f, 0.2f};
constexpr ccColor4F kBox{0.0f, 0.8f, 0.6f, 0.8f};
constexpr ccColor4F kBracket{0.0f, 0.6f, 0.0f, 0.5f};

} // namespace

SCRLDynamicLayer::SCRLDynamicLayer(const CCSize& size) : m_size(size), m_canvas(SCRLCanvas::engine()) {}

SCRLDynamicLayer::~SCRLDynamicLayer() = default;

void SCRLDynamicLayer::reservedHook(int) {}

// The rows go because their positions belong to the old layout; the boxes, the cursor and the last
// mark x stay. With a null layout, draw paints nothing.
void SCRLDynamicLayer::setLayout(ScoreLayout* layout)
{
    m_layout = layout;
    clearMarkRows();
}

void SCRLDynamicLayer::setCursorRect(int x, int top, int bottom, int spare)
{
    // A relaxed store orders nothing else: a reader on another thread may see the new x with the
    // old top and bottom, so only x is fit for use across threads.
    m_cursorX.store(x, std::memory_order_relaxed);
    m_cursorTop = top;
    m_cursorBottom = bottom;
    m_cursorSpare = spare;
}

SCRLDynamicLayer::Span SCRLDynamicLayer::getCursor() const
{
    return Span{m_cursorX.load(std::memory_order_relaxed), m_cursorTop, m_cursorBottom, m_cursorSpare};
}

// Storing the span also shows the bracket. Unlike the cursor's, these values are drawn as given,
// neither flipped at the layer's height nor shifted by the offset, so the caller passes layer
// coordinates.
void SCRLDynamicLayer::setLoopStartRect(int x, int top, int bottom, int spare)
{
    m_loopStart = Span{x, top, bottom, spare};
    m_loopStartVisible = true;
}

void SCRLDynamicLayer::setLoopEndRect(int x, int top, int bottom, int spare)
{
    m_loopEnd = Span{x, top, bottom, spare};
    m_loopEndVisible = true;
}

// dx shifts only the drawn cursor and dy only the keyboard. Mark columns are placed from the
// unshifted cursor x.
void SCRLDynamicLayer::setOffset(int dx, int dy)
{
    m_offsetX = dx;
    m_offsetY = dy;
}

// Keys are not checked for duplicates. Lookups take the first match, so a second row with the same
// key gets no columns until the first is removed.
void SCRLDynamicLayer::addMarkRow(int key, float y, float h)
{
    MarkRow row;
    row.key = key;
    row.y = y;
    row.h = h;
    // The row starts after the last column placed so far, in whichever row, so it does not cover
    // ground from before it existed. A negative value becomes 0.
    row.lastX = std::max(m_lastMarkX.load(std::memory_order_relaxed), 0);
    std::lock_guard<std::mutex> lock(m_markLock);
    m_markRows.push_back(std::move(row));
}

// Gives the row the columns the cursor has crossed since its last one: with lastX 100 and the
// cursor at 103, it adds 101, 102 and 103 to the list of the verdict's colour. An unknown key
// changes nothing, not even the cursor's colour.
void SCRLDynamicLayer::markProgress(int key, bool correct)
{
    std::lock_guard<std::mutex> lock(m_markLock);
    auto row = std::find_if(m_markRows.begin(), m_markRows.end(), [key](const MarkRow& r) { return r.key == key; });
    if (row == m_markRows.end()) {
        return;
    }
    // 2 is correct, 1 is wrong, and 0, stored by removeMarkRow, is no verdict; drawCursor maps
    // them to green, red and black.
    m_cursorVerdict.store(correct ? 2 : 1, std::memory_order_relaxed);
    if (m_lastMarkX.load(std::memory_order_relaxed) <= 0) {
        // No column has been placed since the marks started: the first
        // verdict only colours the cursor.
        return;
    }
    // Both lists share the row's lastX, so after a change of verdict one colour goes on where the
    // other stopped.
    std::vector<int>& list = correct ? row->green : row->red;
    const int cursorX = m_cursorX.load(std::memory_order_relaxed);
    // An empty list goes on even with the cursor behind lastX: no column is added, but lastX falls
    // back to the cursor. With lastX 120 and the cursor at 100, the next step to 101 is then
    // marked.
    if (!list.empty() && row->lastX >= cursorX) {
        return;
    }
    // At most kMaxNewColumns values per verdict: a jump of the cursor (a
    // seek, a stalled tick) leaves a gap rather than a long run of work.
    int added = 0;
    for (int x = row->lastX + 1; x <= cursorX && added < kMaxNewColumns; ++x, ++added) {
        list.push_back(x);
    }
    // Taken from the cursor even when the cap ended the loop early, so the next verdict continues
    // from the cursor and not from inside the gap.
    row->lastX = cursorX;
    m_lastMarkX.store(cursorX, std::memory_order_relaxed);
}

// Opens marking at the cursor's present x. Rows added later start after it; rows already there
// keep their own lastX.
void SCRLDynamicLayer::syncMarkCursor()
{
    m_lastMarkX.store(m_cursorX.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void SCRLDynamicLayer::removeMarkRow(int key)
{
    // The verdict is cleared whether or not the key has a row; key -1 asks for that alone and
    // leaves the rows untouched.
    m_cursorVerdict.store(0, std::memory_order_relaxed);
    if (key == -1) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_markLock);
    auto row = std::find_if(m_markRows.begin(), m_markRows.end(), [key](const MarkRow& r) { return r.key == key; });
    if (row != m_markRows.end()) {
        m_markRows.erase(row);
    }
}

void SCRLDynamicLayer::clearMarkRows()
{
    std::lock_guard<std::mutex> lock(m_markLock);
    m_markRows.clear();
}

// Keeps one box per key: a known key is overwritten in place, so it holds its index, which is what
// clearBoxesFrom counts by.
void SCRLDynamicLayer::setBox(int key, float y, float h, float x)
{
    std::lock_guard<std::mutex> lock(m_markLock);
    auto box = std::find_if(m_boxes.begin(), m_boxes.end(), [key](const MarkBox& b) { return b.key == key; });
    if (box != m_boxes.end()) {
        *box = MarkBox{x, y, h, key};
    } else {
        m_boxes.push_back(MarkBox{x, y, h, key});
    }
}

void SCRLDynamicLayer::clearBoxesFrom(unsigned index)
{
    std::lock_guard<std::mutex> lock(m_markLock);
    if (index == 0) {
        m_boxes.clear();
        return;
    }
    // The entries stay and only lose their height, so keys and order survive and a later setBox
    // can bring a box back. With four boxes and index 2, the last two flatten; an index past the
    // end changes nothing.
    for (size_t i = index; i < m_boxes.size(); ++i) {
        m_boxes[i].h = 0.0f;
    }
}

std::vector<SCRLDynamicLayer::MarkRow> SCRLDynamicLayer::copyMarkRows() const
{
    // The copy is made under the lock, so the caller can walk it while the evaluator goes on
    // changing the rows.
    std::lock_guard<std::mutex> lock(m_markLock);
    return m_markRows;
}

std::vector<SCRLDynamicLayer::MarkBox> SCRLDynamicLayer::copyBoxes() const
{
    std::lock_guard<std::mutex> lock(m_markLock);
    return m_boxes;
}

void SCRLDynamicLayer::draw()
{
    // drawCursor and drawLayoutOverlay use m_layout without a check of their own and rely on this
    // one.
    if (!m_layout) {
        return;
    }
    drawCursor();
    drawLoopBrackets();
    if (m_gridVisible) {
        drawGrid();
    }
    if (m_layoutOverlayVisible) {
        drawLayoutOverlay();
    }
    if (m_marksVisible) {
        drawMarks();
    }
}

void SCRLDynamicLayer::drawCursor()
{
    m_canvas->enableLineSmoothing();
    ccColor4F color{0.0f, 0.0f, 0.0f, 0.8f};
    switch (m_cursorVerdict.load(std::memory_order_relaxed)) {
    case 2:
        color = ccColor4F{0.0f, 1.0f, 0.0f, 0.8f};
        break;
    case 1:
        color = ccColor4F{1.0f, 0.0f, 0.0f, 0.8f};
        break;
    default:
        break;
    }
    m_canvas->setColor(color.r, color.g, color.b, color.a);
    if (m_cursorVisible) {
        const float H = m_size.height;
        const float x = static_cast<float>(m_cursorX.load(std::memory_order_relaxed) + m_offsetX);
        // The bar is 2 wide and reaches 50 past the span at both ends: top 200 and bottom 300 in a
        // layer 1000 high give y from 850 down to 650.
        m_canvas->solidRect(CCPoint(x - 1.0f, H - static_cast<float>(m_cursorTop - 50)),
                            CCPoint(x + 1.0f, H - static_cast<float>(m_cursorBottom + 50)), color);
    }
    if (m_keyVisible) {
        drawKey(m_layout->keyTonic);
    }
}

void SCRLDynamicLayer::drawLoopBrackets()
{
    // The sign of serif tells the two brackets apart: at x 100 the start's serifs run from 97 to
    // 116, the end's from 103 to 84.
    const auto bracket = [this](const Span& s, float serif) {
        const float x = static_cast<float>(s.x);
        const float top = static_cast<float>(s.top);
        const float bottom = static_cast<float>(s.bottom);
        m_canvas->setColor(kBracket.r, kBracket.g, kBracket.b, kBracket.a);
        m_canvas->solidRect(CCPoint(x - 3.0f, top), CCPoint(x + 3.0f, bottom), kBracket);
        // The serifs point into the range: right from the start, left from the end.
        const float from = serif > 0.0f ? x - 3.0f : x + 3.0f;
        m_canvas->solidRect(CCPoint(from, top), CCPoint(x + serif, top + 2.0f), kBracket);
        m_canvas->solidRect(CCPoint(from, bottom), CCPoint(x + serif, bottom + 2.0f), kBracket);
    };
    if (m_loopStartVisible) {
        bracket(m_loopStart, 16.0f);
    }
    if (m_loopEndVisible) {
        bracket(m_loopEnd, -16.0f);
    }
}

void SCRLDynamicLayer::drawGrid()
{
    const float W = m_size.width;
    for (int pass = 0; pass < 2; ++pass) {
        // Twenty lines each way, at 0 to 950, whatever the layer's size; the one at 50 has a
        // stronger alpha to stand out.
        for (int i = 0; i <= 950; i += 50) {
            m_canvas->setColor(0.0f, 0.0f, 0.4f, i == 50 ? 0.2f : 0.05f);
            const float v = static_cast<float>(i);
            if (pass == 0) {
                m_canvas->line(CCPoint(0.0f, v), CCPoint(W, v));
            } else {
                // The vertical lines reach the width, as the horizontal ones do.
                m_canvas->line(CCPoint(v, 0.0f), CCPoint(v, W));
            }
        }
    }
}

void SCRLDynamicLayer::drawLayoutOverlay()
{
    const int W = static_cast<int>(m_size.width);
    const float H = m_size.height;
    // Layout y grows downward and canvas y upward: in a layer 1000 high, a rectangle at y 100 with
    // height 50 gets origin y 900 and corner y 850.
    const auto flipped = [H](const LayoutRect& r, CCPoint* origin, CCPoint* corner) {
        *origin = CCPoint(static_cast<float>(r.x), H - static_cast<float>(r.y));
        *corner = CCPoint(static_cast<float>(r.x + r.w), H - static_cast<float>(r.y + r.h));
    };
    CCPoint a;
    CCPoint b;
    for (const LayoutPage* page : m_layout->pages) {
        flipped(page->rect(W), &a, &b);
        m_canvas->setColor(1.0f, 0.0f, 0.0f, 0.3f);
        m_canvas->rect(a, b);
        m_canvas->solidRect(a, b, ccColor4F{0.0f, 0.0f, 0.0f, 0.07f});
    }
    for (const LayoutSystem* system : m_layout->systems) {
        const LayoutRect r = system->rect(W);
        flipped(r, &a, &b);
        m_canvas->setColor(0.0f, 0.0f, 1.0f, 0.3f);
        m_canvas->rect(a, b);
        m_canvas->setColor(0.6f, 0.0f, 0.8f, 0.5f);
        for (size_t i = 0; i < system->lines.size(); ++i) {
            const float y = H - system->lineY(static_cast<int32_t>(i), W);
            m_canvas->line(CCPoint(static_cast<float>(r.x), y), CCPoint(static_cast<float>(r.x + r.w), y));
        }
    }
    m_canvas->setColor(0.4f, 0.7f, 0.0f, 0.3f);
    for (const LayoutNote* note : m_layout->notes) {
        const LayoutRect c = note->cursorRect(W, note->start);
        const float x = static_cast<float>(c.x + 4);
        m_canvas->line(CCPoint(x, H - static_cast<float>(c.y)), CCPoint(x, H - static_cast<float>(c.y + c.h)));
    }
}

// Draws one octave, centred across the layer, with the tones of the triad built on pitchClass
// tinted blue. The white keys must come first, since the black ones are painted over their edges.
void SCRLDynamicLayer::drawKey(int pitchClass)
{
    constexpr float kWidth = 320.0f;
    constexpr float kKeyHeight = 120.0f;
    constexpr float kWhite = kWidth / 7.0f;
    constexpr float kBlack = kWhite / 1.5f;
    const ChordTones triad = buildTriad(pitchClass, 0);
    const float left = m_size.width / 2.0f - kWidth / 2.0f;
    const float bottom = m_size.height / 2.0f + 100.0f + static_cast<float>(m_offsetY);
    const float top = bottom + kKeyHeight;
    const ccColor4F white{1.0f, 1.0f, 1.0f, 1.0f};
    // The panel is 60 taller than the keys, which leaves a blank strip above them.
    m_canvas->solidRect(CCPoint(left, bottom), CCPoint(left + kWidth, top + 60.0f), white);
    m_canvas->setColor(0.0f, 0.0f, 0.0f, 0.8f);
    m_canvas->rect(CCPoint(left, bottom), CCPoint(left + kWidth, top + 60.0f));
    for (int i = 0; i < 7; ++i) {
        const CCPoint a(left + static_cast<float>(i) * kWhite, bottom);
        const CCPoint b(left + static_cast<float>(i + 1) * kWhite, top);
        if (chordContains(triad, whiteKeySemitone(i))) {
            m_canvas->solidRect(a, b, ccColor4F{0.5f, 0.5f, 1.0f, 0.8f});
        }
        m_canvas->setColor(0.0f, 0.0f, 0.0f, 0.8f);
        m_canvas->rect(a, b);
    }
    // Black keys sit over the gaps between white keys, all but the third
    // (between E and F), and reach two thirds of the way down.
    int black = 0;
    for (int gap = 1; gap <= 6; ++gap) {
        if (gap == 3) {
            continue;
        }
        // gap counts the edges between white keys and black the black keys from the left: gaps 1,
        // 2, 4, 5 and 6 give black 0 to 4.
        const float centre = left + static_cast<float>(gap) * kWhite;
        const bool inTriad = chordContains(triad, blackKeySemitone(black));
        m_canvas->solidRect(CCPoint(centre - kBlack / 2.0f, top - kKeyHeight * 2.0f / 3.0f),
                            CCPoint(centre + kBlack / 2.0f, top),
                            inTriad ? ccColor4F{0.5f, 0.5f, 0.9f, 1.0f} : ccColor4F{0.1f, 0.1f, 0.1f, 1.0f});
        ++black;
    }
    // Counts drawn frames, not time: draw gets here only while the keyboard is visible and a
    // layout is set.
    --m_keyCountdown;
}

void SCRLDynamicLayer::drawMarks()
{
    {
        std::unique_lock<std::mutex> lock(m_markLock, std::try_to_lock);
        if (!lock.owns_lock()) {
            // The evaluator is changing the rows: no marks this frame
            // rather than a wait on the main thread.
            return;
        }
        // Copied so that the lock is held for the copying alone and not through the drawing calls
        // below.
        m_drawRows = m_markRows;
        m_drawBoxes = m_boxes;
    }
    const float H = m_size.height;
    // Neighbouring columns of one list (x, x + 1, ...) are drawn as one
    // rectangle: the same pixels as a rectangle per column, in one draw
    // call instead of many. Values at or past the limit are all drawn at
    // it, one on top of the other, as separate columns.
    const auto columns = [this, H](const std::vector<int>& values, size_t count, const MarkRow& row,
                                   const ccColor4F& color) {
        // Columns fill the middle three fifths of the row: y 100 and h 50 in a layer 1000 high
        // give 890 down to 860.
        const float top = H - (row.y + 0.2f * row.h);
        const float bottom = H - (row.y + 0.8f * row.h);
        size_t i = 0;
        while (i < count) {
            const int first = std::min(values[i], kMaxDrawnColumn);
            int last = first;
            size_t j = i + 1;
            if (first < kMaxDrawnColumn) {
                // The values 10, 11, 12, 15 become two rectangles, from 10 to 13 and from 15 to
                // 16, as each column is 1 wide.
                while (j < count && values[j] == last + 1 && values[j] < kMaxDrawnColumn) {
                    last = values[j];
                    ++j;
                }
            }
            m_canvas->solidRect(CCPoint(static_cast<float>(first), top), CCPoint(static_cast<float>(last + 1), bottom),
                                color);
            i = j;
        }
    };
    for (const MarkRow& row : m_drawRows) {
        columns(row.green, row.green.size(), row, kGreenColumn);
        // The newest red column is left out.
        columns(row.red, row.red.empty() ? 0 : row.red.size() - 1, row, kRedColumn);
    }
    // A box is a bar 2 wide over its full height; one flattened by clearBoxesFrom has height 0 and
    // so covers no area.
    for (const MarkBox& box : m_drawBoxes) {
        m_canvas->solidRect(CCPoint(box.x, H - (box.y + box.h)), CCPoint(box.x + 2.0f, H - box.y), kBox);
    }
}
