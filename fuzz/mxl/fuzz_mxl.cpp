// Feeds arbitrary bytes to the MusicXML reader (plain text or a zip archive)
// and, when a score comes out, to the layout merge and the dumps.
#include "MxlFinalise.h"
#include "VLMxlParser.h"

#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score(
        parser.parseBytes(reinterpret_cast<const char*>(data), size, "fuzz"));
    if (!score)
        return 0;
    std::vector<MxlMeasure> merged = mxlMergeParts(*score, -1, -1, -1);
    (void)merged;
    if (sink)
        printMxlModel(*score, sink);
    return 0;
}
