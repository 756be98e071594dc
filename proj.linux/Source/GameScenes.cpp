#include "GameScenes.h"

#include "SCRLScene.h"
#include "SCRLSceneLauncher.h"
#include "VLTunerLayer.h"

#include <optional>
#include <utility>

namespace {

std::optional<GameScenes>& replacement()
{
    static std::optional<GameScenes> scenes;
    return scenes;
}

} // namespace

GameScenes builtInGameScenes()
{
    GameScenes scenes;
    // The score game: the launcher's one scene, loaded with each lesson.
    scenes.launchScoreGame = [](const SCRLGameInfo& record) { return SCRLSceneLauncher::instance()->launchGame(record); };
    scenes.setScoreGameListener = [](VLGameListener* listener) {
        SCRLSceneLauncher::instance()->setGameListener(listener);
    };
    scenes.scoreGameTitle = []() -> std::string {
        const SCRLScene* scene = SCRLSceneLauncher::instance()->getScene();
        if (!scene)
            return "";
        return scene->lessonTitle();
    };
    scenes.scoreGameLeftForPage = [] {
        if (SCRLScene* scene = SCRLSceneLauncher::instance()->getScene())
            scene->endTimeTracking();
    };
    // The tuner layer: its scene (the layer back in mode 0), then the
    // listener and the mode the launch asks for.
    scenes.tunerScene = [] { return VLTunerLayer::getScene(); };
    scenes.setTunerListener = [](VLGameListener* listener) { VLTunerLayer::getInstance()->setGameListener(listener); };
    scenes.setTunerMode = [](int mode) { VLTunerLayer::getInstance()->setMode(mode); };
    return scenes;
}

const GameScenes& gameScenes()
{
    static const GameScenes builtIn = builtInGameScenes();
    return replacement() ? *replacement() : builtIn;
}

void setGameScenes(GameScenes scenes)
{
    replacement() = std::move(scenes);
}

void restoreGameScenes()
{
    replacement().reset();
}
