/*
 * Makes one score game on demand and passes launches to it. Both ways of building share m_scene,
 * so a game begun in steps can be finished in one go by the first launch. m_launched, not the
 * scene's existence, chooses between startGame and loadGame.
 */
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

SCRLSceneLauncher::SCRLSceneLauncher() : SCRLSceneLauncher([] { return new SCRLScene(); })
{
    // Set only here: a launcher given its own maker leaves this empty, which prepareGameStep
    // tests.
    m_partsMaker = [] { return new SCRLScene(SCRLScene::Staged{}); };
}

SCRLSceneLauncher::SCRLSceneLauncher(SceneMaker maker) : m_maker(std::move(maker)) {}

SCRLSceneLauncher::~SCRLSceneLauncher()
{
    if (m_scene) {
        // Scheduled callbacks go before the launcher's reference does.
        m_scene->unscheduleAllSelectors();
        m_scene->release();
    }
}

SCRLScene* SCRLSceneLauncher::prepareGame()
{
    if (!m_scene)
        m_scene = m_maker();
    // Stops at the first true, so a partly built game continues from where it stands.
    while (!m_scene->buildStep()) {
    }
    return m_scene;
}

bool SCRLSceneLauncher::prepareGameStep()
{
    if (!m_scene) {
        // Making the scene is a step by itself; buildStep starts with the next call.
        m_scene = m_partsMaker ? m_partsMaker() : m_maker();
        return m_scene->built();
    }
    return m_scene->buildStep();
}

engine2d::CCScene* SCRLSceneLauncher::launchGame(const SCRLGameInfo& info)
{
    if (!m_launched) {
        // Kept at once, so a first start that fails still leaves the game
        // for the next launch to load into.
        m_launched = true;
        AbstractVLScene* game = prepareGame();
        return game->startGame(info);
    }
    return m_scene->loadGame(info);
}

void SCRLSceneLauncher::setGameListener(VLGameListener* listener)
{
    if (!m_launched) {
        std::printf("SCRLSceneLauncher: no game yet; the game listener is not set\n");
        return;
    }
    m_scene->setGameListener(listener);
}

void SCRLSceneLauncher::scrollTo(engine2d::CCSize size)
{
    if (m_launched) {
        const engine2d::CCSize copy = size;
        m_scene->scrollTo(copy);
    }
}
