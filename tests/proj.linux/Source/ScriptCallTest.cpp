// The page's calls as they reach the application: the method's name from the
// request's path, the arguments from the JSON body, each read as the text or
// integer the method wants, and the answer's body.
#include "ScriptCall.h"

#include "VLTestSupport.h"
#include "WFUtf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes a body that must be accepted. It returns a value, so it can only use EXPECT, as ASSERT
// needs a void function. After a failed decode the test goes on with the call as it stands, which
// is why callers check the argument count first.
ScriptCall decoded(const std::string& body, const std::string& method = "m")
{
    ScriptCall call;
    std::string error;
    EXPECT_TRUE(decodeScriptCall(method, body, call, &error)) << body << ": " << error;
    return call;
}

} // namespace

TEST(ScriptCall, ArgumentsReadAsTextsAndIntegers)
{
    const ScriptCall call =
        decoded(R"(["a é", 12.75, -2.5, "  -42abc", null, true, [1, [2]], {"k": "v"}, "", 1e+21, "x9", 0, "+7"])");
    // Stops the test here on a wrong count, because the kind checks at the end dereference at(4),
    // at(6) and at(7). Thirteen arguments have the indexes 0 to 12, so 13 is the first one
    // missing.
    ASSERT_EQ(call.arguments.count(), 13);
    struct Case {
        int index;
        const char* text;
        int integer;
    };
    // A number's integer comes from its value, not from the leading digits of its text: 1e+21 read
    // by its digits would give 1, but the expected result is the clamped INT_MAX.
    const Case cases[] = {
        {0, "a \xC3\xA9", 0},   // a string without a leading integer
        {1, "12.75", 12},       // a number: its text, truncated toward zero
        {2, "-2.5", -2},        // toward zero for negatives too
        {3, "  -42abc", -42},   // blanks, sign, digits, then anything
        {4, "", 0},             // null
        {5, "", 0},             // true
        {6, "", 0},             // an array
        {7, "", 0},             // an object
        {8, "", 0},             // an empty string
        {9, "1e+21", INT_MAX},  // the number's own text; clamped
        {10, "x9", 0},          // digits after a letter do not count
        {11, "0", 0},
        {12, "+7", 7},
        {13, "", 0},            // missing
        {-1, "", 0},            // missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call.arguments.text(c.index), c.text) << "argument " << c.index;
        EXPECT_EQ(call.arguments.integer(c.index), c.integer) << "argument " << c.index;
    }
    // Text and integer read the same for a null and a missing argument ("" and 0). Only at() tells
    // them apart: a null pointer when missing, a value of kind Null when given.
    EXPECT_EQ(call.arguments.at(13), nullptr);
    EXPECT_EQ(call.arguments.at(4)->kind, ScriptValue::Kind::Null);
    EXPECT_EQ(call.arguments.at(6)->kind, ScriptValue::Kind::Array);
    EXPECT_EQ(call.arguments.at(7)->kind, ScriptValue::Kind::Object);
}

TEST(ScriptCall, LeadingIntegersAndTruncation)
{
    struct Text {
        const char* text;
        int value;
    };
    // The clamp starts one past the range: 2147483647 is read exactly, 2147483648 gives the same
    // INT_MAX. Leading zeros do not mean octal, so 0012 is 12, and a blank after the sign leaves
    // no digits, so "- 3" is 0.
    const Text texts[] = {
        {"12", 12},          {" \t\n-7x", -7},        {"+3", 3},           {"abc", 0},
        {"", 0},             {"-", 0},                {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN}, {"12.9", 12}, {"0012", 12},
        {"- 3", 0},
    };
    for (const Text& t : texts)
        EXPECT_EQ(leadingInteger(t.text), t.value) << '"' << t.text << '"';

    struct Number {
        double value;
        int integer;
    };
    // Converting a double outside int's range is undefined in C++, so the limits must be applied
    // before the cast. 2147483647.5 lies above INT_MAX, yet truncates to it.
    const Number numbers[] = {{2.9, 2}, {-2.9, -2}, {0.0, 0}, {-0.0, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN},
                              {2147483647.5, INT_MAX}, {-2147483648.5, INT_MIN}};
    for (const Number& n : numbers)
        EXPECT_EQ(truncatedInteger(n.value), n.integer) << n.value;
}

