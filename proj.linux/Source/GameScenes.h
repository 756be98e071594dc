#pragma once
// The games the page's launch calls start, as the launch reaches them: the
// score game's launcher and the tuner layer. The launch routines call them
// only through this table, so tests put stand-ins in their place.
//
// The built-in table (GameScenes.cpp) is where the launch meets the lesson
// scenes; an entry left empty means that game cannot be started in this
// build, and its launch says so with one line.
//
// Threads: main thread only.

#include <functional>
#include <string>

class SCRLGameInfo;
class VLGameListener;

namespace engine2d {
class CCScene;
}

struct GameScenes {
    // The score game's scene for the record (the launcher copies what it
    // needs), or null when the lesson cannot be started.
    std::function<engine2d::CCScene*(const SCRLGameInfo& record)> launchScoreGame;
    // The score game's exit listener (after launchScoreGame).
    std::function<void(VLGameListener* listener)> setScoreGameListener;
    // The title of the lesson the score game holds ("" for none), as the
    // take's pages name it (SCRLScene::lessonTitle).
    std::function<std::string()> scoreGameTitle;
    // The score game is left for a page other than its own ways out do:
    // the stop of its time tracking, when its start was reported and no
    // stop since (SCRLScene::endTimeTracking).
    std::function<void()> scoreGameLeftForPage;
    // The tuner layer's scene (the layer in mode 0), its exit listener and
    // its mode (0 tuner, 1 calibration).
    std::function<engine2d::CCScene*()> tunerScene;
    std::function<void(VLGameListener* listener)> setTunerListener;
    std::function<void(int mode)> setTunerMode;

    bool hasScoreGame() const { return launchScoreGame && setScoreGameListener; }
    bool hasTuner() const { return tunerScene && setTunerListener && setTunerMode; }
};

// The table in use: the built-in one unless a test replaced it.
const GameScenes& gameScenes();
// Replaces the table (tests); restoreGameScenes puts the built-in one back.
void setGameScenes(GameScenes scenes);
void restoreGameScenes();
// The table over the lesson scenes of this build.
GameScenes builtInGameScenes();
