// The "layers" page: colour layers blended over each other, gradient layers
// along different vectors with and without compressed interpolation, and a
// white colour layer under a cascading parent that tints it.
#include "RenderPages.h"

#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"

using namespace engine2d;

namespace renderdemo {
namespace {

// A layer of the colour and size with its bottom-left corner at (x, y).
CCLayerColor* colourLayer(const ccColor4B& color, float x, float y, float w, float h)
{
    CCLayerColor* layer = CCLayerColor::create(color, w, h);
    layer->setPosition(CCPoint(x, y));
    return layer;
}

CCLayerGradient* gradientLayer(const ccColor4B& start, const ccColor4B& end, const CCPoint& vector, bool compressed,
                               float x, float y, float w, float h)
{
    CCLayerGradient* layer = CCLayerGradient::create(start, end, vector);
    layer->setCompressedInterpolation(compressed);
    layer->changeWidthAndHeight(w, h);
    layer->setPosition(CCPoint(x, y));
    return layer;
}

} // namespace

CCScene* buildLayersPage()
{
    CCScene* scene = CCScene::create();
    // A dark grey backdrop over the whole frame.
    scene->addChild(CCLayerColor::create(ccc4(40, 40, 40, 255)));

    // Top row: opaque blue under half-opaque red and quarter-opaque green.
    scene->addChild(colourLayer(ccc4(0, 0, 255, 255), 10, 130, 90, 90));
    scene->addChild(colourLayer(ccc4(255, 0, 0, 128), 50, 160, 90, 70));
    scene->addChild(colourLayer(ccc4(0, 255, 0, 64), 30, 120, 60, 40));

    // Gradients: red to blue downwards compressed and not, a diagonal one
    // fading out, and one with no vector (flat start colour).
    scene->addChild(gradientLayer(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255), CCPoint(0, -1), true, 160, 130, 70, 100));
    scene->addChild(gradientLayer(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255), CCPoint(0, -1), false, 240, 130, 70, 100));
    scene->addChild(gradientLayer(ccc4(255, 255, 0, 255), ccc4(0, 255, 255, 0), CCPoint(1, 1), true, 10, 10, 130, 100));
    scene->addChild(gradientLayer(ccc4(255, 128, 0, 255), ccc4(0, 0, 0, 255), CCPoint(0, 0), true, 150, 10, 40, 100));

    // A cascading parent tints its white child purple and halves its opacity.
    CCLayerRGBA* parent = CCLayerRGBA::create();
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);
    parent->addChild(colourLayer(ccc4(255, 255, 255, 255), 200, 10, 110, 100));
    parent->setColor(ccc3(160, 64, 255));
    parent->setOpacity(200);
    scene->addChild(parent);
    return scene;
}

} // namespace renderdemo
