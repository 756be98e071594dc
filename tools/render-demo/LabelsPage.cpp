// The "labels" page: "Helvetica" at 20 and at 40 points centred in boxes
// drawn behind them, a paragraph wrapped in a box of fixed width, and
// "Chalkduster" at 11 points, tinted. A label that cannot be made is named
// on stderr.
#include "RenderPages.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"

#include <cstdio>

using namespace engine2d;

namespace renderdemo {
namespace {

// A box at (x, y) of the size with the label centred in it.
void boxed(CCScene* scene, CCLabelTTF* label, const char* what, float x, float y, const CCSize& size,
           const ccColor4B& boxColour)
{
    // A null label and a label of zero width both count as not made. The return comes before the
    // box is created, so a failure leaves no empty box on the page.
    if (!label || label->getContentSize().width <= 0) {
        std::fprintf(stderr, "render-demo: labels: the %s was not made\n", what);
        return;
    }
    // The box goes into the scene before the label. Both have the same z-order, so the order of
    // adding is what puts the text on top.
    CCLayerColor* box = CCLayerColor::create(boxColour, size.width, size.height);
    box->setPosition(CCPoint(x, y));
    scene->addChild(box);
    // A layer is placed by its bottom-left corner but a label by its centre, hence the half sizes.
    // The first box at (8, 188) of 150 x 40 puts its label at (83, 208).
    label->setPosition(CCPoint(x + size.width / 2, y + size.height / 2));
    scene->addChild(label);
}

} // namespace

CCScene* buildLabelsPage()
{
    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccc4(30, 34, 42, 255), kFrameWidth, kFrameHeight), -1);

    boxed(scene,
          CCLabelTTF::createWithDimensions("Helvetica 20", "Helvetica", 20, CCSize(150, 40), kCCTextAlignmentCenter,
                                           kCCVerticalTextAlignmentCenter),
          "20-point label", 8, 188, CCSize(150, 40), ccc4(60, 90, 140, 255));
    boxed(scene,
          CCLabelTTF::createWithDimensions("Aa 40", "Helvetica", 40, CCSize(150, 64), kCCTextAlignmentCenter,
                                           kCCVerticalTextAlignmentCenter),
          "40-point label", 8, 112, CCSize(150, 64), ccc4(140, 70, 60, 255));

    // Height 0 leaves the height open: the text wraps at 140 points and the label grows as tall as
    // its lines need.
    CCLabelTTF* paragraph = CCLabelTTF::createWithHAlignment(
        "Play the notes as they pass the cursor. Each note turns green when it is right and red when it is not; "
        "the accuracy shows at the end of the take.",
        "Helvetica", 13, CCSize(140, 0), kCCTextAlignmentLeft);
    if (paragraph && paragraph->getContentSize().width > 0) {
        const CCSize size = paragraph->getContentSize();
        CCLayerColor* box = CCLayerColor::create(ccc4(50, 56, 66, 255), size.width + 8, size.height + 8);
        // The box is sized from the finished label and hangs from a fixed top edge at 228,
        // whatever the text height. A paragraph 64 points high gives a box 72 high at y 156.
        box->setPosition(CCPoint(170, 228 - size.height - 8));
        scene->addChild(box);
        // With the top-left corner as anchor, (174, 224) lies 4 points inside the box's left and
        // top edges, and the extra 8 in its size leaves 4 on the other sides.
        paragraph->setAnchorPoint(CCPoint(0, 1));
        paragraph->setPosition(CCPoint(174, 224));
        paragraph->setColor({235, 235, 220});
        scene->addChild(paragraph);
    } else {
        std::fprintf(stderr, "render-demo: labels: the paragraph was not made\n");
    }

    CCLabelTTF* chalk = CCLabelTTF::create("Chalkduster at 11 points: practice mode", "Chalkduster", 11);
    if (chalk && chalk->getContentSize().width > 0) {
        chalk->setAnchorPoint(CCPoint(0, 0));
        chalk->setPosition(CCPoint(8, 40));
        chalk->setColor({255, 220, 120});
        scene->addChild(chalk);
    } else {
        std::fprintf(stderr, "render-demo: labels: the Chalkduster label was not made\n");
    }
    return scene;
}

} // namespace renderdemo
