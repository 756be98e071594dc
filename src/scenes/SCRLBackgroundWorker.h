#pragma once
// The scenes' worker for long work off the main thread that is not a
// transfer: a finished take's recording, saved and read back for its
// submission. Its completions come back to the main thread through the
// application's main loop (engine2d::runOnMainContext), as those of the
// scenes' transfers do, whether or not the game draws frames.
//
// Threads: main thread.

class WFBackgroundWorker;

// The worker, started on first use (again after endSceneBackgroundWork).
WFBackgroundWorker& sceneBackgroundWorker();

// The application is ending (its main loop has ended): every submission in
// flight is cancelled (nothing is posted, its recording file is removed,
// one line says so), then the worker stops, waiting for the job in progress,
// which stops at the encoder's next block. The sample banks' decoding, when
// still running, is called off the same way (endLoadingScoreGameBanks). No
// thread of either is left.
void endSceneBackgroundWork();
