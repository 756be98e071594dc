/*
 * Holds the listener a game scene reports to when it is left, and builds a separate ruler scene
 * for checking coordinates. Both ways out print the same line, flush it and then call gameExited;
 * the base scene repeats this on each exitGame call, while the ruler's layer does it once. The
 * listener is borrowed, so it must outlive the scene or layer that holds it.
 */
#include "AbstractVLScene.h"

#include "CCDirector.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"

#include <cstdio>

using namespace engine2d;

namespace {

// The ruler scene's way out: a layer over the whole window that takes the
// clicks and the back key and leaves once through the game listener.
class RulerExitLayer : public CCLayer {
public:
    explicit RulerExitLayer(VLGameListener* listener) : m_listener(listener) {}

    void ccTouchesEnded(CCSet*, CCEvent*) override { leave(); }
    void keyBackClicked() override { leave(); }

private:
    void leave()
    {
        if (m_left || !m_listener)
            return;
        // Set before the call, so an event that arrives while gameExited runs cannot report the
        // exit twice.
        m_left = true;
        std::printf("EXIT GAME\n");
        std::fflush(stdout);
        m_listener->gameExited();
    }

    VLGameListener* m_listener;
    bool m_left = false;
};

} // namespace

AbstractVLScene::AbstractVLScene() = default;

AbstractVLScene::~AbstractVLScene() = default;

void AbstractVLScene::setGameListener(VLGameListener* listener) { m_gameListener = listener; }

void AbstractVLScene::exitGame()
{
    if (!m_gameListener)
        return;
    std::printf("EXIT GAME\n");
    std::fflush(stdout);
    m_gameListener->gameExited();
}

void AbstractVLScene::printError(const std::string& message)
{
    std::printf("VL:Scene:ERROR: %s\n", message.c_str());
    std::fflush(stdout);
}

CCScene* AbstractVLScene::createDebugRulerScene(VLGameListener* listener)
{
    CCScene* scene = CCScene::create();
    if (!scene)
        return nullptr;
    auto* exit = new RulerExitLayer(listener);
    exit->init();
    exit->setTouchEnabled(true);
    exit->setKeypadEnabled(true);
    scene->addChild(exit);
    // The scene holds its own reference after addChild; this gives up the one from new, so the
    // layer goes when the scene does.
    exit->release();
    const CCSize size = CCDirector::sharedDirector()->getWinSize();
    // Both bounds are exclusive: a 250 by 100 window gets x = 0, 100, 200 and y = 0, 50, six
    // labels.
    for (int x = 0; static_cast<float>(x) < size.width; x += 100) {
        for (int y = 0; static_cast<float>(y) < size.height; y += 50) {
            char text[32];  // room for two ints of any size
            std::snprintf(text, sizeof text, "(%d,%d)", x, y);
            CCLabelTTF* label = CCLabelTTF::create(text, "Chalkduster", 11.0f);
            if (!label)
                continue;
            label->setColor(ccc3(255, 255, 255));
            label->setPosition(CCPoint(static_cast<float>(x), static_cast<float>(y)));
            label->setAnchorPoint(CCPoint(0.0f, 0.0f));
            scene->addChild(label);
        }
    }
    return scene;
}
