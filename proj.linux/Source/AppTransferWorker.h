#pragma once
// The application's transfer worker: the one thread that runs the shell's
// transfers (the version check at start-up, and everything that blocks on
// a transfer later), created on first use. Completions run on the main
// thread, through the GLib main context the application's main loop runs.
//
// Threads: appTransferWorker and stopAppTransferWorker on the main thread;
// runOnMainContext on any.

#include <functional>

class WFTransferWorker;

// The worker, started on first use (after libcurl's process-wide
// initialisation, which its constructor runs).
WFTransferWorker& appTransferWorker();

// Stops the worker, if one was started: queued jobs are dropped and a
// transfer in progress is aborted. The application calls it when its main
// loop has ended.
void stopAppTransferWorker();

// Runs done on the main thread, in an idle turn of the default GLib main
// context (engine2d::runOnMainContext, which the scenes' workers use too);
// callable on any thread. The worker's completions come back so.
void runOnMainContext(std::function<void()> done);
