/*
 * Draws points, lines, polygons and curves at once from client memory with one shared shader
 * program. The draw functions build or receive vertices and end in a common send step, which
 * fetches the program on first use, sets the uniforms and issues one GL draw call. Colour and
 * point size are file-wide state that lasts from call to call, though solid shapes take their
 * colour as an argument. The curve functions compute their vertex lists separately from drawing,
 * without touching GL. Drawing needs a current GL context.
 */
#include "draw_nodes/CCDrawingPrimitives.h"

#include "CCDirector.h"
#include "actions/CCPointArray.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <cmath>
#include <type_traits>

namespace engine2d {

// Points go to GL as they are: two packed floats each.
static_assert(sizeof(CCPoint) == 2 * sizeof(GLfloat) && std::is_standard_layout_v<CCPoint>,
              "CCPoint must be a packed (x, y) float pair");

namespace {

// The program and both locations belong together and are valid only while initialized is true.
// Colour and point size are independent of them and survive ccDrawFree.
struct DrawState {
    bool initialized = false;
    CCGLProgram* program = nullptr;
    GLint colorLocation = -1;
    ccColor4F color = {1.0f, 1.0f, 1.0f, 1.0f};
    GLint pointSizeLocation = -1;
    // Already multiplied by the content scale factor once ccPointSize has set it.
    float pointSize = 1.0f;
};

DrawState s_state;

// Fetches the shared program and its two uniform locations once.
bool lazyInit()
{
    if (s_state.initialized) {
        return true;
    }
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
    // Leaves the state untouched on failure, so the next draw tries again.
    if (!program) {
        return false;
    }
    // The state keeps the pointer between calls and so owns a reference; ccDrawFree gives it back.
    program->retain();
    s_state.program = program;
    s_state.colorLocation = glGetUniformLocation(program->getProgram(), "u_color");
    s_state.pointSizeLocation = glGetUniformLocation(program->getProgram(), "u_pointSize");
    s_state.initialized = true;
    return true;
}

// One draw call of `count` vertices with the colour (and, for points, the
// current point size).
void sendVertices(GLenum mode, const CCPoint* vertices, unsigned int count, const ccColor4F& color)
{
    // Cheap checks come first, so an empty list neither fetches the program nor reaches GL.
    if (!vertices || count == 0 || !lazyInit()) {
        return;
    }
    CCGLProgram* program = s_state.program;
    // Must precede the uniform calls, because GL sets uniforms on the program currently in use.
    program->use();
    program->setUniformsForBuiltins();
    // Passes the address of the first component as one four-float vector, which relies on r, g, b
    // and a lying next to each other in that order.
    program->setUniformLocationWith4fv(s_state.colorLocation, &color.r, 1);
    if (mode == GL_POINTS) {
        program->setUniformLocationWith1f(s_state.pointSizeLocation, s_state.pointSize);
    }
    ccGLEnableVertexAttribs(ccAttribFlagPosition);
    // Client-memory vertices: no buffer object may be bound, or the pointer
    // would be read as an offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Stride 0 means tightly packed pairs. GL reads this memory during glDrawArrays, so the
    // vertices have to live only until that call returns.
    glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    ++ccDrawCallCount;
}

void sendVertices(GLenum mode, const std::vector<CCPoint>& vertices)
{
    // Uses the current colour. An empty vector, the result of a curve with fewer than one segment,
    // is dropped by the count check.
    sendVertices(mode, vertices.data(), static_cast<unsigned int>(vertices.size()), s_state.color);
}

} // namespace

// Optional preparation: the result is ignored, and a draw call fetches the program itself if this
// has not succeeded.
void ccDrawInit()
{
    lazyInit();
}

void ccDrawFree()
{
    if (s_state.program) {
        s_state.program->release();
    }
    // Clearing the pointer makes a second call release nothing, and clearing the flag makes the
    // next draw fetch the program and its locations again, which a newly linked program requires.
    s_state.program = nullptr;
    s_state.colorLocation = -1;
    s_state.pointSizeLocation = -1;
    s_state.initialized = false;
}

// Null until the program has been fetched, and again after ccDrawFree. The caller gets no
// reference of its own.
CCGLProgram* ccDrawProgram()
{
    return s_state.program;
}

void ccDrawColor4F(float r, float g, float b, float a)
{
    s_state.color = ccColor4F{r, g, b, a};
}

void ccDrawColor4B(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // Maps 0..255 to 0..1: 255 gives 1.0 and 128 about 0.502.
    s_state.color = ccColor4F{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

ccColor4F ccDrawCurrentColor()
{
    return s_state.color;
}

void ccPointSize(float pointSize)
{
    // Converts to pixels: size 4 at a scale factor of 2 is stored as 8, and ccDrawCurrentPointSize
    // returns that 8. The factor is read now, so a later change of scale does not affect a size
    // already set.
    s_state.pointSize = pointSize * CCDirector::sharedDirector()->getContentScaleFactor();
}

float ccDrawCurrentPointSize()
{
    return s_state.pointSize;
}

void ccDrawPoint(const CCPoint& point)
{
    sendVertices(GL_POINTS, &point, 1, s_state.color);
}

void ccDrawPoints(const CCPoint* points, unsigned int numberOfPoints)
{
    sendVertices(GL_POINTS, points, numberOfPoints, s_state.color);
}

void ccDrawLine(const CCPoint& origin, const CCPoint& destination)
{
    const CCPoint vertices[2] = {origin, destination};
    sendVertices(GL_LINES, vertices, 2, s_state.color);
}

// The second argument is the opposite corner, not a size. Each side is sent separately, so one
// outline costs four draw calls.
void ccDrawRect(CCPoint origin, CCPoint destination)
{
    ccDrawLine(CCPoint(origin.x, origin.y), CCPoint(destination.x, origin.y));
    ccDrawLine(CCPoint(destination.x, origin.y), CCPoint(destination.x, destination.y));
    ccDrawLine(CCPoint(destination.x, destination.y), CCPoint(origin.x, destination.y));
    ccDrawLine(CCPoint(origin.x, destination.y), CCPoint(origin.x, origin.y));
}

void ccDrawSolidRect(CCPoint origin, CCPoint destination, ccColor4F color)
{
    // The corners must follow the perimeter: the fan then forms triangles 0-1-2 and 0-2-3, which
    // together fill the rectangle.
    const CCPoint vertices[4] = {
        origin,
        CCPoint(destination.x, origin.y),
        destination,
        CCPoint(origin.x, destination.y),
    };
    ccDrawSolidPoly(vertices, 4, color);
}

void ccDrawPoly(const CCPoint* vertices, unsigned int numOfVertices, bool closePolygon)
{
    // A loop makes GL add the edge from the last vertex to the first, so callers do not repeat the
    // first one.
    sendVertices(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, vertices, numOfVertices, s_state.color);
}

void ccDrawSolidPoly(const CCPoint* poli, unsigned int numberOfPoints, ccColor4F color)
{
    // Every triangle of a fan shares the first vertex, so the fill matches the outline for convex
    // polygons; a concave one can be filled outside its edges.
    sendVertices(GL_TRIANGLE_FAN, poli, numberOfPoints, color);
}

void ccDrawCircleScaled(const CCPoint& center, float radius, float angle, int segments, bool drawLineToCenter,
                        float scaleX, float scaleY)
{
    // The returned vector is a temporary that lives until the whole call ends, so its memory is
    // still there when GL reads it.
    sendVertices(GL_LINE_STRIP, ccCircleVertices(center, radius, angle, segments, drawLineToCenter, scaleX, scaleY));
}

void ccDrawCircle(const CCPoint& center, float radius, float angle, int segments, bool drawLineToCenter)
{
    ccDrawCircleScaled(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f);
}

void ccDrawQuadBezier(const CCPoint& origin, const CCPoint& control, const CCPoint& destination, int segments)
{
    sendVertices(GL_LINE_STRIP, ccQuadBezierVertices(origin, control, destination, segments));
}

void ccDrawCubicBezier(const CCPoint& origin, const CCPoint& control1, const CCPoint& control2,
                       const CCPoint& destination, int segments)
{
    sendVertices(GL_LINE_STRIP, ccCubicBezierVertices(origin, control1, control2, destination, segments));
}

void ccDrawCardinalSpline(CCPointArray* config, float tension, int segments)
{
    sendVertices(GL_LINE_STRIP, ccCardinalSplineVertices(config, tension, segments));
}

void ccDrawCatmullRom(CCPointArray* points, int segments)
{
    // A Catmull-Rom curve is the cardinal spline with tension 0.5.
    ccDrawCardinalSpline(points, 0.5f, segments);
}

// ------------------------------------------------------------ vertex lists

std::vector<CCPoint> ccCircleVertices(const CCPoint& center, float radius, float angle, int segments,
                                      bool drawLineToCenter, float scaleX, float scaleY)
{
    std::vector<CCPoint> vertices;
    if (segments < 1) {
        return vertices;
    }
    const float coef = 2.0f * static_cast<float>(M_PI) / static_cast<float>(segments);
    // Room for segments + 1 points on the curve plus the optional centre.
    vertices.reserve(static_cast<size_t>(segments) + 2);
    // The inclusive bound repeats the starting point after a full turn, which closes the strip.
    // With 4 segments, radius 1 and angle 0 the points are about (1, 0), (0, 1), (-1, 0), (0, -1)
    // and (1, 0).
    for (int i = 0; i <= segments; ++i) {
        const float rads = static_cast<float>(i) * coef;
        // The start angle, in radians, is added before scaling, so the ellipse's axes stay
        // parallel to x and y and only the starting point moves along it.
        vertices.emplace_back(radius * std::cos(rads + angle) * scaleX + center.x,
                              radius * std::sin(rads + angle) * scaleY + center.y);
    }
    if (drawLineToCenter) {
        vertices.push_back(center);
    }
    return vertices;
}

std::vector<CCPoint> ccQuadBezierVertices(const CCPoint& origin, const CCPoint& control, const CCPoint& destination,
                                          int segments)
{
    std::vector<CCPoint> vertices;
    if (segments < 1) {
        return vertices;
    }
    vertices.reserve(static_cast<size_t>(segments) + 1);
    // t is accumulated, not computed as i / segments.
    float t = 0.0f;
    for (int i = 0; i < segments; ++i) {
        const float u = 1.0f - t;
        // The weights u*u, 2ut and t*t add up to 1. With points (0, 0), (1, 2), (2, 0) and 2
        // segments, t = 0.5 gives (1, 1).
        vertices.emplace_back((u * u) * origin.x + 2.0f * u * t * control.x + t * t * destination.x,
                              (u * u) * origin.y + 2.0f * u * t * control.y + t * t * destination.y);
        t += 1.0f / static_cast<float>(segments);
    }
    // Appended as given, so rounding gathered in t cannot move the end of the curve. The list has
    // segments + 1 points.
    vertices.push_back(destination);
    return vertices;
}

std::vector<CCPoint> ccCubicBezierVertices(const CCPoint& origin, const CCPoint& control1, const CCPoint& control2,
                                           const CCPoint& destination, int segments)
{
    std::vector<CCPoint> vertices;
    if (segments < 1) {
        return vertices;
    }
    vertices.reserve(static_cast<size_t>(segments) + 1);
    float t = 0.0f;
    for (int i = 0; i < segments; ++i) {
        const float u = 1.0f - t;
        // The four weights again add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so the
        // curve is pulled towards the control points without generally passing through them.
        vertices.emplace_back((u * u * u) * origin.x + 3.0f * (u * u) * t * control1.x +
                                  3.0f * u * t * t * control2.x + t * t * t * destination.x,
                              (u * u * u) * origin.y + 3.0f * (u * u) * t * control1.y +
                                  3.0f * u * t * t * control2.y + t * t * t * destination.y);
        t += 1.0f / static_cast<float>(segments);
    }
    vertices.push_back(destination);
    return vertices;
}

std::vector<CCPoint> ccCardinalSplineVertices(const CCPointArray* config, float tension, int segments)
{
    std::vector<CCPoint> vertices;
    // An empty point list must leave here, since the next step divides by the count.
    if (!config || config->count() == 0 || segments < 1) {
        return vertices;
    }
    const unsigned int count = config->count();
    // Each control point gets an equal share of the 0..1 range: 0.25 for four points.
    const float deltaT = 1.0f / static_cast<float>(count);
    vertices.reserve(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const float dt = static_cast<float>(i) / static_cast<float>(segments);
        unsigned int p = 0;
        float lt = 0.0f;
        // At the end the division below would give p equal to count, one past the last point, so
        // the final step is pinned to the last index with lt at 1.
        if (dt == 1.0f) {
            p = count - 1;
            lt = 1.0f;
        } else {
            // p is the span that dt falls in and lt the position inside it, from 0 to 1. With 4
            // points and 8 segments, i = 3 gives dt 0.375, p 1 and lt (0.375 - 0.25) / 0.25 = 0.5.
            p = static_cast<unsigned int>(dt / deltaT);
            lt = (dt - deltaT * static_cast<float>(p)) / deltaT;
        }
        // Signed neighbours: before the first point is the first point
        // itself, past the last the last one.
        const int index = static_cast<int>(p);
        const CCPoint pp0 = config->getControlPointAtIndex(index - 1);
        const CCPoint pp1 = config->getControlPointAtIndex(index);
        const CCPoint pp2 = config->getControlPointAtIndex(index + 1);
        const CCPoint pp3 = config->getControlPointAtIndex(index + 2);
        // The curve piece runs between pp1 and pp2; the outer two points only shape its direction
        // at the ends.
        vertices.push_back(ccCardinalSplineAt(pp0, pp1, pp2, pp3, tension, lt));
    }
    return vertices;
}

} // namespace engine2d
