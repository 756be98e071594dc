// Raw touch notifications: a widget's own touch listener gets its click,
// drag, press, release and finish notifications, and a JexLayer's
// background listener gets the touches no widget took. Points are in
// widget space (x to the right, y downward from the layer's top). Main
// thread only.
#pragma once

class JexTouchListener {
public:
    virtual ~JexTouchListener() = default;

    virtual void touchClicked(float x, float y) = 0;
    virtual void touchDragged(float x, float y) = 0;
    virtual void touchPressed(float x, float y) = 0;
    virtual void touchReleased(float x, float y) = 0;
    virtual void touchFinished(float x, float y) = 0;
};
