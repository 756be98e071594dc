// The pages of render-demo: each builds one scene of drawings for a frame of
// kFrameWidth x kFrameHeight points (one point per pixel, origin at the
// bottom left, two-dimensional projection). A page's scene is autoreleased.
#pragma once

namespace engine2d {
class CCScene;
}

namespace renderdemo {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 240;

struct RenderPage {
    const char* name;
    const char* what;
    engine2d::CCScene* (*build)();
};

// Every drawing primitive in its own cell.
engine2d::CCScene* buildPrimitivesPage();
// Colour layers blended over each other, gradients and a cascading parent.
engine2d::CCScene* buildLayersPage();
// A widget layer with nested border, grid and tool-row panels.
engine2d::CCScene* buildPanelsPage();
// Textures of files the page writes (PNG, JPEG, TIFF, WebP, PVR) and of text.
engine2d::CCScene* buildTexturesPage();
// A picture of atlas tiles, bars and a gradient drawn through a waved grid.
engine2d::CCScene* buildGridPage();
// A JPEG background, a PNG with alpha, tinted and rotated-frame sprites and
// a batch node.
engine2d::CCScene* buildSpritesPage();
// TTF labels: two sizes centred in boxes, a wrapped paragraph, Chalkduster.
engine2d::CCScene* buildLabelsPage();
// The widget gallery: every widget of the toolkit in its states.
engine2d::CCScene* buildWidgetsPage();
// A bitmap-font label, a label atlas and a render texture shown as a sprite.
engine2d::CCScene* buildPeripheryPage();

// The pages in the order the usage line lists them.
inline constexpr RenderPage kRenderPages[] = {
    {"primitives", "points, lines, rectangles, polygons, circles, Bezier curves and splines", &buildPrimitivesPage},
    {"layers", "colour and gradient layers", &buildLayersPage},
    {"panels", "widget panels: border places, grids and tool rows", &buildPanelsPage},
    {"textures", "PNG, JPEG, TIFF, WebP, PVR and text textures", &buildTexturesPage},
    {"grid", "atlas tiles, bars and a gradient through a grid waved by a sine", &buildGridPage},
    {"sprites", "JPEG and PNG sprites, tints, a rotated frame with flips and a batch node", &buildSpritesPage},
    {"labels", "TTF labels at 20 and 40 points in boxes, a wrapped paragraph and Chalkduster", &buildLabelsPage},
    {"widgets", "buttons, image buttons, toggles, check boxes, labels and sliders in their states", &buildWidgetsPage},
    {"periphery", "a bitmap-font label, a label atlas and a render texture shown as a sprite", &buildPeripheryPage},
};

} // namespace renderdemo
