// The score game's transport, count-in and countdown clock, the sequencer
// and evaluator callbacks, the frame tick with its view scrolling, and the
// submission of a take's results.
#include "SCRLScene.h"

#include "VLSynthPlayer.h"
#include "WFClock.h"

void SCRLScene::controlReserved0() {}

void SCRLScene::controlReserved1() {}

void SCRLScene::play() {}

void SCRLScene::restart() {}

void SCRLScene::pause() {}

void SCRLScene::controlReserved6(int) {}

void SCRLScene::controlReserved7(int, int) {}

void SCRLScene::seekToLoopStart() {}

void SCRLScene::startClock(double) {}

void SCRLScene::resetClock() {}

double SCRLScene::clockRemaining() { return 0.0; }

void SCRLScene::clockExpired() {}

double SCRLScene::nowSeconds() { return static_cast<double>(monotonicMillis()) / 1000.0; }

void SCRLScene::showCountdown() {}

void SCRLScene::hideCountdown() {}

void SCRLScene::scheduleSynthEvents(double, bool) {}

void SCRLScene::playbackFinished() {}

void SCRLScene::loopWrapped() {}

void SCRLScene::noteStarted(int, int) {}

void SCRLScene::onsetResult(int, int) {}

void SCRLScene::pitchResult(double, int, bool) {}

void SCRLScene::timingResult(int, double, double) {}

void SCRLScene::setPitchDetection(bool) {}

void SCRLScene::reserved167(int) {}

double SCRLScene::currentBeat() const { return VLSynthPlayer::getInstance()->currentBeat(); }

void SCRLScene::tick(float) {}

engine2d::CCPoint SCRLScene::viewPosition() { return engine2d::CCPoint(); }

void SCRLScene::scrollBy(float, float) {}

void SCRLScene::submitResults() {}
