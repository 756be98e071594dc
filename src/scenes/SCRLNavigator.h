#pragma once
// Turns the score game's playback position (beats) into screen placement:
// lays the lesson's page images out as one column of sprites in the scene's
// node, keeps the index of the note that is sounding, computes the cursor
// rectangle over the staves of the current system, and keeps the view
// scrolled so that the cursor stays in the upper part of the window. It
// draws nothing visible itself: the pages are sprites, the overlay draws the
// cursor from getCursorRect, and the scene scrolls by getScrollOffset.
//
// All positions are in points of the scene's node, y measured downward from
// its top edge. An invisible tracker sprite holds the cursor's anchor point
// in score coordinates; its offset accumulates the scroll steps with the
// opposite sign, so its reported position is the anchor relative to the top
// of the window.
//
// Threads: update, init, setLayout, setScrollAmount and the getters run on
// the main thread;
// seek may also be called from the loop-wrap notification on another
// thread. The index is guarded by the navigator's lock, which seek and the
// index scan of update take.

#include "LayoutRect.h"
#include "ShadowSprite.h"

#include "cocoa/CCGeometry.h"

#include <mutex>
#include <string>
#include <vector>

class ScoreLayout;
namespace engine2d {
class CCNode;
}

struct NavigatorRect {
    LayoutRect rect;
    int lineY = 0;
};

class SCRLNavigator {
public:
    // The node that receives the page sprites and the tracker (not
    // retained); its content size is taken now.
    explicit SCRLNavigator(engine2d::CCNode* view);
    virtual ~SCRLNavigator();
    SCRLNavigator(const SCRLNavigator&) = delete;
    SCRLNavigator& operator=(const SCRLNavigator&) = delete;

    // The index becomes the number of leading notes reached at the time:
    // those that start at or before it.
    virtual void seek(double vtime);
    // Advances the index, places the cursor and the tracker, and takes one
    // scroll step. The cursor reaching a note, and passing the last note's
    // end, each print a line with the time and the steady clock (seconds),
    // from which the real-window tests read the game's position.
    virtual void update(double vtime);
    // The same, with the scroll taken for `ticks` ticks of 0.01 s (the time
    // since the last update over 0.01 s): the rule's step of each tick,
    // spread evenly over it.
    void update(double vtime, float ticks);

    // Stores the layout (not owned) and removes the page sprites; the
    // tracker goes back to (0, 0); the index and the scroll stay.
    void setLayout(ScoreLayout* layout);
    // The page column (one image per layout page; images beyond the
    // layout's pages are not placed) and, the first time, the tracker. Each
    // page's aspect becomes its image's, and the layout is prepared for the
    // view's width.
    void init(const std::vector<std::string>& pageImages);
    // The number of leading notes that start strictly before the time: the
    // index of the first note at or after it.
    int findNoteIndex(double vtime) const;
    NavigatorRect getCursorRect() const { return m_cursor; }
    // (0, scroll amount, 0, 0): positive when the score is scrolled down.
    NavigatorRect getScrollOffset() const;
    // Makes the scroll amount (as getScrollOffset gives it) the amount
    // given: the scroll steps go on from there.
    void setScrollAmount(float amount);
    float getScoreHeight() const { return m_scoreHeight; }
    // Takes the view's size again and hands it to every page.
    void relayout();
    // Removes the page sprites (the game has been left: no texture of its
    // pages is held for a picture nobody sees); the next init places them
    // again. The layout, the cursor and the scroll stay.
    void clearPages() { removePages(); }
    void resetIndex();

    int getIndex() const;
    const std::vector<ShadowSprite*>& getPages() const { return m_pages; }
    ShadowSprite* getTracker() const { return m_tracker; }
    engine2d::CCSize getViewSize() const { return m_viewSize; }

    // Decimal text of an integer.
    static std::string intToString(int value);

protected:
    // Told where the cursor went (x, top of its staves); does nothing here.
    virtual void cursorMoved(float x, float top);

private:
    void removePages();
    void scroll(bool breakNote, float ticks);
    // The scroll rule: the tracker's offset change for one tick.
    float scrollStep(bool breakNote) const;

    ScoreLayout* m_layout = nullptr;
    int m_index = 0;
    // Whether the line saying the cursor passed the last note's end was
    // printed since the index last went back (guarded like the index).
    bool m_endPassed = false;
    engine2d::CCNode* m_view;
    engine2d::CCSize m_viewSize;
    std::vector<ShadowSprite*> m_pages;
    ShadowSprite* m_tracker = nullptr;
    NavigatorRect m_cursor;
    NavigatorRect m_scroll;
    float m_scoreHeight = 0.0f;
    // Where the scroll stands within its current tick (0 at a tick's start),
    // and the step per tick the rule decided at that start.
    float m_phase = 0.0f;
    float m_stepPerTick = 0.0f;
    mutable std::mutex m_indexLock;
};
