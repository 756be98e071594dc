// The "widgets" page: the widget gallery (buttons, image buttons, toggles,
// check boxes, labels and sliders in their states) over the whole frame.
#include "RenderPages.h"
#include "WidgetGallery.h"

#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"

using namespace engine2d;

namespace renderdemo {

static_assert(widgetgallery::kGalleryWidth == kFrameWidth && widgetgallery::kGalleryHeight == kFrameHeight,
              "the gallery fills the frame");

CCScene* buildWidgetsPage()
{
    CCScene* scene = CCScene::create();
    scene->addChild(widgetgallery::buildWidgetGallery());
    return scene;
}

} // namespace renderdemo
