#include "UpdatingWindow.h"

#include "NSAppDelegate.h"

#include <cstdio>

void openUpdatingWindow(NSAppDelegate* owner)
{
    std::printf("Updating: version %d is available; this build has no updater, so nothing is installed\n",
                owner ? owner->newver() : 0);
    // The lesson window stays hidden: nothing would be left on screen.
    if (owner)
        g_application_quit(G_APPLICATION(owner->application()));
}
