// What a custom URL asks for, and the lines it prints, as one table.
#include "CustomUrl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(CustomUrl, TheQueryDecides)
{
    // The expected lines are put together from these two beginnings, so a row shows only what
    // differs. The "Found" line comes first in every row, and the "No handler" line follows it
    // only where the query is present and does not start with "id=".
    const std::string found = "Found: scheme=vlone, queryString=";
    const std::string noHandler = "No handler for this type of custom url: ";
    struct Case {
        std::string url;
        std::optional<int> content;
        std::string printed;
    };
    // Only an "id=" at the very start counts, in lower case: "x=1&id=42" and "ID=42" give nothing.
    // The number is read up to the first character that does not fit, so "id=12&x=3" gives 12 and
    // "id=5%20" gives 5. Zero, no digits and values outside the int range give no content, yet
    // print no "No handler" line. A '#' ends the query, and a newline in the address is printed as
    // '?'.
    const Case cases[] = {
        {"vlone://open?id=42", 42, found + "id=42\n"},
        {"vlone://open?x=1&id=42", std::nullopt, found + "x=1&id=42\n" + noHandler + "vlone://open?x=1&id=42\n"},
        {"vlone://open?ID=42", std::nullopt, found + "ID=42\n" + noHandler + "vlone://open?ID=42\n"},
        {"vlone://open?id=0", std::nullopt, found + "id=0\n"},
        {"vlone://open?id=abc", std::nullopt, found + "id=abc\n"},
        {"vlone://open?id=", std::nullopt, found + "id=\n"},
        {"vlone://open?id=-7", -7, found + "id=-7\n"},
        {"vlone://open?id=12&x=3", 12, found + "id=12&x=3\n"},
        {"vlone://open?id= +9", 9, found + "id= +9\n"},
        {"vlone://open?id=2147483647", 2147483647, found + "id=2147483647\n"},
        {"vlone://open?id=-2147483648", -2147483647 - 1, found + "id=-2147483648\n"},
        {"vlone://open?id=2147483648", std::nullopt, found + "id=2147483648\n"},
        {"vlone://open?id=12345678901234567890", std::nullopt, found + "id=12345678901234567890\n"},
        {"vlone://open?id=7#id=8", 7, found + "id=7\n"},
        {"vlone://open#?id=8", std::nullopt, found + "(null)\n"},
        {"vlone://open", std::nullopt, found + "(null)\n"},
        {"vlone://open?", std::nullopt, found + "\n" + noHandler + "vlone://open?\n"},
        // Percent signs are text, never a format.
        {"vlone://open?id%3D5%s%n", std::nullopt, found + "id%3D5%s%n\n" + noHandler + "vlone://open?id%3D5%s%n\n"},
        {"vlone://open?id=5%20", 5, found + "id=5%20\n"},
        {"HTTPS://x/y?id=3", 3, "Found: scheme=HTTPS, queryString=id=3\n"},
        {"no scheme?id=4", 4, "Found: scheme=(null), queryString=id=4\n"},
        {"vlone://a\nb?q", std::nullopt, found + "q\n" + noHandler + "vlone://a?b?q\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const std::optional<int> content = customUrlContent(c.url);
        // Reading the output also ends the capture, so it has to come before the checks, whose
        // failure messages would otherwise be swallowed.
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(content, c.content) << c.url;
        EXPECT_EQ(printed, c.printed) << c.url;
    }
}

TEST(CustomUrl, ThePageCall)
{
    EXPECT_EQ(browseContentCall(42), "browseContent(42)");
    EXPECT_EQ(browseContentCall(-7), "browseContent(-7)");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(browseContentCall(-2147483647 - 1), "browseContent(-2147483648)");
    EXPECT_STREQ(kCustomUrlScheme, "vlone");
}
