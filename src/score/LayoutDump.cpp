// The layout text file: a writer that stores a layout for a page width of
// 1000 and a verifier that compares a layout with such a file.

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "LayoutMath.h"
#include "ScoreLayout.h"

using layoutmath::truncPx;

namespace {

// The writer and the verifier must use the same width. The file does not record it, so changing
// this value makes previously stored files mismatch.
constexpr int32_t kDumpWidth = 1000;

// The attribute lets the compiler check the arguments against the format string, which is
// parameter 2, with the values starting at parameter 3.
void addMessage(LayoutCheckReport& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Messages are cut at 511 characters, since vsnprintf stops at the buffer's size and still
// terminates the text; a very long path loses its end.
void addMessage(LayoutCheckReport& report, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    report.messages.emplace_back(buffer);
}

void writeRectLine(std::ostream& out, size_t position, const LayoutRect& r) {
    out << position << ' ' << r.x << ' ' << r.y << ' ' << r.w << ' ' << r.h << '\n';
}

}  // namespace

// The layout of the text is a contract with verifyLayoutDump, which reads by position: one title
// line, then pages, systems and notes, each section led by a label and a count. A field added or
// moved here must be added or moved there too.
void ScoreLayout::writeLayoutDump(std::ostream& out) const {
    out << title << '\n';
    out << "PAGE " << pages.size() << '\n';
    for (size_t i = 0; i < pages.size(); ++i) writeRectLine(out, i, pages[i]->rect(kDumpWidth));
    out << "SYSTEM " << systems.size() << '\n';
    for (size_t i = 0; i < systems.size(); ++i) writeRectLine(out, i, systems[i]->rect(kDumpWidth));
    out << "NOTE " << notes.size() << '\n';
    for (const LayoutNote* n : notes) {
        // Only the head's corner is stored; its width and height are not part of the check.
        const LayoutRect head = n->headRect(kDumpWidth);
        out << n->id << ' ' << head.x << ' ' << head.y << ' ' << n->pitch << ' ' << n->start << ' '
            << n->duration << ' ' << n->beats << ' ' << n->beatType << '\n';
    }
}

bool ScoreLayout::writeLayoutDump(const std::string& path) const {
    // The whole text is made first, so a failure never leaves half a file.
    std::ostringstream text;
    writeLayoutDump(text);
    const std::string data = text.str();
    // Binary mode keeps each newline a single byte on every platform. Opening also empties a file
    // that already exists at this path.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Buffered data may reach the disk only on closing, so a full disk can show up first here. The
    // close runs even after a short write, which releases the handle in both cases.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// The stage is raised to 1, 2 and 3 as pages, systems and notes are begun, and drops by one when
// that section has a mismatch. A final 3 therefore means that all three sections passed, 2 that
// the notes differ, 1 the systems and 0 the pages or an unreadable file. Messages are appended to
// those already in the report.
void ScoreLayout::verifyLayoutDump(const std::string& path, LayoutCheckReport& report) const {
    report.stage = 1;
    std::ifstream in(path);
    if (!in) {
        addMessage(report, "cannot open layout dump: %s", path.c_str());
        report.stage = 0;
        return;
    }
    // Every read is checked: a file that ends early (or holds text where a
    // number belongs) fails the check as a whole.
    auto endsEarly = [&]() {
        addMessage(report, "layout dump ends early: %s", path.c_str());
        report.stage = 0;
    };
    std::string line;
    std::string word;
    // The title is read only to get past it; its text is not compared.
    if (!std::getline(in, line)) return endsEarly();

    int32_t n = 0;
    // The word swallows the section label, which is not checked either.
    if (!(in >> word >> n)) return endsEarly();
    if (n != pageCount()) {
        addMessage(report, "#of pages mismatch: %lu, expected: %d", static_cast<unsigned long>(pageCount()), n);
        report.stage = 0;
    }
    static const char* const kPageFields[4] = {"x", "y", "w", "h"};
    // After a count mismatch the entries both sides have are still compared, so one run reports as
    // many differences as it can.
    for (int32_t i = 0; i < n && i < pageCount(); ++i) {
        const LayoutRect R = pages[static_cast<size_t>(i)]->rect(kDumpWidth);
        int32_t v[4];
        // Here the word takes the position number that writeRectLine puts first.
        if (!(in >> word >> v[0] >> v[1] >> v[2] >> v[3])) return endsEarly();
        const int32_t r[4] = {R.x, R.y, R.w, R.h};
        for (int c = 0; c < 4; ++c) {
            if (r[c] != v[c]) {
                addMessage(report, "Page.%d) mismatching page-margin-%s: %d, expected: %d", i, kPageFields[c], r[c],
                           v[c]);
                report.stage = 0;
            }
        }
    }
    // System rectangles are computed from page rectangles, so going on would mostly repeat the
    // same page error.
    if (report.stage == 0) return;

    report.stage = 2;
    int32_t m = 0;
    if (!(in >> word >> m)) return endsEarly();
    if (m != systemCount()) {
        addMessage(report, "#of systems mismatch: %lu, expected: %d", static_cast<unsigned long>(systemCount()), m);
        report.stage = 1;
    }
    for (int32_t j = 0; j < m && j < systemCount(); ++j) {
        const LayoutSystem* system = systems[static_cast<size_t>(j)];
        const LayoutRect R = system->rect(kDumpWidth);
        int32_t v[4];
        if (!(in >> word >> v[0] >> v[1] >> v[2] >> v[3])) return endsEarly();
        const int32_t r[4] = {R.x, R.y, R.w, R.h};
        for (int c = 0; c < 4; ++c) {
            if (r[c] != v[c]) {
                addMessage(report, "System.%d|P.%d) mismatching page-margin-%s: %d, expected: %d", j,
                           system->page->index, kPageFields[c], r[c], v[c]);
                report.stage = 1;
            }
        }
    }
    // Note heads are placed from their system's rectangle, hence the same early stop.
    if (report.stage == 1) return;

    report.stage = 3;
    int32_t k = 0;
    if (!(in >> word >> k)) return endsEarly();
    if (k != noteCount()) {
        addMessage(report, "#of events mismatch: %lu, expected: %d", static_cast<unsigned long>(noteCount()), k);
        report.stage = 2;
    }
    for (int32_t i = 0; i < k && i < noteCount(); ++i) {
        const LayoutNote* at = notes[static_cast<size_t>(i)];
        const LayoutRect A = at->headRect(kDumpWidth);
        int32_t id = 0, x = 0, y = 0, pitch = 0, beats = 0, beatType = 0;
        float start = 0.0f, duration = 0.0f;
        if (!(in >> id >> x >> y >> pitch >> start >> duration >> beats >> beatType)) return endsEarly();
        // The line has been read in full by now, so skipping an entry with pitch 0 or less keeps
        // the stream in step.
        if (pitch <= 0) continue;

        char expected[128];
        std::snprintf(expected, sizeof expected, "ID.%d(%d)(%.2f+%.2f)", id, pitch, static_cast<double>(start),
                      static_cast<double>(duration));
        // If the ids differ, the note with the stored id is looked up for the pitch and time
        // comparison; when there is none, the note at this index stays in use.
        const LayoutNote* F = at;
        if (F->id != id) {
            if (const LayoutNote* byId = findNoteById(id)) F = byId;
        }
        char found[128];
        std::snprintf(found, sizeof found, "ID.%d(%d)(%.2f+%.2f)", F->id, F->pitch, static_cast<double>(F->start),
                      static_cast<double>(F->duration));
        // Times are compared in whole hundredths, because the text holds rounded decimals: 1.334
        // and 1.337 both give 133 and match. Coordinates are looked at only when pitch and times
        // agree, so a note adds at most one message.
        if (F->pitch != pitch || truncPx(F->duration * 100.0f) != truncPx(duration * 100.0f) ||
            truncPx(F->start * 100.0f) != truncPx(start * 100.0f)) {
            addMessage(report, "%s mismatch: %s found", expected, found);
            report.stage = 2;
        } else if (A.x != x || A.y != y) {
            addMessage(report, "%s coordinate mismatch: (%d,%d), expected: (%d,%d)", expected, A.x, A.y, x, y);
            report.stage = 2;
        }
    }
}
