// Helpers shared by the MusicXML tests.
#pragma once

#include "VLMxlParser.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// A partwise score with one part P1 whose part element holds the given
// measures.
inline std::string mxlOnePart(const std::string& measures, const std::string& extraHeader = "")
{
    return "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\">\n" + extraHeader +
           "<part-list><score-part id=\"P1\"><part-name>Music</part-name></score-part></part-list>\n"
           "<part id=\"P1\">\n" + measures + "</part>\n</score-partwise>\n";
}

// A measure with divisions 1 and 4/4 followed by the given content.
inline std::string mxlMeasure(int number, const std::string& content, bool withAttributes = false)
{
    std::string head = "<measure number=\"" + std::to_string(number) + "\">";
    if (withAttributes)
        head += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                "</time></attributes>";
    return head + content + "</measure>\n";
}

inline std::string mxlNote(const char* step, int octave, int duration, const std::string& extra = "")
{
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + extra +
           "</note>";
}

inline std::unique_ptr<MxlScore> mxlParseText(VLMxlParser& parser, const std::string& text,
                                              const char* name = "test.musicxml")
{
    return std::unique_ptr<MxlScore>(parser.parseBytes(text.data(), text.size(), name));
}

// Everything a dump function writes, as text.
template <typename F>
std::string mxlCapture(F&& print)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// A zip archive of the given (name, data) entries, built in a private
// temporary file; empty when no temporary file could be made.
inline std::string mxlZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    char path[] = "/tmp/mxl-test-zip-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    close(fd);
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    return ss.str();
}

// The container file of a compressed score naming its root files.
inline std::string mxlContainer(const std::string& rootfiles)
{
    return "<?xml version=\"1.0\"?><container><rootfiles>" + rootfiles + "</rootfiles></container>";
}
