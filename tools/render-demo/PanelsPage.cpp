// The "panels" page: a widget layer over the whole frame whose root border
// panel holds a centred tool row on top (one hidden child taking no room),
// a tool row from the left at the bottom, a two-column grid on the left, a
// one-column grid on the right and, in the centre, a border panel with its
// corner flag clear around a four-column grid. Every panel is tinted, and
// every widget fills its bounds and outlines them in white.
#include "RenderPages.h"

#include "JexBorderPanel.h"
#include "JexGridPanel.h"
#include "JexLayer.h"
#include "JexToolPanel.h"

#include "draw_nodes/CCDrawingPrimitives.h"
#include "layers_scenes/CCScene.h"

#include <memory>
#include <vector>

using namespace engine2d;

namespace renderdemo {
namespace {

// A widget that fills its bounds with its colour and outlines them.
class Swatch : public JexComponent {
public:
    Swatch(float width, float height, const ccColor4F& color) : m_color(color) { setPreferredSize(width, height); }

    void draw() override
    {
        const float h = m_topLayer->getLayoutSize().height;
        const CCPoint topLeft(m_bounds.getMinX(), h - m_bounds.getMinY());
        const CCPoint bottomRight(m_bounds.getMaxX(), h - m_bounds.getMaxY());
        ccDrawSolidRect(topLeft, bottomRight, m_color);
        ccDrawColor4F(1.f, 1.f, 1.f, 1.f);
        ccDrawRect(topLeft, bottomRight);
    }

private:
    ccColor4F m_color;
};

// The widgets live as long as the program, as a host's widgets do.
std::vector<std::unique_ptr<JexComponent>>& keep()
{
    static std::vector<std::unique_ptr<JexComponent>> widgets;
    return widgets;
}

template <typename T, typename... Args>
T* make(Args&&... args)
{
    auto* widget = new T(std::forward<Args>(args)...);
    keep().emplace_back(widget);
    return widget;
}

template <typename T>
T* tinted(float intensity, float red, float green, float blue)
{
    T* panel = make<T>();
    panel->setBorderIntensity(intensity);
    panel->setBorderColorDivisors(red, green, blue, 0.f);
    return panel;
}

// Opaque colours around the hue circle, i of n.
ccColor4F hue(int i, int n)
{
    const float t = static_cast<float>(i) / static_cast<float>(n) * 6.f;
    const int sector = static_cast<int>(t) % 6;
    const float f = t - static_cast<float>(static_cast<int>(t));
    const float rising = f;
    const float falling = 1.f - f;
    const float rgb[6][3] = {{1, rising, 0}, {falling, 1, 0}, {0, 1, rising},
                             {0, falling, 1}, {rising, 0, 1}, {1, 0, falling}};
    return ccColor4F{rgb[sector][0], rgb[sector][1], rgb[sector][2], 1.f};
}

} // namespace

CCScene* buildPanelsPage()
{
    CCScene* scene = CCScene::create();
    auto* layer = new JexLayer(CCSize(kFrameWidth, kFrameHeight));
    layer->init();
    scene->addChild(layer);
    layer->release();

    JexBorderPanel* root = tinted<JexBorderPanel>(0.35f, 2.1f, 2.1f, 2.1f);
    root->setInsets(4, 4, 4, 4);
    layer->setRootPanel(root);

    // Top: a centred tool row; its third child is hidden and takes no room.
    JexToolPanel* top = tinted<JexToolPanel>(0.7f, 1.f, 1.6f, 3.5f);
    top->setPreferredSize(0, 36);
    top->setInsets(0, 0, 5, 5);
    root->addComponent(top, JexBorderPanel::kPlaceTop);
    const float topWidths[] = {30, 44, 60, 20, 36};
    for (int i = 0; i < 5; ++i) {
        Swatch* swatch = make<Swatch>(topWidths[i], 0.f, hue(i, 5));
        top->addComponent(swatch);
        if (i == 2) {
            swatch->setVisible(false);
        }
    }
    top->relayout();

    // Bottom: a tool row from the left.
    JexToolPanel* bottom = tinted<JexToolPanel>(0.6f, 3.f, 1.5f, 1.f);
    bottom->setPreferredSize(0, 26);
    bottom->setCentered(false);
    bottom->setInsets(6, 0, 4, 4);
    root->addComponent(bottom, JexBorderPanel::kPlaceBottom);
    for (int i = 0; i < 4; ++i) {
        bottom->addComponent(make<Swatch>(24.f + 8.f * i, 0.f, ccColor4F{0.2f * i, 0.3f, 1.f - 0.2f * i, 1.f}));
    }

    // Left: two columns of cells of their own sizes.
    JexGridPanel* left = tinted<JexGridPanel>(0.6f, 3.f, 1.f, 2.f);
    left->setPreferredSize(74, 0);
    left->setInsets(4, 4, 4, 4);
    left->setColumns(2);
    root->addComponent(left, JexBorderPanel::kPlaceLeft);
    const float cells[6][2] = {{30, 20}, {24, 14}, {20, 26}, {36, 18}, {34, 10}, {16, 22}};
    for (int i = 0; i < 6; ++i) {
        left->addComponent(make<Swatch>(cells[i][0], cells[i][1], hue(i, 6)));
    }

    // Right: one column.
    JexGridPanel* right = tinted<JexGridPanel>(0.5f, 1.5f, 3.f, 1.f);
    right->setPreferredSize(40, 0);
    right->setInsets(6, 6, 6, 6);
    root->addComponent(right, JexBorderPanel::kPlaceRight);
    for (int i = 0; i < 4; ++i) {
        right->addComponent(make<Swatch>(28.f - 4.f * i, 24.f, ccColor4F{1.f, 0.85f - 0.2f * i, 0.2f, 1.f}));
    }

    // Centre: a border panel with the corner flag clear (its top and bottom
    // run the full width) around a four-column grid.
    JexBorderPanel* centre = tinted<JexBorderPanel>(0.3f, 1.f, 1.f, 1.f);
    centre->setCornerFlag(false);
    centre->setInsets(8, 8, 8, 8);
    root->addComponent(centre, JexBorderPanel::kPlaceCenter);
    centre->addComponent(make<Swatch>(0.f, 12.f, ccColor4F{0.9f, 0.9f, 0.2f, 1.f}), JexBorderPanel::kPlaceTop);
    centre->addComponent(make<Swatch>(0.f, 12.f, ccColor4F{0.2f, 0.9f, 0.9f, 1.f}), JexBorderPanel::kPlaceBottom);
    centre->addComponent(make<Swatch>(12.f, 0.f, ccColor4F{0.9f, 0.2f, 0.9f, 1.f}), JexBorderPanel::kPlaceLeft);
    centre->addComponent(make<Swatch>(12.f, 0.f, ccColor4F{0.9f, 0.5f, 0.2f, 1.f}), JexBorderPanel::kPlaceRight);
    JexGridPanel* grid = tinted<JexGridPanel>(0.2f, 4.f, 4.f, 1.f);
    grid->setColumns(4);
    grid->setInsets(6, 6, 6, 6);
    centre->addComponent(grid, JexBorderPanel::kPlaceCenter);
    for (int i = 0; i < 12; ++i) {
        grid->addComponent(make<Swatch>(14.f + 2.f * (i % 4), 16.f, hue(i, 12)));
    }
    return scene;
}

} // namespace renderdemo
