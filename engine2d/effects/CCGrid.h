// Base of the grid effects a node may draw through.
//
// For now a placeholder: no grid effect exists yet, so a grid is never
// active and its drawing hooks do nothing. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCNode;

class CCGridBase : public CCObject {
public:
    CCGridBase() = default;

    bool isActive() const { return m_bActive; }
    // Redirects the node's drawing into the grid's texture (nothing yet).
    void beforeDraw();
    // Draws the grid with what the node drew (nothing yet).
    void afterDraw(CCNode* target);

private:
    bool m_bActive = false;
};

} // namespace engine2d
