// scoretool: prints what the score readers make of a score file.
//
//   scoretool layout FILE   the page layout as a layout dump (page width 1000)
//   scoretool tracks FILE   "# tempo <quarter notes per minute>", then one line
//                           per event: track, start, length (beats), pitch
//                           (C0 = 0), instrument, muted (0/1), tab-separated
//
// Options --part N --staff N --voice N select what the score game would
// assess (the tracks command then lists only those events).

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "ScoreLayout.h"
#include "ScoreReaders.h"
#include "ScoreTracks.h"

namespace {

const char* const kUsage =
    "usage: scoretool layout FILE [--part N] [--staff N] [--voice N]\n"
    "       scoretool tracks FILE [--part N] [--staff N] [--voice N]\n"
    "       scoretool dump-mxl FILE [--trace]\n";

// Returns 2 so that callers can print the message and leave main in one statement; failures on a
// file that was named properly give 1 instead.
int usageError(const std::string& message) {
    std::cerr << "scoretool: " << message << "\n" << kUsage;
    return 2;
}

// Accepts a decimal number only when the whole text is used up: "12" passes, while "", "x" and
// "12x" fail. errno is cleared first because strtol sets it on overflow but does not reset it on
// success. The range test matters where long is wider than 32 bits. On failure value keeps what it
// had.
bool parseInt(const char* text, int32_t& value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

void printTracks(const ScoreTrackSet& set, std::ostream& out) {
    out << "# tempo " << set.tempo << '\n';
    for (size_t i = 0; i < set.tracks.size(); ++i)
        for (const ScoreEvent& e : set.tracks[i].events)
            out << i << '\t' << e.start << '\t' << e.duration << '\t' << e.pitch << '\t' << e.instrument << '\t'
                << (e.muted ? 1 : 0) << '\n';
}

}  // namespace

int scoretoolDumpMxl(int argc, char** argv);  // DumpMxl.cpp

int main(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::cout << kUsage;
        return 0;
    }
    // Handled before the option loop because this command has its own options. The arguments shift
    // by one, so the command name takes the place of argv[0] and the callee can start reading at
    // index 1.
    if (command == "dump-mxl") return scoretoolDumpMxl(argc - 1, argv + 1);
    if (command != "layout" && command != "tracks") return usageError("unknown command \"" + command + "\"");

    std::string path;
    ScoreSelection selection;
    bool selected = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Points at the selection field the option fills, or is null when the argument is
        // something else.
        int32_t* target = arg == "--part" ? &selection.part
                          : arg == "--staff" ? &selection.staff
                          : arg == "--voice" ? &selection.voice
                                             : nullptr;
        if (target) {
            // The next argument is taken as the value whatever it starts with, so "--part -1"
            // works and means any part.
            if (i + 1 >= argc || !parseInt(argv[i + 1], *target)) return usageError(arg + " needs a whole number");
            selected = true;
            ++i;
        } else if (arg.rfind("--", 0) == 0) {
            return usageError("unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return usageError("more than one file given");
        }
    }
    if (path.empty()) return usageError("no file given");

    // Tried before the reader is looked up, so a missing file is reported as such even when its
    // ending is unknown. The stream is a temporary and closes at once; the reader opens the path
    // again itself.
    if (!std::ifstream(path)) {
        std::cerr << "scoretool: " << path << ": cannot open file: " << std::strerror(errno) << "\n";
        return 1;
    }
    const ScoreReader* reader = findScoreReader(path);
    if (!reader) {
        std::cerr << "scoretool: " << path << ": unsupported file type\n";
        return 1;
    }
    ScoreLayout layout;
    ScoreTrackSet tracks;
    std::string error;
    if (!reader->load(path, selection, layout, tracks, error)) {
        std::cerr << "scoretool: " << path << ": " << reader->name << " reader: " << error << "\n";
        return 1;
    }
    if (command == "layout") {
        layout.writeLayoutDump(std::cout);
    } else {
        // The selection went into the layout during load, but the tracks come back complete, so
        // they are narrowed here, and only when a selection option was given.
        printTracks(selected ? filterTracks(tracks, selection.part, selection.staff, selection.voice) : tracks,
                    std::cout);
    }
    // Flushing here brings out write errors such as a full disk, which then turn the exit status
    // to 1.
    return std::cout.flush() ? 0 : 1;
}
