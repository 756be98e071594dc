/*
 * Checks the exact text a printing visitor builds when values accept it, down to tabs and
 * newlines. A small helper makes a fresh printer for each value, so results do not run into one
 * another, and the test for clearing reuses one printer on purpose. The last test swaps in a
 * visitor with a single override to show where typed visits end up by default.
 */
#include "EngineTestSupport.h"

#include <cstdio>
#include <string>

namespace engine2d::test {
namespace {

using CCPrettyPrinterTest = EngineTest;

// The level sets how many tabs come before a container's tags. Starting at 2 prints an empty array
// as if it were nested two deep.
std::string print(CCObject* value, int level = 0)
{
    CCPrettyPrinter printer(level);
    value->acceptVisitor(printer);
    return printer.getResult();
}

TEST_F(CCPrettyPrinterTest, NestedDictionaryAndArray)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCInteger::create(1), "a");
    dict->setObject(CCArray::create(CCString::create("x"), CCString::create("y"), nullptr), "b");
    // A container starts on a new line of its own, so "b: " is followed by a newline and the array
    // one tab deeper. Its elements sit two tabs deep.
    EXPECT_EQ(print(dict), "\n<dict>\n\ta: 1\n\tb: \n\t<array>\n\t\t00: x\n\t\t01: y\n\t</array>\n</dict>");
}

TEST_F(CCPrettyPrinterTest, Containers)
{
    struct Case {
        const char* name;
        CCObject* value;
        int level;
        std::string expected;
    };
    CCSet* set = CCSet::create();
    set->addObject(CCBool::create(true));
    CCDictionary* intKeyed = CCDictionary::create();
    intKeyed->setObject(CCString::create("v"), intptr_t{3});
    // The closing tag of a set is followed by a newline, while those of arrays and dictionaries
    // are not. Plain values ignore the level: the string printed at level 3 has no tabs.
    const Case cases[] = {
        {"empty array", CCArray::create(), 0, "\n<array>\n\n</array>"},
        {"set of true", set, 0, "\n<set>\n\ttrue\n</set>\n"},
        {"empty array at level 2", CCArray::create(), 2, "\n\t\t<array>\n\n\t\t</array>"},
        {"integer keys print empty", intKeyed, 0, "\n<dict>\n\t: v\n</dict>"},
        {"false", CCBool::create(false), 0, "false"},
        {"integer", CCInteger::create(-12), 0, "-12"},
        {"float", CCFloat::create(1.5f), 0, "1.500000"},
        {"double", CCDouble::create(-0.25), 0, "-0.250000"},
        {"string", CCString::create("some text"), 3, "some text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print(c.value, c.level), c.expected) << c.name;
    }
}

TEST_F(CCPrettyPrinterTest, IndexesHaveAtLeastTwoDigits)
{
    CCArray* arr = CCArray::create();
    for (int i = 0; i < 101; ++i) {
        arr->addObject(CCInteger::create(i));
    }
    // The newline and tab in front of each searched text tie it to a whole line, so "00: 0" cannot
    // match inside "100: 100". The last search includes the closing tag to show that element 100
    // ends the array.
    std::string text = print(arr);
    EXPECT_NE(text.find("\n\t00: 0\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t09: 9\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t99: 99\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t100: 100\n</array>"), std::string::npos);
}

TEST_F(CCPrettyPrinterTest, OtherObjectsPrintTheirAddress)
{
    CCObject* plain = new CCObject();
    char expected[50];
    // Formats the address with the same C library the expectation is checked on, as the look of %p
    // differs between platforms.
    std::snprintf(expected, sizeof(expected), "%p", static_cast<void*>(plain));
    EXPECT_EQ(print(plain), expected);
    plain->release();
}

TEST_F(CCPrettyPrinterTest, ClearEmptiesTheResult)
{
    CCPrettyPrinter printer;
    CCInteger::create(5)->acceptVisitor(printer);
    // Text left over from the first visit would make the result differ from "6".
    printer.clear();
    CCInteger::create(6)->acceptVisitor(printer);
    EXPECT_EQ(printer.getResult(), "6");
}

// A visitor that overrides only visitObject sees every value there.
class CountingVisitor : public CCDataVisitor {
public:
    void visitObject(const CCObject*) override { ++count; }
    int count = 0;
};

TEST_F(CCPrettyPrinterTest, TypedVisitsDefaultToVisitObject)
{
    CountingVisitor v;
    // One value of each type. The containers are empty, so no element can add to the count and 8
    // means one call per value.
    CCObject* values[] = {CCBool::create(true), CCInteger::create(1), CCFloat::create(1), CCDouble::create(1),
                          CCString::create(""), CCArray::create(), CCDictionary::create(), CCSet::create()};
    for (CCObject* o : values) {
        o->acceptVisitor(v);
    }
    EXPECT_EQ(v.count, 8);
}

} // namespace
} // namespace engine2d::test
