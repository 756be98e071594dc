// Trace of what the MusicXML reader and the finalising pass read and build.
// Off by default; a tool or a test turns it on by giving it a stream.
#pragma once

#include <cstdio>

// Sends the trace to the stream, or turns it off with null.
void mxlSetTraceOutput(FILE* out);
// The stream the trace goes to, or null when it is off.
FILE* mxlTraceOutput();
// Writes one formatted piece of trace when the trace is on.
void mxlTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
