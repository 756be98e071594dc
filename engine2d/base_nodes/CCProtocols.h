// Colour and opacity of nodes drawn in colour, the blend function of nodes
// drawn with blending, the texture of nodes drawn with one texture, and the
// text of labels.
//
// Each such node keeps its own (real) colour and opacity and the values it
// is drawn with (displayed). With cascading on, the displayed value is the
// real one times the parent's displayed one / 255, and the node passes its
// displayed value on to its children.
#pragma once

#include "ccTypes.h"

#include <cstdint>

namespace engine2d {

class CCTexture2D;

class CCRGBAProtocol {
public:
    virtual void setColor(const ccColor3B& color) = 0;
    virtual const ccColor3B& getColor() = 0;
    virtual const ccColor3B& getDisplayedColor() = 0;
    virtual std::uint8_t getDisplayedOpacity() = 0;
    virtual std::uint8_t getOpacity() = 0;
    virtual void setOpacity(std::uint8_t opacity) = 0;
    virtual void setOpacityModifyRGB(bool bValue) = 0;
    virtual bool isOpacityModifyRGB() = 0;
    virtual bool isCascadeColorEnabled() = 0;
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled) = 0;
    virtual void updateDisplayedColor(const ccColor3B& color) = 0;
    virtual bool isCascadeOpacityEnabled() = 0;
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) = 0;
    virtual void updateDisplayedOpacity(std::uint8_t opacity) = 0;

protected:
    // Not deleted through the interface.
    ~CCRGBAProtocol() = default;
};

// Nodes whose GL blend function can be set and read.
class CCBlendProtocol {
public:
    virtual void setBlendFunc(ccBlendFunc blendFunc) = 0;
    virtual ccBlendFunc getBlendFunc() = 0;

protected:
    // Not deleted through the interface.
    ~CCBlendProtocol() = default;
};

// Nodes that draw with one texture and a blend function (the atlas node,
// sprites, batch nodes). setTexture retains the new texture and releases
// the old one.
class CCTextureProtocol : public CCBlendProtocol {
public:
    virtual CCTexture2D* getTexture() = 0;
    virtual void setTexture(CCTexture2D* texture) = 0;

protected:
    // Not deleted through the interface.
    ~CCTextureProtocol() = default;
};

// Nodes that show a text (the TTF and bitmap-font labels).
class CCLabelProtocol {
public:
    virtual void setString(const char* label) = 0;
    virtual const char* getString() = 0;

protected:
    // Not deleted through the interface.
    ~CCLabelProtocol() = default;
};

} // namespace engine2d
