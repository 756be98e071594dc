#include "platform/linux/CCWindow.h"

#include "CCDirector.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "platform/linux/EAGLView.h"

namespace engine2d {

bool CCWindow::keyDown(unsigned keyValue, bool viewShown)
{
    if (keyValue != kKeyEscape) {
        return false;
    }
    EAGLView* view = EAGLView::sharedEGLView();
    if (view && view->isFullScreen()) {
        view->setFullScreen(false);
        return true;
    }
    if (!viewShown) {
        return false;
    }
    // A scene on screen hears Escape as the back key, as a device's back
    // button; the page beneath is not shown, so it gets nothing.
    if (CCKeypadDispatcher* keypad = CCDirector::sharedDirector()->getKeypadDispatcher()) {
        keypad->dispatchKeypadMSG(kTypeBackClicked);
    }
    return true;
}

} // namespace engine2d
