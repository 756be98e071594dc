#pragma once
// Time tracking of application use: each time the application becomes
// active, and each time it stops being active, one GET request names the
// event and the signed-in user to the lesson site's time-tracking page:
//
//   flag 0      action=applicationWillEnterForeground
//   any other   action=applicationDidEnterBackground
//
// on the production server while the page's server switch is 0, else on
// the preview server (WFLessonSite.h forms the address; the user id, the
// "Username" preference, goes as UTF-8, percent-encoded). The answer is not
// used: any HTTP status counts as carried out, redirects are not followed.
//
// The request runs on the application's transfer worker, bounded by the
// worker's time-outs for small requests, so a slow or silent site never
// blocks the window.
//
// Threads: timeTrackTrigger on the main thread; `done` runs there too.

#include <functional>

class WFTransferWorker;

// The action text of a flag.
const char* timeTrackAction(int flag);

// Forms the address (printing "curl = <address>"), then runs the request on
// the worker. `done` is called exactly once: with true when the transfer
// completed, false otherwise; at once when nothing could be sent (no lesson
// site configured, the worker stopping), else through the worker's
// hand-over. A stopped worker hands nothing over, and `done` is then never
// called.
void timeTrackTrigger(WFTransferWorker& worker, int flag, int serverSwitch, std::function<void(bool)> done);
