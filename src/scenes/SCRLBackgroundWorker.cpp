/*
 * Keeps one worker for the scenes, made on first use, and ends it between the cancelling of
 * submissions and the end of the sample banks' loading.
 */
#include "SCRLBackgroundWorker.h"

#include "SCRLResultSubmission.h"
#include "SCRLScoreGameBanks.h"
#include "WFBackgroundWorker.h"
#include "platform/linux/CCMainContext.h"

#include <memory>

namespace {

std::unique_ptr<WFBackgroundWorker>& worker()
{
    static std::unique_ptr<WFBackgroundWorker> instance;
    return instance;
}

} // namespace

WFBackgroundWorker& sceneBackgroundWorker()
{
    std::unique_ptr<WFBackgroundWorker>& instance = worker();
    if (!instance)
        instance = std::make_unique<WFBackgroundWorker>(&engine2d::runOnMainContext);
    return *instance;
}

void endSceneBackgroundWork()
{
    scrl::cancelSubmissions("the application is ending");
    std::unique_ptr<WFBackgroundWorker>& instance = worker();
    if (instance) {
        instance->stop();
        // Emptying the pointer lets a later sceneBackgroundWorker call build a new worker;
        // references handed out before are invalid from here on.
        instance.reset();
    }
    endLoadingScoreGameBanks();
}
