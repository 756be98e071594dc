#pragma once
// Time tracking of the score game: when a lesson has loaded, and when its
// take is submitted or the game is left, one GET request names the event and
// the user to the lesson site's time-tracking page:
//
//   which 0     action=gameSceneStarts
//   any other   action=gameSceneStops
//
// on the production server while the page's server switch is 0, else on the
// preview server (WFLessonSite.h forms the address from the site settings,
// with the user id percent-encoded, so an id holding '&' or '=' stays one
// value). The answer is not read: any HTTP status counts as carried out,
// redirects are not followed.
//
// The request runs on a transfer worker, bounded by the worker's time-outs
// for small requests, so a slow or silent site never holds up the frames.
//
// Threads: gameTimeTrackTrigger, gameTransferWorker and setGameTransferWorker
// on the main thread; `done` runs there too.

#include <functional>
#include <string>

class WFTransferWorker;

// The action text of `which`.
const char* gameTimeTrackAction(int which);

// Forms the address (printing "curl = <address>"), then runs the request on
// the worker. `done` is called exactly once: with true when the transfer
// completed, false otherwise; at once when nothing could be sent (no lesson
// site configured, the worker stopping), else through the worker's
// hand-over. A stopped worker hands nothing over, and `done` is then never
// called.
void gameTimeTrackTrigger(WFTransferWorker& worker, int which, int serverSwitch, const std::string& userId,
                          std::function<void(bool)> done);

// The worker the score game's requests run on: the one installed with
// setGameTransferWorker (the application installs its own), else one of
// the scenes' own, made on first use, whose completions run on the main
// thread through the application's main loop (engine2d::runOnMainContext).
WFTransferWorker& gameTransferWorker();
// Installs a worker (not owned; null goes back to the scenes' own).
void setGameTransferWorker(WFTransferWorker* worker);
