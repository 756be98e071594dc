/*
 * Checks the text built for XML start and end tags, and the atomic counters declared beside it.
 * The writer is a set of free functions working on one current element, so each writer test calls
 * xmlWriterInit first, then begins an element, changes its attributes and reads the text back.
 * Reading doesn't use the element up: the same one can be printed in several forms.
 */
#include "WFXmlWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
std::string str(const WFString& text) { return text.toBytes(); }
} // namespace

TEST(WFXmlWriter, ElementWithoutAttributes)
{
    xmlWriterInit();
    xmlBeginElement(L"a");
    EXPECT_EQ(str(xmlElementText()), "<a />");
    EXPECT_EQ(str(xmlElementText(false)), "<a >");
    EXPECT_EQ(str(xmlEndTagText()), "</a>");
}

TEST(WFXmlWriter, TypedAttributesInOrderUnescaped)
{
    xmlWriterInit();
    xmlBeginElement(L"note");
    xmlAddAttribute(L"i", -7);
    xmlAddAttribute(L"f", 1.5f);
    xmlAddAttribute(L"b", true);
    // The value goes in exactly as given, quotes and angle brackets included; escaping is left to
    // the caller.
    xmlAddAttribute(L"t", L"say \"<hi>\"");
    // Floats print with nine decimals, which makes the rounding of 0.1f visible as 0.100000001.
    xmlAddAttribute(L"g", 0.1f);
    EXPECT_EQ(str(xmlElementText()), "<note i=\"-7\" f=\"1.500000000\" b=\"true\" t=\"say \"<hi>\"\" g=\"0.100000001\" />");
}

TEST(WFXmlWriter, WideTextValuesAreCopied)
{
    xmlWriterInit();
    xmlBeginElement(L"a");
    {
        std::wstring passing = L"temporary";
        xmlAddAttribute(L"v", passing.c_str());
        // Overwriting the buffer at the same length would show up as "#########" if the writer had
        // kept only the pointer.
        passing.assign(passing.size(), L'#');
    }
    EXPECT_EQ(str(xmlElementText()), "<a v=\"temporary\" />");
}

TEST(WFXmlWriter, RemovalsAndNewElements)
{
    xmlWriterInit();
    xmlBeginElement(L"a");
    xmlAddAttribute(L"x", 1);
    xmlAddAttribute(L"y", false);
    EXPECT_TRUE(xmlRemoveAttribute(0));
    EXPECT_EQ(str(xmlElementText(false)), "<a y=\"false\" >");
    // Removing index 0 moved y down to it, so index 1 is now past the end.
    EXPECT_FALSE(xmlRemoveAttribute(1)) << "outside the lists: ignored";
    EXPECT_FALSE(xmlRemoveAttribute(-1));
    EXPECT_TRUE(xmlRemoveLastAttribute());
    EXPECT_FALSE(xmlRemoveLastAttribute());
    xmlAddAttribute(L"z", WFString(L"v"));
    xmlBeginElement(L"b");
    EXPECT_EQ(str(xmlElementText()), "<b />") << "a new element drops the old attributes";
    EXPECT_EQ(str(xmlEndTagText()), "</b>");
}

TEST(WFXmlWriter, AtomicCounters)
{
    int32_t counter = 0;
    // Both functions return the value after the change, not before it.
    EXPECT_EQ(atomicIncrement(&counter), 1);
    EXPECT_EQ(atomicDecrement(&counter), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 10000; ++i)
                atomicIncrement(&counter);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads add 10000 each; a lost update would leave the sum short of 40000.
    EXPECT_EQ(counter, 40000);
}
