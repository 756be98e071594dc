#pragma once
// The updating window, which start-up opens in place of the lesson window
// when a newer version is available: it fetches and installs that version
// (the version is the delegate's newver).
//
// Until the updater exists this prints one line and ends the application,
// which has nothing to show. Main thread only.

class NSAppDelegate;

// Opens the updating window with the delegate as its owner.
void openUpdatingWindow(NSAppDelegate* owner);
