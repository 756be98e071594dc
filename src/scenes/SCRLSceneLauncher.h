#pragma once
// The process's holder of the one score game: the web page's launches all
// come here. The first launch builds the game (unless it was built ahead,
// prepareGame) and starts it; every later launch loads its lesson into the
// same game, so the game scene and its widgets are made once per process.
// The game-exit listener and new view sizes are passed on to the game once
// it has been launched.
//
// Threads: main thread only.

#include "cocoa/CCGeometry.h"

#include <functional>

class SCRLGameInfo;
class SCRLScene;
class VLGameListener;

namespace engine2d {
class CCScene;
}

class SCRLSceneLauncher {
public:
    // Builds the game on the first launch; the launcher owns what it gives.
    using SceneMaker = std::function<SCRLScene*()>;

    // The process's launcher, made with no game on the first call and kept
    // (with its game) until the process ends.
    static SCRLSceneLauncher* instance();

    // A launcher with no game yet; by default the game is a plain SCRLScene.
    SCRLSceneLauncher();
    explicit SCRLSceneLauncher(SceneMaker maker);
    // Releases the game (only launchers other than instance() ever go).
    ~SCRLSceneLauncher();
    SCRLSceneLauncher(const SCRLSceneLauncher&) = delete;
    SCRLSceneLauncher& operator=(const SCRLSceneLauncher&) = delete;

    // Builds the game ahead of its first launch, without starting it: the
    // first launch then starts this game as it starts one it builds itself.
    // Nothing when the game exists already (a game built in parts is
    // finished). Returns the game.
    SCRLScene* prepareGame();
    // The same, one part at a time (SCRLScene::buildStep), so that no call
    // holds the main loop long: true once the game is whole. A launcher
    // with a game maker of its own builds its game in one go.
    bool prepareGameStep();

    // The engine scene to show for the lesson, or null when it cannot start
    // (the game has printed why). The first launch builds the game (when it
    // was not built ahead) and starts it; later ones load into it. The game
    // stays even when its first start fails.
    engine2d::CCScene* launchGame(const SCRLGameInfo& info);
    // The game's exit listener (not owned). Before any launch there is no
    // game to give it to: one line is printed and nothing else happens.
    void setGameListener(VLGameListener* listener);
    // Passes a new view size to the game; nothing before the first launch.
    void scrollTo(engine2d::CCSize size);

    // The game, null before the first launch (a game built ahead included).
    SCRLScene* getScene() const { return m_launched ? m_scene : nullptr; }
    // The game, launched or built ahead; null before either.
    SCRLScene* builtScene() const { return m_scene; }

private:
    SceneMaker m_maker;
    // The process's own game, built in parts (none for a maker of a
    // caller's own).
    SceneMaker m_partsMaker;
    SCRLScene* m_scene = nullptr;
    // The first launch has come (and started the game).
    bool m_launched = false;
};
