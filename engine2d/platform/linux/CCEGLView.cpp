#include "platform/linux/CCEGLView.h"

#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGL.h"

namespace engine2d {

namespace {
CCEGLView* s_sharedView = nullptr;

// Framebuffer pixels per point of the frame: the host's scale factor (2 on
// a screen scaled to 200 %, where the GL framebuffer has twice as many
// pixels each way as the view has points). The window's zoom is not in it:
// the frame is the view's size as the window gives it, zoom included.
float pixelFactor()
{
    EAGLView* view = EAGLView::sharedEGLView();
    return view ? view->backingScaleFactor() : 1.0f;
}
} // namespace

CCEGLView* CCEGLView::sharedOpenGLView()
{
    if (!s_sharedView) {
        s_sharedView = new CCEGLView();
    }
    return s_sharedView;
}

bool CCEGLView::hasSharedOpenGLView()
{
    return s_sharedView != nullptr;
}

CCEGLView::~CCEGLView()
{
    if (s_sharedView == this) {
        s_sharedView = nullptr;
    }
}

void CCEGLView::end()
{
    if (CCDirectorCaller::hasSharedDirectorCaller()) {
        CCDirectorCaller::sharedDirectorCaller()->end();
    }
    if (EAGLView* view = EAGLView::sharedEGLView()) {
        view->removeFromSuperview();
    }
    delete this;
}

bool CCEGLView::isOpenGLReady()
{
    return EAGLView::sharedEGLView() != nullptr;
}

void CCEGLView::swapBuffers()
{
    if (EAGLView* view = EAGLView::sharedEGLView()) {
        view->swapBuffers();
    }
}

void CCEGLView::setIMEKeyboardState(bool)
{
    // The keyboard belongs to the web view; nothing to open or close.
}

void CCEGLView::setViewPortInPoints(float x, float y, float w, float h)
{
    const float z = pixelFactor();
    glViewport(static_cast<GLint>(x * m_fScaleX * z + m_obViewPortRect.origin.x * z),
               static_cast<GLint>(y * m_fScaleY * z + m_obViewPortRect.origin.y * z),
               static_cast<GLsizei>(w * m_fScaleX * z), static_cast<GLsizei>(h * m_fScaleY * z));
}

void CCEGLView::setScissorInPoints(float x, float y, float w, float h)
{
    const float z = pixelFactor();
    glScissor(static_cast<GLint>(x * m_fScaleX * z + m_obViewPortRect.origin.x * z),
              static_cast<GLint>(y * m_fScaleY * z + m_obViewPortRect.origin.y * z),
              static_cast<GLsizei>(w * m_fScaleX * z), static_cast<GLsizei>(h * m_fScaleY * z));
}

CCRect CCEGLView::getScissorRect()
{
    GLfloat box[4] = {0, 0, 0, 0};
    glGetFloatv(GL_SCISSOR_BOX, box);
    const float z = pixelFactor();
    return CCRect((box[0] / z - m_obViewPortRect.origin.x) / m_fScaleX,
                  (box[1] / z - m_obViewPortRect.origin.y) / m_fScaleY, box[2] / z / m_fScaleX,
                  box[3] / z / m_fScaleY);
}

bool CCEGLView::setContentScaleFactor(float)
{
    return false;
}

void CCEGLView::setMultiTouchMask(bool)
{
}

} // namespace engine2d
