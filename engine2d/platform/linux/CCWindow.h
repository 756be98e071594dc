// The application window's key handling over the host: Escape leaves full
// screen; while the GL view shows a scene, Escape is the engine's back key
// (the director's keypad dispatcher); the window ignores other keys (they
// belong to the web view).
#pragma once

namespace engine2d {

class CCWindow {
public:
    // Escape's key value.
    static constexpr unsigned kKeyEscape = 0xff1b;

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
    // True when the key was handled. viewShown: the GL view is on screen
    // and takes input.
    bool keyDown(unsigned keyValue, bool viewShown = false);
};

} // namespace engine2d
