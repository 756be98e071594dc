// Immediate drawing of points, lines, rectangles, polygons, circles and
// curves in the current model-view space, for the draw() of nodes.
//
// Every primitive is one GL draw call (counted in ccDrawCallCount) with the
// shared program "ShaderPosition_uColor", which is fetched from the shader
// cache on first use (or by ccDrawInit) and kept until ccDrawFree. The
// drawing colour and point size are process-wide and persist until changed;
// the solid shapes take their colour as an argument and leave the current
// colour alone. Vertices go to GL from client memory as (x, y) float pairs
// in points.
//
// Point sizes come from the shader, so GL_PROGRAM_POINT_SIZE must be on (the
// director enables it with its GL defaults).
//
// Segment counts below 1, and null or empty point arrays, draw nothing.
// Main thread only, inside the frame's drawing.
#pragma once

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

#include <vector>

namespace engine2d {

class CCGLProgram;
class CCPointArray;

// Fetches the shared program now (otherwise the first primitive does).
void ccDrawInit();
// Releases the shared program; the next primitive fetches it again.
void ccDrawFree();
// The shared program while it is held; null before ccDrawInit or after
// ccDrawFree.
CCGLProgram* ccDrawProgram();

// The current colour: the four floats as given / each byte / 255.
void ccDrawColor4F(float r, float g, float b, float a);
void ccDrawColor4B(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
ccColor4F ccDrawCurrentColor();
// The current point size: size x the director's content scale factor, in
// pixels.
void ccPointSize(float pointSize);
float ccDrawCurrentPointSize();

void ccDrawPoint(const CCPoint& point);
void ccDrawPoints(const CCPoint* points, unsigned int numberOfPoints);
void ccDrawLine(const CCPoint& origin, const CCPoint& destination);
// The outline of the rectangle with these opposite corners: four lines.
void ccDrawRect(CCPoint origin, CCPoint destination);
// The rectangle filled with the colour (the current colour is unchanged).
void ccDrawSolidRect(CCPoint origin, CCPoint destination, ccColor4F color);
// An outline through the points, closed back to the first or left open.
void ccDrawPoly(const CCPoint* vertices, unsigned int numOfVertices, bool closePolygon);
// The convex polygon filled with the colour (the current colour is unchanged).
void ccDrawSolidPoly(const CCPoint* poli, unsigned int numberOfPoints, ccColor4F color);
// An ellipse outline of `segments` lines from the start angle (radians),
// with an extra line from the closing point to the centre when asked.
void ccDrawCircleScaled(const CCPoint& center, float radius, float angle, int segments, bool drawLineToCenter,
                        float scaleX, float scaleY);
void ccDrawCircle(const CCPoint& center, float radius, float angle, int segments, bool drawLineToCenter);
void ccDrawQuadBezier(const CCPoint& origin, const CCPoint& control, const CCPoint& destination, int segments);
void ccDrawCubicBezier(const CCPoint& origin, const CCPoint& control1, const CCPoint& control2,
                       const CCPoint& destination, int segments);
// The cardinal spline through the control points, `segments` lines long.
void ccDrawCardinalSpline(CCPointArray* config, float tension, int segments);
// The cardinal spline with tension 0.5.
void ccDrawCatmullRom(CCPointArray* points, int segments);

// The vertices the curve primitives send, for drawing and for tests; empty
// when nothing is drawn.
//
// Circle: segments + 1 points on the ellipse (the last closes it), then the
// centre when drawLineToCenter is set.
std::vector<CCPoint> ccCircleVertices(const CCPoint& center, float radius, float angle, int segments,
                                      bool drawLineToCenter, float scaleX, float scaleY);
// Béziers: segments + 1 points from the origin; the last is the destination
// exactly.
std::vector<CCPoint> ccQuadBezierVertices(const CCPoint& origin, const CCPoint& control,
                                          const CCPoint& destination, int segments);
std::vector<CCPoint> ccCubicBezierVertices(const CCPoint& origin, const CCPoint& control1,
                                           const CCPoint& control2, const CCPoint& destination, int segments);
// Spline: segments + 1 points spread evenly over the control points.
std::vector<CCPoint> ccCardinalSplineVertices(const CCPointArray* config, float tension, int segments);

} // namespace engine2d
