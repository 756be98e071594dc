#pragma once
// A quick look at a lesson's score file, for the words of the window that
// waits while the lesson's files are fetched: the score's title, and how
// many pages it has (a lesson has one page image per page). The file is
// read whole by an XML parser; no score is built.
//
// zml: the <score> element's "title" and "count_page" (else its <page>
// elements counted). MusicXML (partwise or timewise): <movement-title>,
// else <work><work-title>; one page, and one more for each measure of the
// first part whose <print> starts a new page (new-page="yes"). A
// compressed (.mxl) score is not looked into.
//
// Pure code, safe on any thread.

#include <cstddef>
#include <string>

struct ScoreGlance {
    // "" when the score names none.
    std::string title;
    // 0 when it cannot be told.
    int pages = 0;
};

// False, leaving `glance` as it was, when the file cannot be read or is not
// a score of the kind.
bool glanceAtScore(const std::string& path, bool zml, ScoreGlance& glance);
bool glanceAtScoreInMemory(const void* data, size_t size, bool zml, ScoreGlance& glance);