TEST(ScriptCall, StringEscapes)
{
    // The raw string hands the backslashes to the decoder untouched. The pair d83c, dfb8 combines
    // as 0x10000 + (0x3c << 10) + 0x3b8 = 0x1f3b8, four bytes in UTF-8.
    const ScriptCall call = decoded(R"(["\u00e9\"\\\/\b\f\n\r\t", "\ud83c\udfb8", "\ud800", "\ud800\u0041", "\udc00x",
                                      "plain \u0000 nul"])");
    ASSERT_EQ(call.arguments.count(), 6);
    EXPECT_EQ(call.arguments.text(0), "\xC3\xA9\"\\/\b\f\n\r\t");
    EXPECT_EQ(call.arguments.text(1), "\xF0\x9F\x8E\xB8") << "a surrogate pair is one character";
    EXPECT_EQ(call.arguments.text(2), "\xEF\xBF\xBD") << "a lone high half";
    // The literal is split before the A because A is a hex digit and would otherwise be taken into
    // the \xBD escape.
    EXPECT_EQ(call.arguments.text(3), "\xEF\xBF\xBD" "A") << "a high half followed by another escape";
    EXPECT_EQ(call.arguments.text(4), "\xEF\xBF\xBDx") << "a lone low half";
    // The length is given because a string built from the bare literal would end at the NUL: 6
    // characters before it, the NUL, then 4 more make 11.
    EXPECT_EQ(call.arguments.text(5), std::string("plain \0 nul", 11));
}

TEST(ScriptCall, EmptyBodiesAreCallsWithoutArguments)
{
    for (const char* body : {"", " \n", "[]", " [ ] \r\n"})
        EXPECT_EQ(decoded(body).arguments.count(), 0) << '"' << body << '"';
}

TEST(ScriptCall, MethodNames)
{
    struct Case {
        const char* encoded;
        bool ok;
        const char* method;
    };
    // Escapes are decoded to bytes first, and the bytes must then form UTF-8 without a NUL: %67 is
    // g, while %C3 alone starts a two-byte character that never ends.
    const Case cases[] = {
        {"getUsername", true, "getUsername"},
        {"%67etUsername", true, "getUsername"},
        {"%C3%A9t%C3%A9", true, "\xC3\xA9t\xC3\xA9"},
        {"a%20b", true, "a b"},
        {"", false, ""},
        {"%G1", false, ""},
        {"%6", false, ""},
        {"abc%", false, ""},
        {"%00", false, ""},
        {"%C3", false, ""},
        {"%ED%A0%80", false, ""},  // an encoded surrogate half is no UTF-8
    };
    for (const Case& c : cases) {
        ScriptCall call;
        // A marker that a successful decode has to overwrite, so a decoder that returned true
        // without setting the method would be caught.
        call.method = "unchanged";
        std::string error;
        EXPECT_EQ(decodeScriptCall(c.encoded, "[]", call, &error), c.ok) << c.encoded;
        if (c.ok)
            EXPECT_EQ(call.method, c.method) << c.encoded;
        else
            EXPECT_FALSE(error.empty()) << c.encoded;
    }
}

