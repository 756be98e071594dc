// scoretool dump-mxl FILE [--trace]
//
// Prints the parsed and finalised model of a MusicXML file (.xml, .musicxml
// or a compressed .mxl): the score table, the page and system layout, then
// every measure with its attributes and every note with its start, length,
// sounding pitch, staff and voice. Warnings go to standard error; --trace
// also sends the reader's trace there.

#include "MxlFinalise.h"
#include "MxlTrace.h"
#include "VLMxlParser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int scoretoolDumpMxl(int argc, char** argv)
{
    const char* path = nullptr;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "scoretool: unknown option %s\nusage: scoretool dump-mxl FILE [--trace]\n",
                         argv[i]);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "scoretool: more than one file given\nusage: scoretool dump-mxl FILE [--trace]\n");
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "scoretool: no file given\nusage: scoretool dump-mxl FILE [--trace]\n");
        return 2;
    }

    if (trace)
        mxlSetTraceOutput(stderr);
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score(parser.parse(path));
    mxlSetTraceOutput(nullptr);
    for (const std::string& w : parser.warnings)
        std::fprintf(stderr, "scoretool: %s: warning: %s\n", path, w.c_str());
    if (!score) {
        if (parser.errorText == "File not found.")
            std::fprintf(stderr, "scoretool: %s: cannot open file\n", path);
        else
            std::fprintf(stderr, "scoretool: %s\n", parser.errorText.c_str());
        return 1;
    }
    printMxlModel(*score, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
