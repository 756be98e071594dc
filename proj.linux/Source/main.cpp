// VLOne: the lesson site in a window, with the engine's GL view over it.
#include "ApplicationMain.h"

int main(int argc, char** argv)
{
    return applicationMain(argc, argv);
}
