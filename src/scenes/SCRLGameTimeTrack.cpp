/*
 * Turns an event number into its action text and passes the request to a transfer worker through
 * sendTimeTrack. The worker is an installed one if there is one, otherwise a worker held in a
 * function-local static, created on first need and then kept.
 */
#include "SCRLGameTimeTrack.h"

#include "WFLessonSite.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"
#include "platform/linux/CCMainContext.h"

#include <memory>
#include <utility>

namespace {

WFTransferWorker* gInstalledWorker = nullptr;

std::unique_ptr<WFTransferWorker>& ownWorker()
{
    static std::unique_ptr<WFTransferWorker> worker;
    return worker;
}

} // namespace

const char* gameTimeTrackAction(int which)
{
    return which == 0 ? "gameSceneStarts" : "gameSceneStops";
}

void gameTimeTrackTrigger(WFTransferWorker& worker, int which, int serverSwitch, const std::string& userId,
                          std::function<void(bool)> done)
{
    sendTimeTrack(worker, serverSwitch, gameTimeTrackAction(which), utf8ToWide(userId), std::move(done));
}

WFTransferWorker& gameTransferWorker()
{
    if (gInstalledWorker)
        return *gInstalledWorker;
    std::unique_ptr<WFTransferWorker>& worker = ownWorker();
    if (!worker)
        worker = std::make_unique<WFTransferWorker>(&engine2d::runOnMainContext);
    return *worker;
}

void setGameTransferWorker(WFTransferWorker* worker)
{
    // A worker of the scenes' own stays alive meanwhile, so passing null later brings that same
    // one back.
    gInstalledWorker = worker;
}
