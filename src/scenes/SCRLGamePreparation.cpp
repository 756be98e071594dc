#include "SCRLGamePreparation.h"

#include "SCRLControlLayout.h"
#include "SCRLSceneLauncher.h"
#include "SCRLSceneState.h"
#include "VLNoSoundLayer.h"

#include "CCDirector.h"
#include "textures/CCTextureCache.h"

#include <utility>

using engine2d::CCTextureCache;

SCRLGamePreparation::SCRLGamePreparation(SCRLSceneLauncher* launcher, std::function<bool()> audioReady,
                                         size_t stripBytes)
    : m_launcher(launcher), m_audioReady(std::move(audioReady)), m_stripBytes(stripBytes)
{
}

std::vector<std::string> SCRLGamePreparation::imageFiles(float sceneHeight)
{
    const SCRLControlLayout variant = controlLayoutFor(sceneHeight);
    return {
        // The backgrounds first: the blue one is also the waiting screens'.
        "VLOne/Background/bg_blue.jpg",
        "VLOne/Background/bg_green.jpg",
        // Exit, which the waiting screens have too.
        "VLOne/scrl-buttons/buttons-exit.png",
        // The game scene's mode pill (SCRLScene::init).
        "VLOne/Symbols/mode-practice.png",
        // The score view (SCRLPresentationLayer, SCRLNavigator).
        "VLOne/Symbols/correct.png",
        "VLOne/Symbols/incorrect.png",
        "VLOne/Symbols/star.png",
        "VLOne/Symbols/icon_metro.png",
        "VLOne/Symbols/icon_mic.png",
        "VLOne/Symbols/icon_play.png",
        "VLOne/Symbols/icon_pause.png",
        "VLOne/Background/shadow.png",
        "VLOne/Cursors/invisiblecursor.png",
        // The controls (SCRLScene::buildControlBar, buildTopBarAndEnd).
        "VLOne/scrl-buttons/buttons-pause.png",
        "VLOne/scrl-buttons/buttons-play.png",
        "VLOne/scrl-buttons/buttons-redo.png",
        variant.modeAssessImage,
        variant.modePracticeImage,
        "VLOne/scrl-buttons/buttons-prev.png",
        "VLOne/scrl-buttons/buttons-next.png",
        "VLOne/scrl-buttons/buttons-c-chord.png",
        "VLOne/scrl-buttons/buttons-tools.png",
        "VLOne/scrl-buttons/buttons-startover.png",
        "VLOne/scrl-buttons/buttons-savescore.png",
        "VLOne/scrl-buttons/buttons-discardscore.png",
        "VLOne/scrl-buttons/buttons-replayrec.png",
    };
}

void SCRLGamePreparation::begin()
{
    if (m_stage != Stage::NotBegun)
        return;
    m_stage = Stage::Images;
    // The game scene takes the director's size (SCRLScene's constructor).
    const float height = gameSceneSizeFor(engine2d::CCDirector::sharedDirector()->getWinSize()).height;
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (const std::string& file : imageFiles(height))
        cache->prepareImage(file.c_str());
}

SCRLGamePreparation::Progress SCRLGamePreparation::step()
{
    switch (m_stage) {
    case Stage::NotBegun:
        return Progress::Waiting;
    case Stage::Images:
        switch (CCTextureCache::sharedTextureCache()->prepareStep(m_stripBytes)) {
        case CCTextureCache::PrepareProgress::Worked:
            ++m_steps;
            return Progress::Worked;
        case CCTextureCache::PrepareProgress::Waiting:
            return Progress::Waiting;
        case CCTextureCache::PrepareProgress::Done:
            m_stage = Stage::Layer;
            break;
        }
        [[fallthrough]];
    case Stage::Layer:
        VLNoSoundLayer::getInstance();
        m_stage = Stage::Game;
        ++m_steps;
        return Progress::Worked;
    case Stage::Game:
        // The game's build sets the audio engine's monitor gain and the
        // player's volumes: it would wait here for the engine being made.
        if (m_audioReady && !m_audioReady())
            return Progress::Waiting;
        // One part of the game a step.
        if (m_launcher->prepareGameStep())
            m_stage = Stage::Done;
        ++m_steps;
        return Progress::Worked;
    case Stage::Done:
        break;
    }
    return Progress::Done;
}

void SCRLGamePreparation::cancel()
{
    // Also once the images are made: the loader thread they started ends.
    if (m_stage != Stage::NotBegun)
        CCTextureCache::sharedTextureCache()->cancelPreparedImages();
    m_stage = Stage::Done;
}
