#pragma once
// The drawing calls the score display's layers make in their draw passes:
// a current colour, lines, outline and solid rectangles, and line
// smoothing. The engine's canvas draws with the engine's primitives in the
// current node's coordinates; a test hands the layers a canvas of its own
// that records the calls instead, so the drawings can be checked without GL.

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

class SCRLCanvas {
public:
    virtual ~SCRLCanvas() = default;

    virtual void setColor(float r, float g, float b, float a) = 0;
    // A line in the current colour.
    virtual void line(const engine2d::CCPoint& from, const engine2d::CCPoint& to) = 0;
    // An outline rectangle in the current colour.
    virtual void rect(const engine2d::CCPoint& origin, const engine2d::CCPoint& corner) = 0;
    virtual void solidRect(const engine2d::CCPoint& origin, const engine2d::CCPoint& corner,
                           const engine2d::ccColor4F& color) = 0;
    virtual void enableLineSmoothing() = 0;

    // The canvas of the engine's drawing primitives (one for the process).
    static SCRLCanvas* engine();
};
