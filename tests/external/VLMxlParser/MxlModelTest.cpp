/*
 * Checks the lists of the score model and the number readers with values built in memory, without
 * parsing any XML. The model tests fill an MxlMeasure or MxlScore by hand, apply one operation and
 * compare what the lists then hold; the number tests run tables of inputs through mxlReadDecimal,
 * mxlRoundToInt and mxlSat32. Each test builds its own objects, so they share no state and can run
 * in any order.
 */
#include "MxlModel.h"
#include "MxlNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(MxlModel, StaffLayoutReplacesOrAppends)
{
    MxlMeasure m;
    MxlStaffSetting a;
    a.number = 2;
    a.staffDistance = 50;
    m.setStaffLayout(a);
    MxlStaffSetting b;
    b.number = 3;
    m.setStaffLayout(b);
    a.staffDistance = 70;
    // The number is still 2, so this call must overwrite entry 0 in place; staff 3 keeps index 1
    // and the size stays 2.
    m.setStaffLayout(a);
    ASSERT_EQ(m.staffLayouts.size(), 2u);
    EXPECT_EQ(m.staffLayouts[0].number, 2);
    EXPECT_EQ(m.staffLayouts[0].staffDistance, 70);
    // The result points into the vector itself, so it lasts only until staffLayouts grows or is
    // reassigned.
    EXPECT_EQ(m.findStaffSetting(3), &m.staffLayouts[1]);
    EXPECT_EQ(m.findStaffSetting(4), nullptr);
}

TEST(MxlModel, StaffDetailsKeepDistanceAndMargins)
{
    MxlMeasure m;
    MxlStaffSetting base;
    base.staffDistance = 65;
    // Staff 2 has no entry yet, so the new one starts from base and takes its distance of 65 from
    // there.
    m.setStaffDetails(2, 6, 80, false, base);
    ASSERT_EQ(m.staffLayouts.size(), 1u);
    const MxlStaffSetting& s = m.staffLayouts[0];
    EXPECT_EQ(s.number, 2);
    EXPECT_EQ(s.staffLines, 6);
    EXPECT_EQ(s.staffSize, 80);
    EXPECT_FALSE(s.printObject);
    EXPECT_TRUE(s.explicitlySet);
    EXPECT_TRUE(s.detailsSet);
    EXPECT_EQ(s.staffDistance, 65);

    m.staffLayouts[0].leftMargin = 9;
    // With an entry present the base is ignored: a default one is passed, yet distance 65 and
    // margin 9 survive while the lines go from 6 to 4.
    m.setStaffDetails(2, 4, 100, true, MxlStaffSetting());
    ASSERT_EQ(m.staffLayouts.size(), 1u);
    EXPECT_EQ(m.staffLayouts[0].staffLines, 4);
    EXPECT_EQ(m.staffLayouts[0].staffDistance, 65);
    EXPECT_EQ(m.staffLayouts[0].leftMargin, 9);
}

TEST(MxlModel, MoveEmptiesTheListsOfTheSource)
{
    MxlMeasure m;
    m.notes.resize(3);
    m.staffLayouts.resize(1);
    m.staffTops = {1, 2};
    m.staffHeights = {3};
    m.keyMode = "minor";
    m.number = 7;
    m.beats = 3;
    // The reads of m after this move are deliberate, because the state left in the source is what
    // is being tested.
    MxlMeasure moved(std::move(m));
    EXPECT_EQ(moved.notes.size(), 3u);
    EXPECT_EQ(moved.keyMode, "minor");
    EXPECT_EQ(moved.number, 7);
    EXPECT_EQ(moved.beats, 3);
    EXPECT_TRUE(m.notes.empty());
    EXPECT_TRUE(m.staffLayouts.empty());
    EXPECT_TRUE(m.staffTops.empty());
    EXPECT_TRUE(m.staffHeights.empty());
    EXPECT_TRUE(m.keyMode.empty());
    EXPECT_EQ(m.number, 7) << "other fields are copied";

    MxlMeasure copy = moved;
    EXPECT_EQ(copy.notes.size(), 3u);
    EXPECT_EQ(moved.notes.size(), 3u);
}

TEST(MxlModel, InsertNoteSortedIsStable)
{
    MxlMeasure m;
    const double starts[] = {1.0, 0.0, 1.0, 0.5, 0.0};
    for (int i = 0; i < 5; ++i) {
        MxlNote n;
        n.startBeat = starts[i];
        // orderKey records the insertion index, which makes the order of equal starts visible: the
        // two notes at 0.0 must come out as 1, 4 and the two at 1.0 as 0, 2.
        n.orderKey = i;
        m.insertNoteSorted(n);
    }
    const int order[] = {1, 4, 3, 0, 2};
    ASSERT_EQ(m.notes.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.notes[static_cast<size_t>(i)].orderKey, order[i]) << "position " << i;
}

TEST(MxlModel, PartNameByIndex)
{
    MxlScore score;
    score.parts.resize(2);
    score.parts[1].name = "Bass";
    EXPECT_EQ(score.partName(1), "Bass");
    EXPECT_EQ(score.partName(2), "");
    EXPECT_EQ(score.partName(-1), "");
}

TEST(MxlNumbers, DecimalReader)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"42", true, 42},          {" \n 42\t", true, 42},  {"-12", true, -12},
        {"+7", true, 7},           {"1683.36", true, 1683.36}, {"-0.5", true, -0.5},
        {".25", true, 0.25},       {"3.", true, 3},         {"0.000001", true, 1e-6},
        {"", false, 0},            {"  ", false, 0},        {"-", false, 0},
        {".", false, 0},           {"1.2.3", false, 0},     {"1e3", false, 0},
        {"1,5", false, 0},         {"--3", false, 0},       {"5-", false, 0},
        {"12 3", false, 0},        {"c. 60", false, 0},
    };
    for (const Case& c : cases) {
        // No case has this value, so a failed read that still wrote its output would show.
        double v = -999.0;
        EXPECT_EQ(mxlReadDecimal(c.text, std::strlen(c.text), &v), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(v, -999.0) << "left unchanged for \"" << c.text << '"';
    }
    double huge = 0;
    // 400 nines exceed the largest double, about 1.8e308; the read must still succeed and the
    // rounding must clamp the result.
    std::string digits(400, '9');
    ASSERT_TRUE(mxlReadDecimal(digits, &huge));
    EXPECT_EQ(mxlRoundToInt(huge), std::numeric_limits<int32_t>::max());
}

TEST(MxlNumbers, RoundingHalvesAwayFromZero)
{
    struct Case {
        double in;
        int32_t out;
    };
    // 0.5 and 2.5 tell this rule from rounding halves to even, which would give 0 and 2.
    const Case cases[] = {{0.5, 1},          {-0.5, -1},        {1.49, 1},  {-1.5, -2},
                          {2.5, 3},          {1e12, INT32_MAX}, {-1e12, INT32_MIN},
                          {std::nan(""), 0}, {-0.4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(mxlRoundToInt(c.in), c.out) << c.in;
    EXPECT_EQ(mxlSat32(int64_t(1) << 40), INT32_MAX);
    EXPECT_EQ(mxlSat32(-(int64_t(1) << 40)), INT32_MIN);
    EXPECT_EQ(mxlSat32(-5), -5);
}

} // namespace
