/*
 * Forwards each canvas call straight to the engine's drawing primitives or to GL, through one
 * shared static instance that callers must not delete.
 */
#include "SCRLCanvas.h"

#include "draw_nodes/CCDrawingPrimitives.h"
#include "shaders/ccGL.h"

using namespace engine2d;

namespace {

class EngineCanvas : public SCRLCanvas {
public:
    void setColor(float r, float g, float b, float a) override { ccDrawColor4F(r, g, b, a); }
    void line(const CCPoint& from, const CCPoint& to) override { ccDrawLine(from, to); }
    void rect(const CCPoint& origin, const CCPoint& corner) override { ccDrawRect(origin, corner); }
    void solidRect(const CCPoint& origin, const CCPoint& corner, const ccColor4F& color) override
    {
        ccDrawSolidRect(origin, corner, color);
    }
    // This is GL state, not a setting of the canvas: it stays on for lines drawn later.
    void enableLineSmoothing() override { glEnable(GL_LINE_SMOOTH); }
};

} // namespace

SCRLCanvas* SCRLCanvas::engine()
{
    static EngineCanvas canvas;
    return &canvas;
}
