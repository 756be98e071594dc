// The score game's button and check-box handler, its background touches,
// leaving the game and a new view size.
#include "SCRLScene.h"

void SCRLScene::actionPerformed(JexComponent*) {}

void SCRLScene::touchClicked(float, float) {}

void SCRLScene::touchDragged(float, float) {}

void SCRLScene::touchPressed(float, float) {}

void SCRLScene::touchReleased(float, float) {}

void SCRLScene::exitGame() {}

void SCRLScene::scrollTo(const engine2d::CCSize&) {}
