/*
 * Routes the tuner's game exits: a plain one leaves the game, one with a post goes to the
 * application delegate.
 */
#include "TunerCallback.h"

#include "HideEngine.h"
#include "NSAppDelegate.h"

void TunerCallback::gameExited()
{
    leaveGame();
}

void TunerCallback::gameExitedWithPost(std::string address, std::string body)
{
    // Without a delegate the post is dropped.
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->HideEngineWithURLPost(address, body);
}