TEST(ScriptCall, MalformedBodiesAreRefused)
{
    // Besides broken JSON grammar, these hold raw control characters inside strings and bytes that
    // are not UTF-8: a cut sequence, an overlong slash (C0 AF), a lead byte beyond U+10FFFF (F5),
    // and a byte order mark before the array.
    std::vector<std::string> bodies = {
        "[",          "[1,]",         "[,1]",       "[01]",         "[1 2]",       "{}",        "\"a\"",
        "[\"a]",      "[tru]",        "[nul]",      "[1] x",        "[1][2]",      "[-]",       "[1.]",
        "[.5]",       "[1e]",         "[1e+]",      "[+1]",         "[\"\\x\"]",   "[\"\\u12\"]",
        "[\"\\u12G4\"]", "[\"\\ud800\\u12\"]", "[\"tab\there\"]", "[\"\x01\"]", "[\"\xC3\"]", "[\"\xC0\xAF\"]",
        "[\"\xF5\x80\x80\x80\"]", "[{\"a\" 1}]", "[{1: 2}]", "[{\"a\": 1,}]", "[[1,]]", "[\"\\",
        "[1,\n",      "\xEF\xBB\xBF[]",
    };
    // Nesting 65 deep is one level too many; the 64 levels tried after the loop are accepted.
    bodies.push_back(std::string(65, '[') + std::string(65, ']'));
    std::string many = "[";
    // Builds 257 arguments, one more than the 256 accepted below. The first is added without a
    // comma, since a leading comma would be refused for its syntax and not for the count.
    for (int i = 0; i < 257; ++i)
        many += i ? ",0" : "0";
    bodies.push_back(many + "]");
    for (const std::string& body : bodies) {
        ScriptCall call;
        call.method = "unchanged";
        std::string error;
        EXPECT_FALSE(decodeScriptCall("m", body, call, &error)) << body;
        EXPECT_FALSE(error.empty()) << body;
        EXPECT_EQ(call.method, "unchanged") << "a refused call leaves the call as it was: " << body;
    }
    // Just inside the limits.
    EXPECT_EQ(decoded(std::string(63, '[') + std::string(64, ']').insert(0, "[")).arguments.count(), 1);
    std::string most = "[";
    for (int i = 0; i < 256; ++i)
        most += i ? ",0" : "0";
    EXPECT_EQ(decoded(most + "]").arguments.count(), 256);
}

TEST(ScriptCall, HugeAndTinyNumbers)
{
    // 1e400 is too large for a double and 1e-400 too small, yet both are valid JSON and must not
    // be refused. 123456789012 fits a double but not an int, so it clamps.
    const ScriptCall call = decoded("[1e400, -1e400, 1e-400, -0, 123456789012]");
    EXPECT_EQ(call.arguments.integer(0), INT_MAX);
    EXPECT_EQ(call.arguments.integer(1), INT_MIN);
    EXPECT_EQ(call.arguments.integer(2), 0);
    EXPECT_EQ(call.arguments.integer(3), 0);
    EXPECT_EQ(call.arguments.integer(4), INT_MAX);
    EXPECT_EQ(call.arguments.text(0), "1e400");
}

TEST(ScriptCall, Answers)
{
    // No answer and an empty answer stay distinct for the page: the first has no "value" member,
    // the second has an empty one.
    EXPECT_EQ(encodeScriptAnswer(std::nullopt), "{}");
    EXPECT_EQ(encodeScriptAnswer(std::string()), R"({"value":""})");
    EXPECT_EQ(encodeScriptAnswer(std::string("a\"b\\c\n\x01\x7f \xC3\xA9")),
              "{\"value\":\"a\\\"b\\\\c\\n\\u0001\\u007f \xC3\xA9\"}");
    // A stray byte is replaced by an escaped U+FFFD, so the output is valid UTF-8 even when the
    // text given was not.
    EXPECT_EQ(jsonString("bad \xC3 byte"), "\"bad \\ufffd byte\"");
}

TEST(ScriptCall, TextsSurviveTheRoundTrip)
{
    // Random UTF-8 texts (control characters, quotes, characters of every
    // length) written as JSON strings read back unchanged.
    std::mt19937 random(vltest::testSeed());
    // Values at or near the edges of the one- to four-byte forms, such as 0x7ff and 0x800.
    // Surrogates are left out: they have no UTF-8 form and could not come back unchanged.
    const uint32_t pool[] = {0x0, 0x1, 0x1f, '"', '\\', '/', 'a', 0x7f, 0xe9, 0x7ff, 0x800, 0x20ac, 0xfffd, 0xffff,
                             0x10000, 0x1f3b8, 0x10ffff};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is tried too.
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            const uint32_t code = pool[random() % (sizeof pool / sizeof pool[0])];
            appendUtf8(text, code);
        }
        const ScriptCall call = decoded(std::string("[").append(jsonString(text)).append("]"));
        ASSERT_EQ(call.arguments.count(), 1);
        EXPECT_EQ(call.arguments.text(0), text) << "round " << round;
    }
}
