/*
 * Holds one stream pointer shared by all callers; while it is null, mxlTrace returns before
 * reading its variable arguments.
 */
#include "MxlTrace.h"

#include <cstdarg>

namespace {
FILE* g_traceOutput = nullptr;
}

void mxlSetTraceOutput(FILE* out)
{
    g_traceOutput = out;
}

FILE* mxlTraceOutput()
{
    return g_traceOutput;
}

void mxlTrace(const char* format, ...)
{
    if (!g_traceOutput)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(g_traceOutput, format, args);
    va_end(args);
}
