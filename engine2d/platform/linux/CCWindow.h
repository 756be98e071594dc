// The application window's key handling over the host: Escape leaves full
// screen; the window ignores other keys (they belong to the web view).
#pragma once

namespace engine2d {

class CCWindow {
public:
    // Escape's key value.
    static constexpr unsigned kKeyEscape = 0xff1b;

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
    // True when the key was handled.
    bool keyDown(unsigned keyValue);
};

} // namespace engine2d
