#include "TimeTracking.h"

#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"

#include <cstdio>
#include <string>
#include <utility>

const char* timeTrackAction(int flag)
{
    return flag == 0 ? "applicationWillEnterForeground" : "applicationDidEnterBackground";
}

void timeTrackTrigger(WFTransferWorker& worker, int flag, int serverSwitch, std::function<void(bool)> done)
{
    std::wstring userId;
    prefsGetString(L"Username", userId);
    std::string address;
    if (!timeTrackAddress(serverSwitch, timeTrackAction(flag), userId, address)) {
        if (done)
            done(false);
        return;
    }
    std::printf("curl = %s\n", addressForLog(address).c_str());

    auto job = [address]() -> bool {
        WFTransfer transfer;
        if (!transfer.valid())
            return false;
        WFTransferRequest request;
        request.address = address;
        request.kind = WFTransferKind::Small;
        request.followRedirects = false;
        request.failOnHttpError = false;
        return transfer.perform(request).complete;
    };
    auto finished = [done](bool carriedOut) {
        if (done)
            done(carriedOut);
    };
    if (!worker.post<bool>(std::move(job), std::move(finished)) && done)
        done(false);
}
