#pragma once
// Plain functions that take the user back from a game to the web page
// through the running application's delegate (NSAppDelegate): each passes
// copies of its arguments to the delegate's operation of the same name.
// Nothing calls them; without a delegate they do nothing.
//
// Threads: main thread only.

#include <string>

void hideEngine();
void hideEngineWithURL(const std::string& address);
void hideEngineWithURLPost(const std::string& address, const std::string& body);

// What both game-exit listeners do when a game is left: the director's
// animation stops, the audio engine pauses and the GL view hides.
void leaveGame();
