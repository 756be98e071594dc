// A canvas that records the drawing calls of the score display's layers, so
// their drawings can be checked without GL.
#pragma once

#include "SCRLCanvas.h"

#include <cstdio>
#include <string>
#include <vector>

namespace scenestest {

// One recorded call. The points a and b are the two ends of a line or the two corners of a
// rectangle, and stay at zero for Color and Smooth.
struct DrawCall {
    enum Kind { Color, Line, Rect, Solid, Smooth } kind;
    engine2d::CCPoint a;
    engine2d::CCPoint b;
    engine2d::ccColor4F color{0, 0, 0, 0};  // the fill, or the current colour

    // "solid (x,y)-(x,y) [r,g,b,a]" for failure messages.
    std::string text() const
    {
        // Indexed by kind, so the names must stay in the order of the enumerators.
        static const char* const names[] = {"color", "line", "rect", "solid", "smooth"};
        // A float printed with %g takes at most 12 characters, so eight of them plus about 20 of
        // fixed text fit.
        char out[160];
        std::snprintf(out, sizeof out, "%s (%g,%g)-(%g,%g) [%g,%g,%g,%g]", names[kind], double(a.x), double(a.y),
                      double(b.x), double(b.y), double(color.r), double(color.g), double(color.b),
                      double(color.a));
        return out;
    }
};

// Keeps the calls in the order they arrive. setColor() changes the current colour, and line() and
// rect() store a copy of it, so a later change does not alter earlier records.
class RecordingCanvas : public SCRLCanvas {
public:
    void setColor(float r, float g, float b, float a) override
    {
        current = engine2d::ccColor4F{r, g, b, a};
        calls.push_back({DrawCall::Color, {}, {}, current});
    }
    void line(const engine2d::CCPoint& from, const engine2d::CCPoint& to) override
    {
        calls.push_back({DrawCall::Line, from, to, current});
    }
    void rect(const engine2d::CCPoint& origin, const engine2d::CCPoint& corner) override
    {
        calls.push_back({DrawCall::Rect, origin, corner, current});
    }
    void solidRect(const engine2d::CCPoint& origin, const engine2d::CCPoint& corner,
                   const engine2d::ccColor4F& color) override
    {
        // Records the colour passed in and leaves the current one as it was.
        calls.push_back({DrawCall::Solid, origin, corner, color});
    }
    void enableLineSmoothing() override { calls.push_back({DrawCall::Smooth, {}, {}, current}); }

    // The solid rectangles drawn in exactly this colour.
    std::vector<DrawCall> solids(const engine2d::ccColor4F& color) const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& call : calls) {
            // Exact comparison works because colours are stored as they were passed, with no
            // arithmetic in between.
            if (call.kind == DrawCall::Solid && call.color.r == color.r && call.color.g == color.g &&
                call.color.b == color.b && call.color.a == color.a) {
                out.push_back(call);
            }
        }
        return out;
    }
    size_t count(DrawCall::Kind kind) const
    {
        size_t n = 0;
        for (const DrawCall& call : calls) {
            n += call.kind == kind ? 1 : 0;
        }
        return n;
    }
    std::string text() const
    {
        std::string out;
        for (const DrawCall& call : calls) {
            out += call.text() + "\n";
        }
        return out;
    }
    // Empties the record but keeps the current colour, so lines drawn afterwards still carry the
    // last one set.
    void clear() { calls.clear(); }

    std::vector<DrawCall> calls;
    engine2d::ccColor4F current{0, 0, 0, 0};
};

} // namespace scenestest
