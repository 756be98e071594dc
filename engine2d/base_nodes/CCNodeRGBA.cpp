/*
 * Gives a node its own colour and opacity beside the displayed values derived from them. A setter
 * writes both, then, if that property's cascade flag is on, runs the matching update with what the
 * parent hands down. The update rescales the displayed value and passes it to the children, whose
 * updates do the same, so a change travels down the tree until it meets a node with the flag off.
 * Colour and opacity have separate flags and never affect each other.
 */
#include "base_nodes/CCNodeRGBA.h"

#include "base_nodes/CCRGBACascade.h"

namespace engine2d {

CCNodeRGBA::CCNodeRGBA()
    : _displayedOpacity(255), _realOpacity(255), _displayedColor(ccWHITE), _realColor(ccWHITE),
      _cascadeColorEnabled(false), _cascadeOpacityEnabled(false)
{
}

CCNodeRGBA::~CCNodeRGBA() = default;

CCNodeRGBA* CCNodeRGBA::create()
{
    CCNodeRGBA* node = new CCNodeRGBA();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool CCNodeRGBA::init()
{
    if (!CCNode::init()) {
        return false;
    }
    _displayedOpacity = _realOpacity = 255;
    _displayedColor = _realColor = ccWHITE;
    _cascadeOpacityEnabled = _cascadeColorEnabled = false;
    return true;
}

std::uint8_t CCNodeRGBA::getOpacity() { return _realOpacity; }
std::uint8_t CCNodeRGBA::getDisplayedOpacity() { return _displayedOpacity; }

void CCNodeRGBA::setOpacity(std::uint8_t opacity)
{
    // With cascading off this is the final result: the parent is not consulted and the children
    // are not told.
    _displayedOpacity = _realOpacity = opacity;
    if (_cascadeOpacityEnabled)
        updateDisplayedOpacity(rgba::parentOpacity(m_pParent));
}

void CCNodeRGBA::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    // Scaling starts from the real value, not the last displayed one, so repeated updates do not
    // darken the node step by step. It happens even with this node's flag off, which only stops
    // the value from going further down. Example: real 200 under a parent value of 128 displays
    // 100.
    _displayedOpacity = rgba::scaled(_realOpacity, parentOpacity);
    if (_cascadeOpacityEnabled)
        rgba::passOpacity(m_pChildren, _displayedOpacity);
}

bool CCNodeRGBA::isCascadeOpacityEnabled() { return _cascadeOpacityEnabled; }
void CCNodeRGBA::setCascadeOpacityEnabled(bool enabled) { _cascadeOpacityEnabled = enabled; }

const ccColor3B& CCNodeRGBA::getColor() { return _realColor; }
const ccColor3B& CCNodeRGBA::getDisplayedColor() { return _displayedColor; }

void CCNodeRGBA::setColor(const ccColor3B& color)
{
    _displayedColor = _realColor = color;
    if (_cascadeColorEnabled)
        updateDisplayedColor(rgba::parentColor(m_pParent));
}

void CCNodeRGBA::updateDisplayedColor(const ccColor3B& parentColor)
{
    _displayedColor = rgba::scaled(_realColor, parentColor);
    if (_cascadeColorEnabled)
        rgba::passColor(m_pChildren, _displayedColor);
}

bool CCNodeRGBA::isCascadeColorEnabled() { return _cascadeColorEnabled; }
void CCNodeRGBA::setCascadeColorEnabled(bool enabled) { _cascadeColorEnabled = enabled; }

void CCNodeRGBA::setOpacityModifyRGB(bool bValue)
{
    (void)bValue;
}

bool CCNodeRGBA::isOpacityModifyRGB()
{
    return false;
}

} // namespace engine2d
