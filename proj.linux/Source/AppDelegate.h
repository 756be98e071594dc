#pragma once
// The engine's application. The one object is a global, constructed
// before main runs, which makes it the shared CCApplication; the window's
// delegate (NSAppDelegate) runs it once the window and its GL view exist,
// and CCApplication::run then calls applicationDidFinishLaunching: the
// director, the design resolution from the stored window size, frames at
// 1/60 s and an empty first scene, drawn once at once. Main thread only.

#include "platform/linux/CCApplication.h"

#include <string>
#include <vector>

namespace engine2d {
class CCScene;
}

class AppDelegate : private engine2d::CCApplication {
public:
    AppDelegate();
    ~AppDelegate() override;

    // Sets up the director as above; always true.
    bool applicationDidFinishLaunching() override;
    // Stop and start the director's animation. Nothing calls them: the
    // desktop sends no background or foreground events.
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // A scene of coordinate labels "(x,y)" every 50 points across the
    // window (white, 11 points, "Chalkduster"), for checking the window's
    // coordinates by eye; nothing calls it. Autoreleased.
    engine2d::CCScene* createDebugGridScene();

    // The labels of that scene for a window of width x height points:
    // x = 0, 50, ... while below the width, and within each column
    // y = 0, 50, ... while below the height.
    struct GridLabel {
        std::string text;
        int x = 0;
        int y = 0;
    };
    static std::vector<GridLabel> debugGridLabels(float width, float height);
};
