/*
 * Draws a hollow rectangle from four thin solid bars; p1 must hold the smaller x and y for them to
 * lie inside.
 */
#include "JexDrawing.h"

#include "draw_nodes/CCDrawingPrimitives.h"

using engine2d::CCPoint;

void drawRectOutline(const CCPoint& p1, const CCPoint& p2, const engine2d::ccColor4F& color)
{
    engine2d::ccDrawSolidRect(p1, CCPoint(p1.x + 1.f, p2.y), color);
    engine2d::ccDrawSolidRect(p1, CCPoint(p2.x, p1.y + 1.f), color);
    engine2d::ccDrawSolidRect(CCPoint(p2.x - 1.f, p1.y), p2, color);
    engine2d::ccDrawSolidRect(CCPoint(p1.x, p2.y - 1.f), p2, color);
}
