// The platform half of the engine's GL view: the shared instance the
// director draws through, over the shared EAGLView. Main thread only.
#pragma once

#include "platform/CCEGLViewProtocol.h"

namespace engine2d {

class CCEGLView : public CCEGLViewProtocol {
public:
    // The singleton, created on first use.
    static CCEGLView* sharedOpenGLView();
    // True while a singleton exists.
    static bool hasSharedOpenGLView();

    // Stops the main-loop timer, takes the view out of its window and
    // deletes this object (the director calls it when purged).
    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool bOpen) override;
    // The protocol's mapping times the host's scale factor (framebuffer
    // pixels per point).
    void setViewPortInPoints(float x, float y, float w, float h) override;
    void setScissorInPoints(float x, float y, float w, float h) override;
    // The scissor box mapped back through the same factors to design points.
    CCRect getScissorRect() override;
    // Not supported here: false, nothing changes.
    virtual bool setContentScaleFactor(float contentScaleFactor);
    virtual void setMultiTouchMask(bool mask);

private:
    CCEGLView() = default;
    ~CCEGLView() override;
};

} // namespace engine2d
