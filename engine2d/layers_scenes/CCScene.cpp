/*
 * Builds a scene as a plain node sized to the director's window when it is initialised; without a
 * director init fails, and create then deletes the object and returns null.
 */
#include "layers_scenes/CCScene.h"

#include "CCDirector.h"

namespace engine2d {

CCScene::CCScene()
{
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCScene::~CCScene() = default;

CCScene* CCScene::create()
{
    CCScene* scene = new CCScene();
    if (scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool CCScene::init()
{
    CCDirector* director = CCDirector::sharedDirector();
    if (!director) {
        return false;
    }
    setContentSize(director->getWinSize());
    return true;
}

} // namespace engine2d
