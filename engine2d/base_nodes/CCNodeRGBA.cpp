#include "base_nodes/CCNodeRGBA.h"

#include "cocoa/CCArray.h"

namespace engine2d {

namespace {

// value x parent / 255, truncated.
std::uint8_t scaled(std::uint8_t value, std::uint8_t parent)
{
    return static_cast<std::uint8_t>(static_cast<double>(value) * parent / 255.0);
}

} // namespace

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
    _displayedOpacity = _realOpacity = opacity;
    if (_cascadeOpacityEnabled) {
        std::uint8_t parentOpacity = 255;
        CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(m_pParent);
        if (parent && parent->isCascadeOpacityEnabled()) {
            parentOpacity = parent->getDisplayedOpacity();
        }
        updateDisplayedOpacity(parentOpacity);
    }
}

void CCNodeRGBA::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    _displayedOpacity = scaled(_realOpacity, parentOpacity);
    if (_cascadeOpacityEnabled && m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            if (auto* item = dynamic_cast<CCRGBAProtocol*>(m_pChildren->objectAtIndex(i))) {
                item->updateDisplayedOpacity(_displayedOpacity);
            }
        }
    }
}

bool CCNodeRGBA::isCascadeOpacityEnabled() { return _cascadeOpacityEnabled; }
void CCNodeRGBA::setCascadeOpacityEnabled(bool enabled) { _cascadeOpacityEnabled = enabled; }

const ccColor3B& CCNodeRGBA::getColor() { return _realColor; }
const ccColor3B& CCNodeRGBA::getDisplayedColor() { return _displayedColor; }

void CCNodeRGBA::setColor(const ccColor3B& color)
{
    _displayedColor = _realColor = color;
    if (_cascadeColorEnabled) {
        ccColor3B parentColor = ccWHITE;
        CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(m_pParent);
        if (parent && parent->isCascadeColorEnabled()) {
            parentColor = parent->getDisplayedColor();
        }
        updateDisplayedColor(parentColor);
    }
}

void CCNodeRGBA::updateDisplayedColor(const ccColor3B& parentColor)
{
    _displayedColor.r = scaled(_realColor.r, parentColor.r);
    _displayedColor.g = scaled(_realColor.g, parentColor.g);
    _displayedColor.b = scaled(_realColor.b, parentColor.b);
    if (_cascadeColorEnabled && m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            if (auto* item = dynamic_cast<CCRGBAProtocol*>(m_pChildren->objectAtIndex(i))) {
                item->updateDisplayedColor(_displayedColor);
            }
        }
    }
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
