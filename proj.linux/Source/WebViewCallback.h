#pragma once
// The game-exit listener the score game's launch installs: leaving the game
// stops the engine's frames, pauses the audio and hides the GL view, so the
// web page shows again; results are posted to the site in the web view
// through the application's delegate. The one object is the global
// webViewCallback, constructed before main runs and never destroyed.
//
// Threads: main thread only.

#include "VLGameListener.h"

#include <string>

class WebViewCallback : public VLGameListener {
public:
    void gameExited() override;
    void gameExitedWithPost(std::string address, std::string body) override;
};

extern WebViewCallback webViewCallback;
