/*
 * Forwards three ways back to the page to the application delegate, looked up afresh on each call,
 * while leaving a game goes through none of them and halts the director and audio directly.
 */
#include "HideEngine.h"

#include "NSAppDelegate.h"

#include "CCDirector.h"
#include "VLAudioEngine.h"

void hideEngine()
{
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->HideEngine();
}

void hideEngineWithURL(const std::string& address)
{
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->HideEngineWithURL(address);
}

void hideEngineWithURLPost(const std::string& address, const std::string& body)
{
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->HideEngineWithURLPost(address, body);
}

void leaveGame()
{
    // Frames are skipped from now on; the game's scene stays in place.
    engine2d::CCDirector::sharedDirector()->stopAnimation();
    VLAudioEngine::sharedInstance()->pause();
    // Only hiding the view depends on the delegate: when there is none, the animation is already
    // stopped and the audio paused by this point.
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->setGlViewHidden(true);
}
