// A lesson's score at a glance: its title and its number of pages, from
// zml and MusicXML, and nothing from what is neither.

#include "ScoreGlance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One score text and what is expected of it. The title and pages count only where read is true;
// otherwise the test expects the glance to be left as it was.
struct Case {
    const char* what;
    bool zml;
    std::string text;
    bool read;
    std::string title;
    int pages;
};

TEST(ScoreGlance, TitleAndPages)
{
    // For zml, count_page goes before the page elements: the first case has one page element but
    // answers 3, while the second has no count and its two elements give 2. For MusicXML the
    // movement title goes before the work title, and a score without page breaks has 1 page; the
    // single break in the timewise case makes it 2. The zml flag is not corrected from the
    // content, so a text of the other kind fails. The text that is cut short fails although its
    // title and count come before the end.
    const Case cases[] = {
        {"zml with its count", true,
         R"(<root><score count_page="3" title="Ode to Joy"><page id="0"/></score></root>)", true, "Ode to Joy", 3},
        {"zml counted by its pages", true,
         R"(<root><score title="A &amp; B"><page id="0"/><page id="1"/></score></root>)", true, "A & B", 2},
        {"zml without a title", true, R"(<root><score count_page="1"/></root>)", true, "", 1},
        {"zml without a score", true, R"(<root><config/></root>)", false, "", 0},
        {"MusicXML, movement title, one page break", false,
         R"(<score-partwise><work><work-title>Work</work-title></work><movement-title>Study</movement-title>)"
         R"(<part id="P1"><measure number="1"><print new-page="yes"/></measure><measure number="2"/>)"
         R"(<measure number="3"><print new-system="yes"/></measure><measure number="4"><print new-page="yes"/></measure></part>)"
         R"(<part id="P2"><measure number="1"><print new-page="yes"/></measure></part></score-partwise>)",
         true, "Study", 3},
        {"MusicXML, work title only", false,
         R"(<score-partwise><work><work-title>Work</work-title></work><part id="P1"><measure number="1"/></part>)"
         R"(</score-partwise>)",
         true, "Work", 1},
        {"timewise MusicXML", false,
         R"(<score-timewise><movement-title>T</movement-title><measure number="1"><part id="P1"/></measure>)"
         R"(<measure number="2"><part id="P1"><print new-page="yes"/></part></measure></score-timewise>)",
         true, "T", 2},
        {"MusicXML read as zml", true, R"(<score-partwise><movement-title>S</movement-title></score-partwise>)", false,
         "", 0},
        {"zml read as MusicXML", false, R"(<root><score title="X"/></root>)", false, "", 0},
        {"not XML", false, "PK\x03\x04 compressed bytes", false, "", 0},
        {"cut short", true, R"(<root><score title="X" count_page="2">)", false, "", 0},
        {"empty", false, "", false, "", 0},
    };
    for (const Case& c : cases) {
        ScoreGlance glance;
        // Values that no case expects, so that a field written by a failed read, or left out by a
        // good one, shows up.
        glance.title = "before";
        glance.pages = -1;
        const bool read = glanceAtScoreInMemory(c.text.data(), c.text.size(), c.zml, glance);
        EXPECT_EQ(read, c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(glance.title, c.title) << c.what;
            EXPECT_EQ(glance.pages, c.pages) << c.what;
        } else {
            EXPECT_EQ(glance.title, "before") << c.what << ": nothing changed";
            EXPECT_EQ(glance.pages, -1) << c.what << ": nothing changed";
        }
    }
}

// The same through files, with one glance used throughout: the second read must replace both the
// title and the pages of the first.
TEST(ScoreGlance, FilesOfTheLessons)
{
    ScoreGlance glance;
    // ASSERT rather than EXPECT, as the checks that follow mean nothing unless the read succeeded.
    ASSERT_TRUE(glanceAtScore(std::string(VL_FIXTURES_DIR) + "/mxl/guitar.musicxml", false, glance));
    EXPECT_EQ(glance.title, "Little Study");
    EXPECT_EQ(glance.pages, 2) << "the lesson has two page images";
    ASSERT_TRUE(glanceAtScore(std::string(VL_FIXTURES_DIR) + "/zml/bundle/zmlLesson.xml", true, glance));
    EXPECT_EQ(glance.title, "Lesson");
    EXPECT_EQ(glance.pages, 2);
    // A file that can't be opened gives false, like a text that can't be read.
    EXPECT_FALSE(glanceAtScore(std::string(VL_FIXTURES_DIR) + "/no-such-score.xml", false, glance));
    EXPECT_FALSE(glanceAtScore(std::string(VL_FIXTURES_DIR) + "/mxl/guitar.mxl", false, glance))
        << "a compressed score is not looked into";
}

} // namespace
