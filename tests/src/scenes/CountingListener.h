// A game listener that counts what it is told: the tests' stand-in for the
// shell, which a game tells when it ends.
#pragma once

#include "VLGameListener.h"

#include <string>

namespace scenestest {

class CountingListener : public VLGameListener {
public:
    void gameExited() override { ++exits; }
    void gameExitedWithPost(std::string, std::string) override { ++posts; }

    int exits = 0;
    int posts = 0;
};

} // namespace scenestest
