#pragma once
// The application's transfer worker: the one thread that runs the shell's
// transfers (the version check at start-up, and everything that blocks on
// a transfer later), created on first use. Completions run on the main
// thread, through the GLib main context the application's main loop runs.
//
// Threads: appTransferWorker and stopAppTransferWorker on the main thread.

class WFTransferWorker;

// The worker, started on first use (after libcurl's process-wide
// initialisation, which its constructor runs).
WFTransferWorker& appTransferWorker();

// Stops the worker, if one was started: queued jobs are dropped and a
// transfer in progress is aborted. The application calls it when its main
// loop has ended.
void stopAppTransferWorker();
