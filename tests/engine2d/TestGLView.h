// A GL view for tests: the platform half of the view protocol with nothing
// behind it (drawing goes to whatever GL context the test made current).
// end() counts in a counter owned by the test and deletes the view, as the
// platform view does when the director is purged.
#pragma once

#include "platform/CCEGLViewProtocol.h"

namespace engine2d::test {

class TestGLView : public CCEGLViewProtocol {
public:
    explicit TestGLView(float width, float height, int* ended = nullptr) : m_ended(ended)
    {
        setFrameSize(width, height);
    }

    void end() override
    {
        if (m_ended) {
            ++*m_ended;
        }
        delete this;
    }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { ++swaps; }
    void setIMEKeyboardState(bool) override {}

    // Presses, drags and releases of the mouse as one-touch calls.
    void press(int id, float x, float y) { handleTouchesBegin(1, &id, &x, &y); }
    void drag(int id, float x, float y) { handleTouchesMove(1, &id, &x, &y); }
    void release(int id, float x, float y) { handleTouchesEnd(1, &id, &x, &y); }

    int swaps = 0;

private:
    int* m_ended;
};

} // namespace engine2d::test
