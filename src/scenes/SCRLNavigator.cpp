#include "SCRLNavigator.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "ScoreLayout.h"
#include "WFClock.h"

#include "base_nodes/CCNode.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace engine2d;

namespace {

const char* const kShadowImage = "VLOne/Background/shadow.png";
const char* const kTrackerImage = "VLOne/Cursors/invisiblecursor.png";

// The number of leading notes that start strictly before the time.
int countStartedBefore(const std::vector<LayoutNote*>& notes, double vtime)
{
    int index = 0;
    const int n = static_cast<int>(notes.size());
    while (index < n && static_cast<double>(notes[static_cast<size_t>(index)]->start) < vtime) {
        ++index;
    }
    return index;
}

// The number of leading notes reached at the time: those that start at or
// before it. A note is reached at its exact start, so a cursor put on a
// note's start stands at that note, not at the end of the note before.
int countReached(const std::vector<LayoutNote*>& notes, double vtime)
{
    int index = 0;
    const int n = static_cast<int>(notes.size());
    while (index < n && static_cast<double>(notes[static_cast<size_t>(index)]->start) <= vtime) {
        ++index;
    }
    return index;
}

// A phase this close to a whole tick counts as the whole tick.
constexpr float kPhaseSlack = 1e-4f;

} // namespace

SCRLNavigator::SCRLNavigator(CCNode* view) : m_view(view), m_viewSize(view ? view->getContentSize() : CCSize()) {}

SCRLNavigator::~SCRLNavigator()
{
    removePages();
    if (m_tracker) {
        m_tracker->removeFromParent();
        delete m_tracker;
    }
}

void SCRLNavigator::removePages()
{
    for (ShadowSprite* page : m_pages) {
        page->removeFromParent();
        delete page;
    }
    m_pages.clear();
}

void SCRLNavigator::setLayout(ScoreLayout* layout)
{
    m_layout = layout;
    removePages();
    if (m_tracker) {
        m_tracker->setPosition(0.0f, 0.0f);
    }
    // Nothing of the score before: its cursor and its scroll would place the
    // new score's first picture where the last one ended (the cursor at its
    // end, the view down the pages) until the first update.
    m_cursor = NavigatorRect();
    setScrollAmount(0.0f);
}

void SCRLNavigator::init(const std::vector<std::string>& pageImages)
{
    if (!m_layout) {
        return;
    }
    const int W = static_cast<int>(m_viewSize.width);
    const int W10 = static_cast<int>(m_viewSize.width * 10.0f);
    // Each page takes its image's aspect, but the placement and the score
    // height below still use the aspects the layout had: the new ones are
    // set once every page is placed.
    std::vector<float> aspects;
    const size_t count = std::min(pageImages.size(), m_layout->pages.size());
    for (size_t i = 0; i < count; ++i) {
        const LayoutPage* layoutPage = m_layout->pages[i];
        const int top = layoutPage->topY(W10) / 10;
        // Every page after the first is pulled up by its index: neighbouring
        // pages overlap by one point per seam.
        const int pulled = top > 0 ? static_cast<int>(i) : 0;
        auto* page = new ShadowSprite(m_view, true);
        page->init(pageImages[i], 0.0f, static_cast<float>(top - pulled), m_viewSize.width);
        page->addShadow(kShadowImage);
        std::printf("LOADING: %s\n", pageImages[i].c_str());
        m_pages.push_back(page);
        m_scoreHeight = static_cast<float>(layoutPage->bottomY(W));
        const float h = page->getScaledHeight();
        // A page whose image did not load keeps its aspect.
        aspects.push_back(h > 0.0f ? page->getScaledWidth() / h : layoutPage->aspect);
    }
    for (size_t i = 0; i < aspects.size(); ++i) {
        m_layout->pages[i]->aspect = aspects[i];
    }
    if (!m_tracker) {
        m_tracker = new ShadowSprite(m_view, true);
        m_tracker->init(kTrackerImage, -100.0f, -100.0f, 0.0f);
    }
    // The tick's queries then read stored offsets that follow the new aspects.
    m_layout->prepareGeometry(W);
}

void SCRLNavigator::seek(double vtime)
{
    const int index = m_layout ? countReached(m_layout->notes, vtime) : 0;
    std::lock_guard<std::mutex> lock(m_indexLock);
    m_index = index;
    m_endPassed = false;
}

int SCRLNavigator::findNoteIndex(double vtime) const
{
    return m_layout ? countStartedBefore(m_layout->notes, vtime) : 0;
}

int SCRLNavigator::getIndex() const
{
    std::lock_guard<std::mutex> lock(m_indexLock);
    return m_index;
}

void SCRLNavigator::resetIndex()
{
    std::lock_guard<std::mutex> lock(m_indexLock);
    m_index = 0;
    m_endPassed = false;
}

void SCRLNavigator::update(double vtime)
{
    update(vtime, 1.0f);
}

