// The root of a tree the director runs: a node of the window size, centred
// on its anchor but placed by its bottom-left corner. Main thread only.
#pragma once

#include "base_nodes/CCNode.h"

namespace engine2d {

class CCScene : public CCNode {
public:
    CCScene();
    ~CCScene() override;

    // A new autoreleased scene of the window size.
    static CCScene* create();
    bool init() override;
};

} // namespace engine2d
