/*
 * Handles the game's exits: a plain one leaves the game, one with results goes to the delegate.
 */
#include "WebViewCallback.h"

#include "HideEngine.h"
#include "NSAppDelegate.h"

void WebViewCallback::gameExited()
{
    leaveGame();
}

void WebViewCallback::gameExitedWithPost(std::string address, std::string body)
{
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->HideEngineWithURLPost(address, body);
}
