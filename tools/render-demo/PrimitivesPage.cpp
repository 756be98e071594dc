// The "primitives" page: a grid of 5 x 3 cells, each showing one drawing
// primitive in its own colour on black.
#include "RenderPages.h"

#include "actions/CCPointArray.h"
#include "base_nodes/CCNode.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "layers_scenes/CCScene.h"
#include "math/kmGLStack.h"

#include <cmath>

using namespace engine2d;

namespace renderdemo {
namespace {

// With a frame of 320 x 240 a cell is 64 x 80 points, the range the local coordinates below are
// chosen for.
constexpr float kCellWidth = kFrameWidth / 5.0f;
constexpr float kCellHeight = kFrameHeight / 3.0f;

class PrimitivesNode : public CCNode {
public:
    PrimitivesNode()
    {
        // The array comes back autoreleased, so the retain below keeps it alive between frames and
        // the destructor gives that reference back. Its points are local to a cell.
        m_spline = CCPointArray::create(5);
        m_spline->addControlPoint(CCPoint(8, 10));
        m_spline->addControlPoint(CCPoint(22, 66));
        m_spline->addControlPoint(CCPoint(36, 20));
        m_spline->addControlPoint(CCPoint(48, 60));
        m_spline->addControlPoint(CCPoint(58, 14));
        m_spline->retain();
    }
    ~PrimitivesNode() override { m_spline->release(); }

    // The caller gets an autoreleased node and must add it to a parent or retain it to keep it.
    static PrimitivesNode* create()
    {
        auto* node = new PrimitivesNode();
        node->init();
        node->autorelease();
        return node;
    }

    void draw() override
    {
        int cell = 0;
        // The lambda holds cell by reference, so each ++cell moves later points to the next cell.
        // Rows are flipped because y grows upwards: cell 7 is column 2, row 1, and at(32, 8) gives
        // (160, 88).
        auto at = [&cell](float x, float y) {
            const int column = cell % 5;
            const int row = 2 - cell / 5;
            return CCPoint(column * kCellWidth + x, row * kCellHeight + y);
        };

        // Row 1: points and lines.
        ccDrawColor4B(255, 255, 255, 255);
        ccPointSize(8);
        ccDrawPoint(at(32, 40));
        ++cell;
        ccDrawColor4B(255, 255, 0, 255);
        ccPointSize(4);
        const CCPoint points[] = {at(12, 12), at(24, 60), at(40, 20), at(52, 68), at(32, 40)};
        ccDrawPoints(points, 5);
        ++cell;
        ccDrawColor4B(0, 255, 255, 255);
        ccDrawLine(at(6, 6), at(58, 74));
        ccDrawLine(at(6, 74), at(58, 6));
        ++cell;
        ccDrawColor4B(255, 128, 0, 255);
        // The half-point coordinates run the outline through pixel centres, as one point is one
        // pixel here.
        ccDrawRect(at(8.5f, 10.5f), at(55.5f, 69.5f));
        ++cell;
        ccDrawSolidRect(at(8, 10), at(56, 70), ccc4f(0.2f, 0.8f, 0.2f, 1));
        ++cell;

        // Row 2: polygons and circles.
        const float starShape[10][2] = {{32, 74}, {40, 50}, {60, 50}, {44, 34}, {52, 8},
                                        {32, 24}, {12, 8},  {20, 34}, {4, 50},  {24, 50}};
        CCPoint star[10];
        for (int i = 0; i < 10; ++i) {
            star[i] = at(starShape[i][0], starShape[i][1]);
        }
        ccDrawColor4B(255, 0, 255, 255);
        ccDrawPoly(star, 10, false);
        ++cell;
        // The star is computed again because its points are already in frame coordinates: its tip
        // is at (32, 154) for cell 5 and (96, 154) for cell 6. This time the outline is closed,
        // joining the last point to the first.
        for (int i = 0; i < 10; ++i) {
            star[i] = at(starShape[i][0], starShape[i][1]);
        }
        ccDrawColor4B(128, 128, 255, 255);
        ccDrawPoly(star, 10, true);
        ++cell;
        const CCPoint hexagon[] = {at(32, 72), at(58, 56), at(58, 24), at(32, 8), at(6, 24), at(6, 56)};
        ccDrawSolidPoly(hexagon, 6, ccc4f(0.9f, 0.1f, 0.1f, 1));
        ++cell;
        ccDrawColor4B(0, 255, 0, 255);
        ccDrawCircle(at(32, 40), 26, 0.3f, 32, true);
        ++cell;
        ccDrawColor4B(255, 200, 120, 255);
        // The scales stretch the radius of 20 to 28 across and 14 up, so the ellipse spans x 4 to
        // 60 within its cell.
        ccDrawCircleScaled(at(32, 40), 20, 0, 40, false, 1.4f, 0.7f);
        ++cell;

        // Row 3: curves.
        ccDrawColor4B(255, 255, 255, 255);
        // The control point at y 110 is above the cell, but the curve only bends towards it and
        // peaks at 59 halfway along.
        ccDrawQuadBezier(at(4, 8), at(32, 110), at(60, 8), 24);
        ++cell;
        ccDrawColor4B(255, 64, 64, 255);
        // Here too the control points leave the cell while the curve stays between about y 20 and
        // 60.
        ccDrawCubicBezier(at(4, 40), at(20, 110), at(44, -30), at(60, 40), 32);
        ++cell;
        ccDrawColor4B(64, 160, 255, 255);
        // The spline's points are fixed in the constructor and cannot pass through at(), so the
        // matrix is moved to the cell's corner instead, (128, 0) for cell 12. The pop must follow,
        // or later drawings would be shifted as well.
        kmGLPushMatrix();
        kmGLTranslatef(at(0, 0).x, at(0, 0).y, 0);
        ccDrawCardinalSpline(m_spline, 0.0f, 48);
        kmGLPopMatrix();
        ++cell;
        ccDrawColor4B(255, 255, 64, 255);
        kmGLPushMatrix();
        kmGLTranslatef(at(0, 0).x, at(0, 0).y, 0);
        ccDrawCatmullRom(m_spline, 48);
        kmGLPopMatrix();
        ++cell;
        // The last cell: a looser spline (tension -1) under the Catmull-Rom
        // one, to compare.
        kmGLPushMatrix();
        // One translation to (256, 0) serves both curves. The grey one is drawn first so that the
        // yellow one lies over it where they meet.
        kmGLTranslatef(at(0, 0).x, at(0, 0).y, 0);
        ccDrawColor4B(128, 128, 128, 255);
        ccDrawCardinalSpline(m_spline, -1.0f, 48);
        ccDrawColor4B(255, 255, 64, 255);
        ccDrawCatmullRom(m_spline, 48);
        kmGLPopMatrix();
    }

private:
    CCPointArray* m_spline = nullptr;
};

} // namespace

CCScene* buildPrimitivesPage()
{
    CCScene* scene = CCScene::create();
    // The node keeps its default position at the origin, so the coordinates it draws with are
    // frame coordinates.
    scene->addChild(PrimitivesNode::create());
    return scene;
}

} // namespace renderdemo
