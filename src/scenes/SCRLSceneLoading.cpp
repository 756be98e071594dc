// The score game's loading: the synthesizer's instruments, reading a lesson
// into the scene, the modes, the view placement, the options reset and the
// game-time reports.
#include "SCRLScene.h"

void SCRLScene::initSynth() {}

engine2d::CCScene* SCRLScene::loadGame(const SCRLGameInfo&) { return nullptr; }

engine2d::CCScene* SCRLScene::startGame(const SCRLGameInfo&) { return nullptr; }

void SCRLScene::setMode(int) {}

void SCRLScene::setModeButtonEnabled(bool) {}

void SCRLScene::scrollScoreTo(float, float) {}

double SCRLScene::bpmForBeat(const ScoreTrackSet& set, double) { return set.tempo; }

void SCRLScene::updateLoopLabel() {}

void SCRLScene::resetAllOptions() {}

std::string SCRLScene::sanitizeName(const std::string&) { return std::string(); }

void SCRLScene::touchFinished(float, float) {}

void SCRLScene::resizeScoreNode() {}

void SCRLScene::setLoopControlsHidden(bool) {}

bool SCRLScene::gameSceneTimeTrackTrigger(int) { return false; }
