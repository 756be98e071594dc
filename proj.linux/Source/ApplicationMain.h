#pragma once
// The process's entry, as main runs it:
//
// applicationMain keeps the machine from falling into idle sleep while the
// application runs (a timer firing at once and then every 30 s, also while
// a modal dialog is up, keeps a suspend inhibitor in place; where the
// desktop offers none nothing happens) and runs the application with
// NSApplicationMain.
//
// NSApplicationMain starts GTK (a legacy-profile GL context for the engine,
// numbers read and written with '.' whatever the locale), makes the
// GtkApplication and its delegate (NSAppDelegate) and runs the application
// until its window closes or SIGTERM or SIGINT asks it to end. Its answer
// is the application's exit status (1 without a display).
//
// Threads: main thread.

#include <glib.h>

int applicationMain(int argc, char** argv);
int NSApplicationMain(int argc, char** argv);

// The activity timer's callback: puts the suspend inhibitor in place when
// it is not. Always keeps the timer.
gboolean activityTimerCallback(gpointer info);
