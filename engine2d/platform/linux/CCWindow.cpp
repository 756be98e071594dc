#include "platform/linux/CCWindow.h"

#include "platform/linux/EAGLView.h"

namespace engine2d {

bool CCWindow::keyDown(unsigned keyValue)
{
    EAGLView* view = EAGLView::sharedEGLView();
    if (keyValue == kKeyEscape && view && view->isFullScreen()) {
        view->setFullScreen(false);
        return true;
    }
    return false;
}

} // namespace engine2d
