// The page's launch calls: the score game ("LaunchGame", "LaunchZML"), the
// debug ruler ("LaunchMeter"), the tuner and its calibration ("LaunchTuner",
// "LaunchCalib"), and the two engine-scene starters nothing calls.
//
// For now each prints the first line of its launch and starts nothing; the
// launches themselves come here. A launch that downloads keeps the page's
// call waiting with deferReply() and answers it when the game runs, so the
// window goes on drawing meanwhile.
#include "WebViewController.h"

#include <cstdio>

void WebViewController::launchGame(const ScriptArguments&, bool)
{
    std::printf("LAUNCHING GAME (vlone)\n");
}

void WebViewController::launchMeter()
{
    std::printf("LAUNCHING DEBUG RULER\n");
}

void WebViewController::startTuner()
{
    std::printf("WebViewController startTuner: the tuner cannot be launched yet\n");
}

void WebViewController::startSettings()
{
    std::printf("WebViewController startSettings: the calibration cannot be launched yet\n");
}

void WebViewController::StartNewEngineScene(int, int, int, int)
{
    std::printf("WebViewController StartNewEngineScene: no engine scene can be started yet\n");
}

void WebViewController::StartNewEngineScene(int, int, int, int, const std::string&, const std::string&, int)
{
    std::printf("WebViewController StartNewEngineScene: no engine scene can be started yet\n");
}
