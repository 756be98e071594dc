// Item timing and the unfolding of repeats and jumps into a playing order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZmlTestSupport.h"
#include "zmlscore.h"

using namespace zmltest;

namespace {

std::string fixture(const char* name) { return std::string(VL_FIXTURES_DIR) + "/zml/" + name; }

// Measures played, from the guitar notes of the fixtures (measure n plays
// the pitches 48 + 2n and 49 + 2n), one entry per measure.
std::vector<int> playedMeasures(const zmlscore& score) {
    std::vector<int> out;
    for (const zmlitem* item : score.playItems)
        if (item->kind == ZML_NOTE && item->pitch >= 50 && item->pitch % 2 == 0) out.push_back((item->pitch - 48) / 2);
    return out;
}

int countKind(const std::vector<zmlitem*>& items, int32_t kind) {
    int n = 0;
    for (const zmlitem* item : items) n += item->kind == kind;
    return n;
}

TEST(ZmlTiming, RelativeTimesDeltasAndMeasureEnds) {
    const std::string measures =
        "<measure x=\"0.1\"><event vtime=\"0\"><note voice=\"1\" dur=\"1\" pitch=\"50\"/></event></measure>"
        "<measure x=\"0.3\"><event vtime=\"0\"><ts voice=\"1\" beats=\"3\" denom=\"8\"/><rest voice=\"1\" dur=\"1\"/>"
        "</event><event vtime=\"1\"><rest voice=\"1\" dur=\"2\"/></event></measure>"
        "<measure x=\"0.5\"/>"
        "<measure x=\"0.7\"><event vtime=\"6.5\"><note voice=\"1\" dur=\"1\" pitch=\"52\"/></event></measure>";
    zmlscore z;
    ASSERT_TRUE(loadText(z, document(oneVoiceConfig(), oneSystemScore(measures))));
    const std::vector<zmlmeasure>& m = z.pages[0].systems[0].measures;
    ASSERT_EQ(m.size(), 4u);

    struct Expect {
        int measure, item, kind;
        double vtime, rel, delta;
    };
    const Expect expected[] = {
        // Without a time signature the first measure has length 0.
        {0, 0, ZML_NOTE, 0.0, 0.0, 0.0},
        {0, 1, ZML_MEASURE_END, 0.0, 0.0, 0.0},
        // The time signature sets the length of its own measure, in beats whatever the beat type.
        {1, 0, ZML_TIMESIG, 0.0, 0.0, 0.0},
        {1, 1, ZML_REST, 0.0, 0.0, 0.0},
        {1, 2, ZML_REST, 1.0, 1.0, 1.0},
        {1, 3, ZML_MEASURE_END, 3.0, 3.0, 2.0},
        // A measure without items still ends, one measure length later.
        {2, 0, ZML_MEASURE_END, 6.0, 3.0, 3.0},
        {3, 0, ZML_NOTE, 6.5, 0.5, 0.5},
        {3, 1, ZML_MEASURE_END, 9.0, 3.0, 2.5},
    };
    for (const Expect& e : expected) {
        ASSERT_LT(static_cast<size_t>(e.item), m[e.measure].items.size());
        const zmlitem& item = m[e.measure].items[e.item];
        const std::string where = "measure " + std::to_string(e.measure) + " item " + std::to_string(e.item);
        EXPECT_EQ(item.kind, e.kind) << where;
        EXPECT_DOUBLE_EQ(item.vtime, e.vtime) << where;
        EXPECT_DOUBLE_EQ(item.rel, e.rel) << where;
        EXPECT_DOUBLE_EQ(item.delta, e.delta) << where;
        EXPECT_EQ(item.measure, &m[e.measure]) << where;
    }
    EXPECT_EQ(m[1].items[1].denom, 1) << "a rest at the measure start";
    EXPECT_EQ(m[1].items[2].denom, 0) << "a rest later in the measure";

    // Score order with positions.
    ASSERT_EQ(z.scoreItems.size(), 9u);
    for (size_t i = 0; i < z.scoreItems.size(); ++i) EXPECT_EQ(z.scoreItems[i]->index, static_cast<int>(i));
    EXPECT_EQ(z.playItems, z.scoreItems) << "no marks: played as written";
}

TEST(ZmlExpansion, RepeatFixturePlaysTheRepeatedMeasuresTwice) {
    zmlscore z;
    z.setTrace(false);
    ASSERT_TRUE(z.load(fixture("repeat.zml")));
    EXPECT_EQ(playedMeasures(z), (std::vector<int>{1, 2, 3, 2, 3, 4}));
    // The jump back continues after the start mark, so only the end mark is read twice.
    EXPECT_EQ(countKind(z.playItems, ZML_REPEAT_START), 1);
    EXPECT_EQ(countKind(z.playItems, ZML_REPEAT_END), 2);
    double t = 0.0;
    for (const zmlitem* item : z.playItems) t += item->delta;
    EXPECT_DOUBLE_EQ(t, 24.0) << "six measures of four beats";
}

struct JumpCase {
    const char* name;
    std::vector<std::string> measures;
    bool keep;
    std::vector<int> played;  // measure numbers
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

class ZmlJumps : public ::testing::TestWithParam<JumpCase> {};

// Measure k (from 1) holds one note of pitch 48 + 2k; "S:A" puts mark A at
// the start of the measure, "E:A" at its end.
TEST_P(ZmlJumps, PlayingOrder) {
    const JumpCase& c = GetParam();
    std::string measures;
    for (size_t k = 0; k < c.measures.size(); ++k) {
        std::vector<std::string> marks, endMarks;
        const std::string& marksText = c.measures[k];
        size_t begin = 0;
        while (begin < marksText.size()) {
            size_t end = marksText.find(' ', begin);
            if (end == std::string::npos) end = marksText.size();
            const std::string token = marksText.substr(begin, end - begin);
            if (token.rfind("S:", 0) == 0) marks.push_back(token.substr(2));
            if (token.rfind("E:", 0) == 0) endMarks.push_back(token.substr(2));
            begin = end + 1;
        }
        measures += measure(4.0 * static_cast<double>(k), {50 + 2 * static_cast<int>(k)}, marks, endMarks, k == 0);
    }
    zmlscore z;
    z.setKeepRepeatMarks(c.keep);
    ASSERT_TRUE(loadText(z, document(oneVoiceConfig(), oneSystemScore(measures)))) << z.lastError();
    EXPECT_EQ(playedMeasures(z), c.played);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, ZmlJumps,
    ::testing::Values(
        JumpCase{"repeat", {"", "S:|:", "E::|", ""}, false, {1, 2, 3, 2, 3, 4}},
        JumpCase{"repeat_without_start", {"", "E::|", ""}, false, {1, 2, 1, 2, 3}},
        JumpCase{"da_capo_repeats_again", {"", "S:|: E::|", "E:DC"}, false, {1, 2, 2, 3, 1, 2, 2, 3}},
        JumpCase{"da_capo_keeps_repeat_marks", {"", "S:|: E::|", "E:DC"}, true, {1, 2, 2, 3, 1, 2, 3}},
        JumpCase{"fine_before_da_capo", {"", "E:Fine", "E:DC"}, false, {1, 2, 3, 1, 2}},
        JumpCase{"to_coda", {"", "E:ToCoda", "E:DC", "S:Coda"}, false, {1, 2, 3, 1, 2, 4}},
        JumpCase{"to_coda_without_jump", {"", "E:ToCoda", "S:Coda"}, false, {1, 2, 3}},
        JumpCase{"dal_segno", {"", "S:Segno", "E:DS"}, false, {1, 2, 3, 2, 3}},
        JumpCase{"dal_segno_without_segno", {"", "", "E:DS"}, false, {1, 2, 3, 1, 2, 3}},
        JumpCase{"first_ending", {"", "S:|:", "S:[ E::|", "", ""}, false, {1, 2, 3, 2, 4, 5}}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

TEST(ZmlExpansion, LessonWithEndingsAndDaCapo) {
    const struct {
        bool keep;
        std::vector<int> played;
    } cases[] = {
        // Without the flag the repeat and its endings are taken again after the da capo.
        {false, {1, 2, 3, 2, 4, 5, 6, 1, 2, 3, 2, 4, 5}},
        // With it the first ending is skipped after the da capo.
        {true, {1, 2, 3, 2, 4, 5, 6, 1, 2, 4, 5}},
    };
    for (const auto& c : cases) {
        zmlscore z;
        z.setTrace(false);
        z.setKeepRepeatMarks(c.keep);
        ASSERT_TRUE(z.load(fixture("bundle/zmlLesson.xml")));
        EXPECT_EQ(playedMeasures(z), c.played) << "keep repeat marks: " << c.keep;
        double t = 0.0;
        for (const zmlitem* item : z.playItems) t += item->delta;
        EXPECT_DOUBLE_EQ(t, 4.0 * static_cast<double>(c.played.size())) << "no beat lost at the jumps";
    }
}

TEST(ZmlExpansion, ScoreWithoutNotesRestartsAfterTheFirstMeasureLength) {
    // With no note or rest a da capo continues at the position given by the
    // first beat count (here 2): with the item at position 2.
    std::string measures = "<measure><event vtime=\"0\"><ts beats=\"2\" denom=\"4\"/>"
                           "<symbol>Segno</symbol><symbol>Coda</symbol><symbol>DC</symbol></event></measure>";
    zmlscore z;
    ASSERT_TRUE(loadText(z, document(oneVoiceConfig(), oneSystemScore(measures))));
    std::vector<int32_t> kinds;
    for (const zmlitem* item : z.playItems) kinds.push_back(item->kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{ZML_TIMESIG, ZML_SEGNO, ZML_CODA, ZML_DA_CAPO, ZML_CODA,
                                           ZML_DA_CAPO, ZML_MEASURE_END}));
}

}  // namespace
