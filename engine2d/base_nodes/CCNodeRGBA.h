// A node with colour and opacity, cascading to its children when asked
// (see CCProtocols.h). Displayed values change only through setColor,
// setOpacity and the two update operations: adding a node to a parent or
// switching cascading on recomputes nothing. Main thread only.
#pragma once

#include "base_nodes/CCNode.h"
#include "base_nodes/CCProtocols.h"

namespace engine2d {

class CCNodeRGBA : public CCNode, public CCRGBAProtocol {
public:
    CCNodeRGBA();
    ~CCNodeRGBA() override;

    static CCNodeRGBA* create();
    bool init() override;

    std::uint8_t getOpacity() override;
    std::uint8_t getDisplayedOpacity() override;
    // Real and displayed opacity; with cascading on, the displayed one is
    // then recomputed from the parent's.
    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    bool isCascadeOpacityEnabled() override;
    void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) override;

    const ccColor3B& getColor() override;
    const ccColor3B& getDisplayedColor() override;
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    bool isCascadeColorEnabled() override;
    void setCascadeColorEnabled(bool cascadeColorEnabled) override;

    // Nothing here; drawing subclasses override both.
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override;

protected:
    std::uint8_t _displayedOpacity;
    std::uint8_t _realOpacity;
    ccColor3B _displayedColor;
    ccColor3B _realColor;
    bool _cascadeColorEnabled;
    bool _cascadeOpacityEnabled;
};

} // namespace engine2d
