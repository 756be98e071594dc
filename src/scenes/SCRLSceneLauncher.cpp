#include "SCRLSceneLauncher.h"

#include "SCRLScene.h"

#include <cstdio>
#include <utility>

SCRLSceneLauncher* SCRLSceneLauncher::instance()
{
    // Never destroyed: the game lives as long as the process.
    static SCRLSceneLauncher* launcher = new SCRLSceneLauncher();
    return launcher;
}

SCRLSceneLauncher::SCRLSceneLauncher() : SCRLSceneLauncher([] { return new SCRLScene(); }) {}

SCRLSceneLauncher::SCRLSceneLauncher(SceneMaker maker) : m_maker(std::move(maker)) {}

SCRLSceneLauncher::~SCRLSceneLauncher()
{
    if (m_scene) {
        m_scene->unscheduleAllSelectors();
        m_scene->release();
    }
}

engine2d::CCScene* SCRLSceneLauncher::launchGame(const SCRLGameInfo& info)
{
    if (!m_scene) {
        // Kept at once, so a first start that fails still leaves the game
        // for the next launch to load into.
        m_scene = m_maker();
        AbstractVLScene* game = m_scene;
        return game->startGame(info);
    }
    return m_scene->loadGame(info);
}

void SCRLSceneLauncher::setGameListener(VLGameListener* listener)
{
    if (!m_scene) {
        std::printf("SCRLSceneLauncher: no game yet; the game listener is not set\n");
        return;
    }
    m_scene->setGameListener(listener);
}

void SCRLSceneLauncher::scrollTo(engine2d::CCSize size)
{
    if (m_scene) {
        const engine2d::CCSize copy = size;
        m_scene->scrollTo(copy);
    }
}
