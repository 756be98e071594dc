#pragma once
// The common base of the program's game scenes: an engine layer that is
// started with a launch record, told when the view changes size, and left;
// on leaving it tells its game listener, which takes the user back to the
// web page.
//
// Also the debug ruler scene: coordinate labels over the whole window, shown
// from the web page to check the window's coordinate system.
//
// Threads: main thread only.

#include "VLGameListener.h"
#include "cocoa/CCGeometry.h"
#include "layers_scenes/CCLayer.h"

#include <string>

class SCRLGameInfo;

namespace engine2d {
class CCScene;
}

class AbstractVLScene : public engine2d::CCLayer {
public:
    AbstractVLScene();
    ~AbstractVLScene() override;

    // Stores the listener (not owned); a later call replaces it, null
    // removes it.
    virtual void setGameListener(VLGameListener* listener);
    // Loads and starts a game from a launch record; the engine scene to
    // show, or null when the game cannot start.
    virtual engine2d::CCScene* startGame(const SCRLGameInfo& info) = 0;
    // The view has a new size.
    virtual void scrollTo(const engine2d::CCSize& size) = 0;
    // Leaves the game: with a listener, prints "EXIT GAME" and tells it;
    // without one, nothing.
    virtual void exitGame();

    VLGameListener* getGameListener() const { return m_gameListener; }

    // Prints "VL:Scene:ERROR: <message>" and a line end to standard output.
    static void printError(const std::string& message);

    // A new autoreleased scene of labels "(x,y)" in white, 11 point
    // "Chalkduster", each with its lower-left corner on the point it names:
    // columns every 100 points and rows every 50 points, from the origin up
    // to (not including) the window's width and height. A click anywhere or
    // the back key (Escape) leaves it as a game is left: "EXIT GAME" and the
    // listener's gameExited, once; without a listener nothing happens.
    static engine2d::CCScene* createDebugRulerScene(VLGameListener* listener = nullptr);

protected:
    VLGameListener* m_gameListener = nullptr;
};
