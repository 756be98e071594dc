#include "AppDelegate.h"

#include "WindowLayout.h"

#include "CCDirector.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCEGLView.h"

#include <cstdio>

using namespace engine2d;

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    CCDirector* director = CCDirector::sharedDirector();
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    director->setOpenGLView(view);

    // The stored window size, never below 1024 x 768, is the design
    // resolution: the scenes lay themselves out in it. It is shown whole
    // in the GL view at whatever size the window has (bands on one side,
    // centred), and fitted again at each new size, so every control stays
    // on screen and touches land where they are drawn.
    const LayoutSize size = designResolution(readStoredWindowSize());
    view->setDesignResolutionSize(size.width, size.height, kResolutionShowAll);

    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    director->runWithScene(CCScene::create());
    // The empty scene is drawn before the main-loop timer takes over.
    static_cast<CCDisplayLinkDirector*>(director)->mainLoop();
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    CCDirector::sharedDirector()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground()
{
    CCDirector::sharedDirector()->startAnimation();
}

std::vector<AppDelegate::GridLabel> AppDelegate::debugGridLabels(float width, float height)
{
    std::vector<GridLabel> labels;
    for (int x = 0; static_cast<float>(x) < width; x += 50) {
        for (int y = 0; static_cast<float>(y) < height; y += 50) {
            char text[32];
            std::snprintf(text, sizeof text, "(%d,%d)", x, y);
            labels.push_back({text, x, y});
        }
    }
    return labels;
}

CCScene* AppDelegate::createDebugGridScene()
{
    CCScene* scene = CCScene::create();
    const CCSize& size = CCDirector::sharedDirector()->getWinSize();
    for (const GridLabel& label : debugGridLabels(size.width, size.height)) {
        CCLabelTTF* text = CCLabelTTF::create(label.text.c_str(), "Chalkduster", 11.0f);
        if (!text)
            continue;
        text->setColor(ccc3(255, 255, 255));
        text->setPosition(CCPoint(static_cast<float>(label.x), static_cast<float>(label.y)));
        scene->addChild(text);
    }
    return scene;
}
