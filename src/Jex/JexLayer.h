// The engine layer that hosts a tree of widgets. In its draw pass the root
// panel draws the whole tree with the drawing primitives, beneath the
// layer's children of z order 0 or more (the widgets' labels and sprites
// are children at z order 1000). Its touch handlers convert each engine
// touch into widget space and hand it to the root panel; a touch no widget
// takes goes to the background listener.
//
// Touch conversion: the view location of the first touch (origin at the top
// left of the engine view, y downward, as in widget space: no flip) with
// the touch y offset subtracted from y gives (px, py); with the scroll
// offset (sx, sy) and the layer's position (lx, ly) the root panel gets
// (px - sx - lx, py - sy + ly). The background listener gets
// (px - sx - lx, py - sy - ly) for a press, (px - sx, py - sy) for a drag,
// a release or a cancel. A release reaches the tree truncated toward zero
// to whole points, as touchUp and then touchFinished of the root panel.
//
// Every touch sequence ends with no widget pressed: after a release the
// tree's pressed flags are cleared (a release the panels did not offer to a
// pressed widget would otherwise leave it drawn pressed, and clicked by a
// later release over it), and a cancelled touch is never a release: the
// tree gets touchFinished with every pressed flag cleared, no click and no
// release, and the background listener gets touchFinished.
//
// Every layer takes the next id of a process-wide counter starting at 0;
// panels print it when a touch goes down. The layer owns neither the tree
// nor the listener, and its destructor leaves the tree alone.
//
// A host constructs the layer, runs init, switches touches on
// (setTouchEnabled), installs the root panel and only then adds widgets.
// Main thread only.
#pragma once

#include "JexBorderPanel.h"

#include "layers_scenes/CCLayer.h"

class JexTouchListener;

class JexLayer : public engine2d::CCLayerRGBA {
public:
    // A layout size of 100 x 100, or the one given.
    JexLayer();
    explicit JexLayer(const engine2d::CCSize& layoutSize);
    ~JexLayer() override;

    // CCLayerRGBA::init: the window size, touches off.
    bool init() override;
    // The root panel's tree, when there is one.
    void draw() override;

    // Used only when a host registers the layer as a targeted delegate:
    // prints "TOUCH" and claims the touch; moves and ends do nothing.
    bool ccTouchBegan(engine2d::CCTouch* touch, engine2d::CCEvent* event) override;
    void ccTouchMoved(engine2d::CCTouch* touch, engine2d::CCEvent* event) override;
    void ccTouchEnded(engine2d::CCTouch* touch, engine2d::CCEvent* event) override;

    // The standard (all touches at once) handlers; each takes the first
    // touch of the set. Began prints "TOUCH DOWN LOCATION (px, py)", ended
    // "TOUCH END LOCATION (px, py)" and cancelled "TOUCH UP LOCATION (px, py)".
    void ccTouchesBegan(engine2d::CCSet* touches, engine2d::CCEvent* event) override;
    void ccTouchesMoved(engine2d::CCSet* touches, engine2d::CCEvent* event) override;
    void ccTouchesEnded(engine2d::CCSet* touches, engine2d::CCEvent* event) override;
    void ccTouchesCancelled(engine2d::CCSet* touches, engine2d::CCEvent* event) override;

    // Its height H turns widget y into layer y (H - y) in all drawing.
    void setLayoutSize(const engine2d::CCSize& size) { m_layoutSize = size; }
    engine2d::CCSize getLayoutSize() const { return m_layoutSize; }
    // Subtracted from the y of every touch first.
    void setTouchYOffset(float offset) { m_touchYOffset = offset; }
    float getTouchYOffset() const { return m_touchYOffset; }
    // Moves the whole tree: the root panel's bounds become (-x, -y, the
    // layer's content size), and touches have the offset subtracted. The
    // root panel must be installed first (the program stops otherwise).
    void setScrollOffset(float x, float y);
    engine2d::CCPoint getScrollOffset() const { return engine2d::CCPoint(m_scrollX, m_scrollY); }
    // Installs the root panel: its layer is this one, it has no parent, and
    // its bounds (0, 0, the layer's content size) lay the tree out. Null
    // removes the tree.
    void setRootPanel(JexBorderPanel* panel);
    JexBorderPanel* getRootPanel() const { return m_rootPanel; }
    // Gets the touches no widget took (not owned).
    void setBackgroundTouchListener(JexTouchListener* listener) { m_backgroundListener = listener; }
    JexTouchListener* getBackgroundTouchListener() const { return m_backgroundListener; }

    int getLayerId() const { return m_layerId; }

private:
    // The first touch of a set as (px, py); false for an empty set.
    bool touchLocation(engine2d::CCSet* touches, float* px, float* py) const;

    engine2d::CCSize m_layoutSize;
    JexTouchListener* m_backgroundListener;
    float m_scrollX;
    float m_scrollY;
    float m_touchYOffset;
    int m_layerId;
    JexBorderPanel* m_rootPanel;
};