void SCRLNavigator::update(double vtime, float ticks)
{
    if (!m_layout) {
        return;
    }
    const std::vector<LayoutNote*>& notes = m_layout->notes;
    const int n = static_cast<int>(notes.size());
    if (n == 0) {
        return;
    }
    const LayoutNote* last = notes.back();
    const double lastEnd = static_cast<double>(last->start) + static_cast<double>(last->duration);
    int index = 0;
    {
        std::lock_guard<std::mutex> lock(m_indexLock);
        // Forward only: a jump back is a seek.
        bool advanced = false;
        while (m_index < n && vtime >= static_cast<double>(notes[static_cast<size_t>(m_index)]->start)) {
            ++m_index;
            advanced = true;
        }
        if (advanced && m_index == n && vtime >= lastEnd) {
            m_index = n + 1;
        }
        index = m_index;
        // Where the game stands, for whoever reads the output (the
        // real-window tests wait on these lines, not on the clock).
        if (advanced) {
            const int reached = std::min(m_index, n);
            std::printf("the cursor reaches note %d of %d (from beat %.2f) at beat %.2f, clock %.3f s\n", reached,
                        n, static_cast<double>(notes[static_cast<size_t>(reached - 1)]->start), vtime,
                        systemMonotonicSeconds());
        }
        if (!m_endPassed && m_index >= n && vtime >= lastEnd) {
            m_endPassed = true;
            std::printf("the cursor passes the last note's end (beat %.2f) at beat %.2f, clock %.3f s\n", lastEnd,
                        vtime, systemMonotonicSeconds());
        }
    }
    if (vtime > lastEnd || index > n) {
        return;
    }
    const int W = static_cast<int>(m_viewSize.width);
    const float t = static_cast<float>(vtime);
    bool breakNote = false;
    if (index >= 1) {
        const LayoutNote* current = notes[static_cast<size_t>(index - 1)];
        breakNote = current->isBreak();
        // The staves of the current note and the later notes of its system.
        float minTop = 1000000.0f;
        float maxBottom = -100.0f;
        for (size_t j = static_cast<size_t>(index - 1); j < notes.size() && notes[j]->system == current->system;
             ++j) {
            const float top = notes[j]->staffLineY(W);
            const float bottom = top + notes[j]->staffHeight(W);
            minTop = std::min(minTop, top);
            maxBottom = std::max(maxBottom, bottom);
        }
        const float cursorX = static_cast<float>(current->cursorRect(W, t).x);
        m_cursor.rect = LayoutRect(static_cast<int>(cursorX), static_cast<int>(minTop), 0,
                                   static_cast<int>(maxBottom - minTop));
        m_cursor.lineY = static_cast<int>(current->staffLineY(W));
        cursorMoved(cursorX, minTop);
        if (m_tracker) {
            m_tracker->setPosition(cursorX - 8.0f, minTop - 60.0f);
        }
    } else {
        const LayoutNote* first = notes.front();
        const float cursorX = static_cast<float>(first->cursorRect(W, t).x);
        const float top = first->staffLineY(W);
        const float height = first->staffHeight(W);
        m_cursor.rect = LayoutRect(static_cast<int>(cursorX), static_cast<int>(top), 0, static_cast<int>(height));
        m_cursor.lineY = static_cast<int>(top);
        if (m_tracker) {
            m_tracker->setPosition(cursorX, top - 60.0f);
        }
    }
    scroll(breakNote, ticks);
}

void SCRLNavigator::scroll(bool breakNote, float ticks)
{
    // The scroll rule decides a step per tick of 0.01 s from where the
    // tracker stands at the start of the tick; a frame covers any part of a
    // tick or many ticks, and each tick's step is spread evenly over it, so
    // the view moves as fast whatever the frame rate, and a long frame runs
    // the rule tick by tick (no overshoot past where it would stop).
    float left = ticks > 0.0f ? ticks : 0.0f;
    while (left > 0.0f) {
        if (m_phase == 0.0f) {
            m_stepPerTick = scrollStep(breakNote);
        }
        const float part = std::min(left, 1.0f - m_phase);
        if (m_stepPerTick != 0.0f && m_tracker) {
            m_tracker->moveOffset(0.0f, m_stepPerTick * part);
            m_scroll.rect = LayoutRect(0, static_cast<int>(m_tracker->getOffsetY()), 0, 0);
            m_scroll.lineY = 0;
        }
        m_phase += part;
        left -= part;
        if (m_phase >= 1.0f - kPhaseSlack) {
            m_phase = 0.0f;
        }
    }
}

float SCRLNavigator::scrollStep(bool breakNote) const
{
    if (!m_tracker) {
        return 0.0f;
    }
    const double y = static_cast<double>(m_tracker->getPosition().y);
    const double Hv = static_cast<double>(m_viewSize.height);
    // Keeps the tracker's point between the top of the window and a quarter
    // of it (a fortieth on the first note of a new system): slowly down while
    // it is lower, fast down in the lower third, fast back up above the top.
    float d = 0.0f;
    if (y > 0.0) {
        if (y > Hv / 1.5) {
            d = -40.0f;
        } else if (y > Hv / 4.0) {
            d = -5.0f;
        } else if (breakNote && y > Hv / 40.0) {
            d = -5.0f;
        }
    } else if (y < -Hv / 2.0) {
        d = 100.0f;
    } else if (y < 0.0) {
        d = 40.0f;
    } else {
        d = 8.0f;
    }
    return d;
}

void SCRLNavigator::setScrollAmount(float amount)
{
    if (m_tracker) {
        m_tracker->moveOffset(0.0f, -amount - m_tracker->getOffsetY());
    }
    m_scroll.rect = LayoutRect(0, static_cast<int>(-amount), 0, 0);
    m_scroll.lineY = 0;
    // The next step is decided afresh from there.
    m_phase = 0.0f;
    m_stepPerTick = 0.0f;
}

NavigatorRect SCRLNavigator::getScrollOffset() const
{
    NavigatorRect out = m_scroll;
    out.rect.y = -out.rect.y;
    return out;
}

void SCRLNavigator::relayout()
{
    if (m_view) {
        m_viewSize = m_view->getContentSize();
    }
    for (ShadowSprite* page : m_pages) {
        page->setParentSize(m_viewSize);
    }
}

void SCRLNavigator::cursorMoved(float, float) {}

std::string SCRLNavigator::intToString(int value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
