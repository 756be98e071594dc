/*
 * Computes displayed colour and opacity and moves them between a node and its relatives. The
 * parent functions look one level up for the factor to scale by, and the pass functions go one
 * level down; deeper levels are reached because a child's update may call them again.
 */
#include "base_nodes/CCRGBACascade.h"

#include "base_nodes/CCNode.h"
#include "base_nodes/CCProtocols.h"
#include "cocoa/CCArray.h"

namespace engine2d {
namespace rgba {

std::uint8_t scaled(std::uint8_t value, std::uint8_t parent)
{
    // A parent value of 255 leaves the value exactly as it was, which is why 255 and white serve
    // as neutral factors. Truncation loses a little at each level: 128 under 128 gives 64.25,
    // stored as 64.
    return static_cast<std::uint8_t>(static_cast<double>(value) * parent / 255.0);
}

ccColor3B scaled(const ccColor3B& value, const ccColor3B& parent)
{
    ccColor3B out = value;
    out.r = scaled(value.r, parent.r);
    out.g = scaled(value.g, parent.g);
    out.b = scaled(value.b, parent.b);
    return out;
}

std::uint8_t parentOpacity(CCNode* parent)
{
    // The cast gives null for a null parent as well as for a node without the protocol, so one
    // test covers both.
    CCRGBAProtocol* rgbaParent = dynamic_cast<CCRGBAProtocol*>(parent);
    return rgbaParent && rgbaParent->isCascadeOpacityEnabled() ? rgbaParent->getDisplayedOpacity() : 255;
}

ccColor3B parentColor(CCNode* parent)
{
    CCRGBAProtocol* rgbaParent = dynamic_cast<CCRGBAProtocol*>(parent);
    return rgbaParent && rgbaParent->isCascadeColorEnabled() ? rgbaParent->getDisplayedColor() : ccWHITE;
}

void passOpacity(CCArray* children, std::uint8_t displayed)
{
    if (!children)
        return;
    for (unsigned int i = 0; i < children->count(); ++i) {
        // A child without the protocol is skipped, and the cascade does not reach RGBA nodes below
        // it.
        if (auto* item = dynamic_cast<CCRGBAProtocol*>(children->objectAtIndex(i)))
            item->updateDisplayedOpacity(displayed);
    }
}

void passColor(CCArray* children, const ccColor3B& displayed)
{
    if (!children)
        return;
    for (unsigned int i = 0; i < children->count(); ++i) {
        if (auto* item = dynamic_cast<CCRGBAProtocol*>(children->objectAtIndex(i)))
            item->updateDisplayedColor(displayed);
    }
}

} // namespace rgba
} // namespace engine2d
