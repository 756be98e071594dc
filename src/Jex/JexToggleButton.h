// A button with several states, each shown by its own image (image i shows
// state i), fitted and centred in the bounds as an image button's image. A
// click advances the state by itself when auto-cycle is on and the toggle
// is not locked, then always tells the action listener, which reads the
// state. A locked toggle shows every image at opacity 90.
//
// The images are sprites made at construction (state 0 opaque, the others
// transparent) and held by the toggle until it is destroyed; attachment
// adds them to the layer at z order 1000. An image that cannot be loaded is
// named in one line on stderr and leaves its state without an image. A
// toggle made without any image stays in state 0. Main thread only.
#pragma once

#include "JexButton.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace engine2d {
class CCSprite;
}

class JexToggleButton : public JexButton {
public:
    explicit JexToggleButton(const std::vector<std::string>& imageNames);
    JexToggleButton(std::initializer_list<const char*> imageNames);
    ~JexToggleButton() override;

    void draw() override;
    // Per image: 0 when not shown; else 90 when locked; else 0 for another
    // state's image; else 150 while pressed; else 255. 0 with the caption
    // hidden.
    void layout() override;
    void setBounds(float x, float y, float width, float height) override;
    void setBounds(const engine2d::CCRect& bounds) override;
    void attachToLayer(JexLayer* layer) override;
    // Advances (auto-cycle, not locked), tells the listener, lays out.
    void clicked(float x, float y) override;
    // Locks the toggle; its listener still hears of every click.
    void setDisabled(bool disabled) override;

    // n modulo the number of images (0 without images), then layout.
    void setState(unsigned int n);
    void nextState();
    unsigned int getState() const { return m_state; }
    void setAutoCycle(bool autoCycle) { m_autoCycle = autoCycle; }
    bool isAutoCycle() const { return m_autoCycle; }
    // Stores the flag; the images take it at the next layout.
    void setStateLocked(bool locked) { m_locked = locked; }
    bool isStateLocked() const { return m_locked; }

    // One entry per image name; null where the image could not be loaded.
    const std::vector<engine2d::CCSprite*>& getStateImages() const { return m_stateImages; }

private:
    void makeImages(const std::vector<std::string>& imageNames);

    std::vector<engine2d::CCSprite*> m_stateImages;
    bool m_imagesMade;
    unsigned int m_state;
    bool m_autoCycle;
    bool m_locked;
};
