/*
 * Turns an activity flag into its action name and hands that, with the user name read from the
 * preferences at each call, to the worker's request.
 */
#include "TimeTracking.h"

#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransferWorker.h"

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
    sendTimeTrack(worker, serverSwitch, timeTrackAction(flag), userId, std::move(done));
}
