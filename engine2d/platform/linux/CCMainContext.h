// The hand-over of work to the main thread: the default GLib main context,
// the one the application's main loop runs (and GTK's modal dialogs with
// it). Whatever a worker thread finishes comes back to the main thread this
// way, whether or not the engine draws frames at the time.
//
// Threads: runOnMainContext on any thread; the work it is given runs on the
// thread that runs the default main context (the main thread).
#pragma once

#include <functional>

namespace engine2d {

// Runs work on the main thread, in an idle turn of the default main
// context. Work still queued when the process ends is dropped unrun.
void runOnMainContext(std::function<void()> work);

} // namespace engine2d
