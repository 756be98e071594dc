// click-to-digit-shim: preloaded into the application by click_to_digit.py
// (LD_PRELOAD, nothing of it is built into the application), it writes when
// each engine frame starts and when its drawing is done, on CLOCK_MONOTONIC,
// to the file CLICK_TO_DIGIT_SHIM_LOG names:
//   tick  US   the GL view's frame-clock callback asked for the frame's time:
//              the engine's frame (its tick reads the player's beat) starts
//   drawn US   the engine asked GTK to show the area's framebuffer: the
//              frame is drawn, GTK paints it in the same frame-clock cycle
// Only calls made from the application's own code count (GTK calls these
// functions itself too). Main thread only.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _GtkGLArea GtkGLArea;

static FILE* logFile(void)
{
    static FILE* file;
    static int opened;
    if (!opened) {
        opened = 1;
        const char* path = getenv("CLICK_TO_DIGIT_SHIM_LOG");
        file = path ? fopen(path, "w") : NULL;
    }
    return file;
}

// Called from the executable (the engine is linked into it), not from a
// shared library.
static int fromApplication(void* caller)
{
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && !strstr(info.dli_fname, ".so");
}

static void note(const char* what)
{
    FILE* file = logFile();
    if (!file)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(file, "%s\t%lld\n", what, (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000);
    fflush(file);
}

int64_t gdk_frame_clock_get_frame_time(GdkFrameClock* clock)
{
    static int64_t (*next)(GdkFrameClock*);
    if (!next)
        next = (int64_t(*)(GdkFrameClock*))dlsym(RTLD_NEXT, "gdk_frame_clock_get_frame_time");
    if (fromApplication(__builtin_return_address(0)))
        note("tick");
    return next(clock);
}

void gtk_gl_area_queue_render(GtkGLArea* area)
{
    static void (*next)(GtkGLArea*);
    if (!next)
        next = (void (*)(GtkGLArea*))dlsym(RTLD_NEXT, "gtk_gl_area_queue_render");
    if (fromApplication(__builtin_return_address(0)))
        note("drawn");
    next(area);
}
