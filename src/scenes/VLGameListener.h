#pragma once
// Told by a game running over the web page when the player leaves it: the
// shell then stops the engine's frames, pauses the audio and hides the game
// view, so the web page shows again.
//
// The games keep a pointer to their listener and never own or delete it, so
// the interface has no public destructor.
//
// Threads: main thread only (the games call it from their button handlers
// and their frame tick).

#include <string>

class VLGameListener {
public:
    // The player left the game.
    virtual void gameExited() = 0;
    // The game has results for the web site: the address to post them to
    // and the request body (URL-encoded parameters). The shell also loads
    // the site's answer in the web view.
    virtual void gameExitedWithPost(std::string address, std::string body) = 0;

protected:
    ~VLGameListener() = default;
};
