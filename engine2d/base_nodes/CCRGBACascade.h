#pragma once
// The colour and opacity arithmetic of the engine's RGBA nodes, shared by
// CCNodeRGBA and CCLayerRGBA (which cannot share a base class): a displayed
// value is the node's own value scaled by what its parent displays, and a node
// with cascading on hands its displayed value down to its RGBA children.

#include "ccTypes.h"

#include <cstdint>

namespace engine2d {

class CCArray;
class CCNode;

namespace rgba {

// value × parent / 255, truncated; per channel for colours.
std::uint8_t scaled(std::uint8_t value, std::uint8_t parent);
ccColor3B scaled(const ccColor3B& value, const ccColor3B& parent);

// What a parent hands down: its displayed opacity (colour) when it is an RGBA
// node with cascading on, full opacity (white) otherwise or without a parent.
std::uint8_t parentOpacity(CCNode* parent);
ccColor3B parentColor(CCNode* parent);

// Hands the displayed value to every RGBA node among the children (may be null).
void passOpacity(CCArray* children, std::uint8_t displayed);
void passColor(CCArray* children, const ccColor3B& displayed);

} // namespace rgba
} // namespace engine2d
