/*
 * Checks form data on its way through three functions: formFieldsFromBody() splits and decodes a
 * posted body, formPostPage() writes name and value pairs into a page that posts them again, and
 * addressOrigin() reduces an address to scheme, host and port. The tables hold inputs beside exact
 * results, while the page is searched for fragments, so its other markup may change freely. The
 * tests share no state and can run in any order.
 */
#include "FormPost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BodyCase {
    const char* what;
    std::string body;
    std::vector<FormField> fields;
};

TEST(FormPost, BodiesBecomeDecodedFieldsInOrder)
{
    // The body is split at '&' and at the first '=' before anything is unescaped: "a=x%26y" stays
    // one field with the value "x&y", and "a=b=c" gives "b=c".
    const BodyCase cases[] = {
        {"empty body", "", {}},
        {"one pair", "a=1", {{"a", "1"}}},
        {"escaped & = and a plus that stays", "a=x%26y&b=p%3Dq&c=1+2",
         {{"a", "x&y"}, {"b", "p=q"}, {"c", "1+2"}}},
        {"spaces as %20", "name=two%20words", {{"name", "two words"}}},
        {"letters beyond ASCII", "t=%C3%A9t%C3%A9%20%E2%82%AC", {{"t", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}}},
        {"raw UTF-8 letters", "t=\xC3\xA9", {{"t", "\xC3\xA9"}}},
        {"an '=' in the value", "a=b=c", {{"a", "b=c"}}},
        {"a pair without '='", "flag&x=1", {{"flag", ""}, {"x", "1"}}},
        {"an empty value", "a=&b=2", {{"a", ""}, {"b", "2"}}},
        {"empty pairs are skipped", "&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"an escaped name", "n%20m=v", {{"n m", "v"}}},
        {"a malformed escape stays as it is", "a=100%&b=%zz", {{"a", "100%"}, {"b", "%zz"}}},
        {"repeated names stay repeated", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"a body that is not UTF-8 gives no fields", "a=\xFF\xFE", {}},
    };
    for (const BodyCase& c : cases) {
        const std::vector<FormField> fields = formFieldsFromBody(c.body);
        // A wrong count ends the test here, since the loop below indexes both lists by the same i.
        ASSERT_EQ(fields.size(), c.fields.size()) << c.what;
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, c.fields[i].name) << c.what << ", field " << i;
            EXPECT_EQ(fields[i].value, c.fields[i].value) << c.what << ", field " << i;
        }
    }
}

TEST(FormPost, OriginsOfAddresses)
{
    struct Case {
        const char* address;
        bool ok;
        const char* origin;
    };
    // The port is dropped only where it is the scheme's own default: ":80" goes from an http
    // address but stays on an https one. The host comes back in lower case.
    const Case cases[] = {
        {"http://127.0.0.1:8080/result.php?x=1", true, "http://127.0.0.1:8080/"},
        {"https://Lessons.Example.com/media/result.php", true, "https://lessons.example.com/"},
        {"https://[::1]:444/result.php", true, "https://[::1]:444/"},
        {"http://example.com", true, "http://example.com/"},
        {"http://example.com:80/a", true, "http://example.com/"},
        {"https://example.com:80/a", true, "https://example.com:80/"},
        {"javascript:alert(1)", false, ""},
        {"file:///etc/passwd", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused address leaves the caller's string alone.
        std::string origin = "untouched";
        EXPECT_EQ(addressOrigin(c.address, origin), c.ok) << c.address;
        EXPECT_EQ(origin, c.ok ? c.origin : "untouched") << c.address;
    }
}

TEST(FormPost, EveryNameAndValueIsEscapedInItsHiddenField)
{
    // The last value is built with an explicit length, because a plain literal would end at its
    // NUL.
    const std::vector<FormField> fields = {
        {"note\"><script>alert(1)</script>", "a&b <c> 'd' \"e\""},
        {"lines", "one\ntwo\tthree"},
        {"bytes", std::string("x\0y", 3) + "\xFF"},
    };
    const std::string page = formPostPage("http://127.0.0.1:1/result.php?a=1&b=\"2\"", fields);
    EXPECT_NE(page.find("action=\"http://127.0.0.1:1/result.php?a=1&amp;b=&quot;2&quot;\""), std::string::npos)
        << page;
    EXPECT_NE(page.find("method=\"post\""), std::string::npos);
    EXPECT_NE(page.find("accept-charset=\"UTF-8\""), std::string::npos);
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"note&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" "
                        "value=\"a&amp;b &lt;c&gt; &#39;d&#39; &quot;e&quot;\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("value=\"one&#10;two&#9;three\""), std::string::npos) << page;
    // The NUL and the byte 0xFF, which is no UTF-8, each come out as EF BF BD, the replacement
    // character.
    EXPECT_NE(page.find("value=\"x\xEF\xBF\xBDy\xEF\xBF\xBD\""), std::string::npos) << "NUL and a stray byte";
    // One script only: the form's own submission.
    EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));
    EXPECT_NE(page.find("addEventListener(\"load\""), std::string::npos) << "submitted once loaded";
    EXPECT_NE(page.find("document.getElementById(\"post\").submit()"), std::string::npos);
}

TEST(FormPost, NoFieldsStillMakeAPostingForm)
{
    const std::string page = formPostPage("http://127.0.0.1:1/result.php", {});
    EXPECT_NE(page.find("method=\"post\""), std::string::npos);
    EXPECT_EQ(page.find("<input"), std::string::npos);
}

} // namespace
