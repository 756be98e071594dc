/*
 * Checks the text and number value objects by building them from literals and comparing their
 * readings with fixed expectations. The numeric and boolean tests walk tables of input and
 * expected result, printing the text in quotes on a failure so that blanks show. The other tests
 * cover creation from bytes and formats, comparison and copying. Objects from the static create
 * calls are left to the fixture, while the results of copy() are released by hand.
 */
#include "EngineTestSupport.h"

#include <string>

namespace engine2d::test {
namespace {

using CCStringTest = EngineTest;

TEST_F(CCStringTest, NumericReadings)
{
    struct Case {
        const char* text;
        int i;
        unsigned int u;
        float f;
        double d;
    };
    // Reading stops at the first character that does not fit, and text with no leading number
    // gives 0. The unsigned reading of "-7" wraps to 2^32 - 7 = 4294967289. "1e3" is 1 as an
    // integer, which stops at the 'e', but 1000 as a float.
    const Case cases[] = {
        {"42abc", 42, 42u, 42.0f, 42.0},
        {"", 0, 0u, 0.0f, 0.0},
        {"-7", -7, 4294967289u, -7.0f, -7.0},
        {"3.5", 3, 3u, 3.5f, 3.5},
        {"  12", 12, 12u, 12.0f, 12.0},
        {"abc", 0, 0u, 0.0f, 0.0},
        {"1e3", 1, 1u, 1000.0f, 1000.0},
    };
    for (const Case& c : cases) {
        CCString s(c.text);
        EXPECT_EQ(s.intValue(), c.i) << '"' << c.text << '"';
        EXPECT_EQ(s.uintValue(), c.u) << '"' << c.text << '"';
        EXPECT_EQ(s.floatValue(), c.f) << '"' << c.text << '"';
        EXPECT_EQ(s.doubleValue(), c.d) << '"' << c.text << '"';
    }
}

TEST_F(CCStringTest, BoolReading)
{
    struct Case {
        const char* text;
        bool value;
    };
    // The whole text is compared, case included: "00" and " 0" differ from "0" and so read as
    // true.
    const Case cases[] = {
        {"", false}, {"0", false}, {"false", false}, {"FALSE", true}, {"False", true},
        {"00", true}, {"1", true},  {"yes", true},   {"no", true},    {" 0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCString(c.text).boolValue(), c.value) << '"' << c.text << '"';
    }
}

TEST_F(CCStringTest, CreateWithDataStopsAtTheFirstZeroByte)
{
    const unsigned char bytes[] = {'h', 'e', 0, 'l', 'o'};
    CCString* s = CCString::createWithData(bytes, sizeof(bytes));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "he");
    EXPECT_EQ(s->length(), 2u);
    CCString* empty = CCString::createWithData(bytes, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_EQ(CCString::createWithData(nullptr, 5), nullptr);
}

TEST_F(CCStringTest, Formatting)
{
    EXPECT_STREQ(CCString::createWithFormat("%d-%s", 7, "x")->getCString(), "7-x");
    // The limit is 102400 bytes with the terminating zero, so 102399 characters of the 200000
    // survive.
    const std::string big(200000, 'a');
    CCString* cut = CCString::createWithFormat("%s", big.c_str());
    EXPECT_EQ(cut->length(), 102399u) << "output beyond the buffer is cut";
    CCString s("old");
    // 2.25 is an exact tie in binary and rounds to the even digit, 2.2; the width of 5 then pads
    // it to "002.2".
    EXPECT_TRUE(s.initWithFormat("%05.1f", 2.25));
    EXPECT_STREQ(s.getCString(), "002.2");
}

TEST_F(CCStringTest, EqualityAndComparison)
{
    CCString* a = CCString::create("same");
    CCString* b = CCString::create("same");
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(CCString::create("Same")));
    EXPECT_FALSE(a->isEqual(CCInteger::create(0)));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_EQ(a->compare("same"), 0);
    EXPECT_LT(a->compare("samf"), 0);
    EXPECT_GT(a->compare("sam"), 0);
}

TEST_F(CCStringTest, CopiesAreNewObjectsWithEqualText)
{
    CCString* a = CCString::create("text");
    CCString* c = static_cast<CCString*>(a->copy());
    EXPECT_NE(c, a);
    EXPECT_TRUE(c->isEqual(a));
    EXPECT_EQ(c->retainCount(), 1u) << "a copy is owned by the caller";
    EXPECT_EQ(c->autoreleaseCount(), 0u);
    c->release();

    CCString assigned;
    assigned = *a;
    EXPECT_STREQ(assigned.getCString(), "text");
    EXPECT_EQ(assigned.retainCount(), 1u);
    CCString constructed(*a);
    EXPECT_NE(constructed.m_uID, a->m_uID);
}

TEST_F(CCStringTest, ValueObjects)
{
    EXPECT_TRUE(CCBool::create(true)->getValue());
    EXPECT_EQ(CCInteger::create(-3)->getValue(), -3);
    EXPECT_EQ(CCFloat::create(1.5f)->getValue(), 1.5f);
    EXPECT_EQ(CCDouble::create(2.25)->getValue(), 2.25);
    CCObject* copy = CCInteger::create(9)->copy();
    EXPECT_EQ(static_cast<CCInteger*>(copy)->getValue(), 9);
    copy->release();
}

} // namespace
} // namespace engine2d::test
