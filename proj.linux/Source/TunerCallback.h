#pragma once
// The game-exit listener the tuner's launch installs; it behaves exactly as
// WebViewCallback. The one object is the global tunerCallback, constructed
// before main runs and never destroyed.
//
// Threads: main thread only.

#include "VLGameListener.h"

#include <string>

class TunerCallback : public VLGameListener {
public:
    void gameExited() override;
    void gameExitedWithPost(std::string address, std::string body) override;
};

extern TunerCallback tunerCallback;
