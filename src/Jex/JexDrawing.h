// Drawing helpers of the widget toolkit, in engine coordinates (the caller
// has already flipped widget y with the layer's layout height).
#pragma once

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

// A one-unit outline of the rectangle with corners p1 and p2, as four solid
// bars in the colour: the side at p1.x, the side at p1.y, the side at p2.x
// and the side at p2.y, each bar inside the rectangle.
void drawRectOutline(const engine2d::CCPoint& p1, const engine2d::CCPoint& p2, const engine2d::ccColor4F& color);
