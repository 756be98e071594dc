/*
 * Checks the address helpers: percent encoding and decoding, wide text to UTF-8 and back,
 * splitting an http address into parts, the loopback test and the masking of one query value
 * before printing. Most tests walk a table of inputs with expected outputs, and the streamed text
 * names the failing entry. Functions that fill an output argument are handed a marked value first,
 * which shows whether a refusal leaves the caller's data alone. The tests share no state and can
 * run in any order.
 */
#include "WFUrl.h"

#include <gtest/gtest.h>

#include <string>

TEST(WFUrl, PercentEncodingTable)
{
    // Each pair is used in both directions, so `encoded` must be the exact form the encoder
    // writes, upper-case hex digits included. Lower-case escapes such as %2b are tried in the
    // decoding test instead.
    struct Case {
        std::string value;
        std::string encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {" ", "%20"},
        {"a&b=c", "a%26b%3Dc"},
        {"1+1", "1%2B1"},
        {"installers/1234.dmg", "installers%2F1234.dmg"},
        {"?#%", "%3F%23%25"},
        {"\x01\x7f", "%01%7F"},
        {"\xff", "%FF"},
        {"J\xC3\xBCrgen", "J%C3%BCrgen"},
        {"a\nb", "a%0Ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentEncode(c.value), c.encoded) << "value '" << c.value << "'";
        // The marker matters for the empty entry: decoding "" must succeed and overwrite the old
        // text with nothing.
        std::string decoded = "untouched";
        ASSERT_TRUE(percentDecode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, c.value) << "decoding gives the value back";
    }
    EXPECT_EQ(percentEncode(std::wstring(L"a&b c")), "a%26b%20c");
    // Wide text is escaped byte by byte in its UTF-8 form: U+263A is the three bytes E2 98 BA and
    // so becomes three escapes, and U+1F3B8 below becomes four.
    EXPECT_EQ(percentEncode(std::wstring(L"J\u00fcrgen \u263A")), "J%C3%BCrgen%20%E2%98%BA");
    EXPECT_EQ(percentEncode(std::wstring(L"\U0001F3B8")), "%F0%9F%8E%B8");
}

TEST(WFUrl, WideAddressesBecomeAsciiBytes)
{
    // A complete address keeps its separators and existing escapes. Escaping '%' again would turn
    // %20 into %2520 and change the address. Only spaces, control characters and non-ASCII
    // characters are rewritten in the cases below.
    EXPECT_EQ(addressFromWide(L"http://127.0.0.1:80/media/a.png?x=1&y=%20"), "http://127.0.0.1:80/media/a.png?x=1&y=%20");
    EXPECT_EQ(addressFromWide(L"https://h/J\u00fcrgen 1.png"), "https://h/J%C3%BCrgen%201.png");
    EXPECT_EQ(addressFromWide(L"https://h/a\nb\x7f"), "https://h/a%0Ab%7F");
    // The text is all ASCII, so none of its 10010 characters may grow into an escape or be cut
    // off.
    const std::wstring longAddress = L"https://h/" + std::wstring(10000, L'a');
    EXPECT_EQ(addressFromWide(longAddress).size(), longAddress.size()) << "no length limit";
}

TEST(WFUrl, PercentDecodingRefusesBrokenEscapes)
{
    // The escapes fail in different ways: no digits, one digit, a digit that isn't hex, and a '%'
    // where a digit belongs. "abc%2" starts with good text, so the decoder must not hand out a
    // partial result before it reaches the end.
    for (const char* bad : {"%", "%4", "a%G1", "%%41", "abc%2"}) {
        std::string out = "untouched";
        EXPECT_FALSE(percentDecode(bad, out)) << bad;
        EXPECT_EQ(out, "untouched") << bad;
    }
    std::string out;
    ASSERT_TRUE(percentDecode("a+b%2b", out));
    EXPECT_EQ(out, "a+b+") << "'+' stays '+'";
}

TEST(WFUrl, Utf8RoundTripAndMalformedBytes)
{
    const std::wstring text = L"a\u00fc\u263A\U0001F3B8";
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
    EXPECT_EQ(utf8ToWide("\xC3"), L"\uFFFD") << "cut sequence";
    // Each refused byte gives its own U+FFFD: two for this pair, three for the surrogate below.
    EXPECT_EQ(utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD") << "overlong form";
    EXPECT_EQ(utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD") << "surrogate";
    // 0x110000 is one above the last code point. It fits in one wchar_t only where that type is
    // wider than 16 bits, as on Linux. The result is U+FFFD in UTF-8.
    EXPECT_EQ(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD") << "surrogate half";
}

TEST(WFUrl, ReadsHttpAddresses)
{
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* query;
    };
    // Port 0 means that the address names none, and a missing path reads as "/". Scheme and host
    // come back in lower case, IPv6 hosts lose their brackets, and the fragment appears in neither
    // path nor query.
    const Case cases[] = {
        {"https://lessons.example/vlone/", "https", "lessons.example", 0, "/vlone/", ""},
        {"HTTP://Preview.Example:8080", "http", "preview.example", 8080, "/", ""},
        {"http://127.0.0.1:5000/a/b.xml?x=1&y=2#top", "http", "127.0.0.1", 5000, "/a/b.xml", "x=1&y=2"},
        {"http://[::1]:81/p", "http", "::1", 81, "/p", ""},
        {"https://h?q", "https", "h", 0, "/", "q"},
    };
    for (const Case& c : cases) {
        WFUrlParts parts;
        std::string error;
        ASSERT_TRUE(parseHttpUrl(c.address, parts, &error)) << c.address << ": " << error;
        EXPECT_EQ(parts.scheme, c.scheme) << c.address;
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.port, c.port) << c.address;
        EXPECT_EQ(parts.path, c.path) << c.address;
        EXPECT_EQ(parts.query, c.query) << c.address;
    }
}

TEST(WFUrl, RefusesOtherAddresses)
{
    // Some entries sit right beside valid ones: port 65535 is the largest there is, so 65536 must
    // fail, and so must 0, which `parts.port` uses for "no port given".
    const char* bad[] = {
        "",
        "lessons.example/vlone/",
        "file:///etc/passwd",
        "ftp://lessons.example/",
        "javascript:alert(1)",
        "https://user:pw@lessons.example/",
        "https:///vlone/",
        "https://:80/",
        "https://lessons.example:0/",
        "https://lessons.example:65536/",
        "https://lessons.example:8x/",
        "https://lessons.example:/",
        "https://less ons.example/",
        "https://lessons.example/a b",
        "https://lessons..example/",
        "https://lessons.example/\n",
        "https://l\xC3\xA9ssons.example/",
        "http://[::1/",
        "http://[zz]/",
    };
    for (const char* address : bad) {
        WFUrlParts parts;
        // A refusal must leave the caller's parts as they were, even when the scheme and host had
        // already been read, as with the bad ports.
        parts.host = "untouched";
        std::string error;
        EXPECT_FALSE(parseHttpUrl(address, parts, &error)) << "'" << address << "'";
        EXPECT_FALSE(error.empty()) << "a reason for '" << address << "'";
        EXPECT_EQ(parts.host, "untouched");
    }
}

TEST(WFUrl, LoopbackHostsAndWhereSecretsMayGo)
{
    // Any 127.x.y.z address counts, as do names ending in ".localhost", in either case and with or
    // without IPv6 brackets. The refused list holds near misses, such as three or five number
    // groups or a group of 256.
    for (const char* host : {"localhost", "LOCALHOST", "site.localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"", "localhost.example", "128.0.0.1", "127.0.0", "127.0.0.1.5", "10.0.0.1", "::2",
                             "127.0.0.256", "evil-localhost"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;

    // With https any host passes; with http only a loopback host does. The name 127.0.0.1.example
    // merely begins like a loopback address and must fail.
    EXPECT_TRUE(isSecureOrLoopback("https://lessons.example/download.aspx?passwordhash=x"));
    EXPECT_TRUE(isSecureOrLoopback("http://127.0.0.1:4000/download.aspx"));
    EXPECT_TRUE(isSecureOrLoopback("http://[::1]:4000/"));
    EXPECT_FALSE(isSecureOrLoopback("http://lessons.example/download.aspx"));
    EXPECT_FALSE(isSecureOrLoopback("http://127.0.0.1.example/"));
    EXPECT_FALSE(isSecureOrLoopback("file:///etc/passwd"));
}

TEST(WFUrl, PrintedAddressesLeaveTheHashOut)
{
    struct Case {
        std::string address;
        std::string printed;
    };
    // The key is compared whole, without regard to case and after decoding, so password%68ash
    // matches (%68 is 'h') while passwordhashes doesn't. Only the value is replaced: the key keeps
    // its spelling and the fragment stays. A key without '=' still gets the marker.
    const Case cases[] = {
        {"https://h/download.aspx?filename=a&username=u&passwordhash=s3cret",
         "https://h/download.aspx?filename=a&username=u&passwordhash=(hidden)"},
        {"https://h/d?PasswordHash=s3cret&x=1", "https://h/d?PasswordHash=(hidden)&x=1"},
        {"https://h/d?password%68ash=s3cret", "https://h/d?password%68ash=(hidden)"},
        {"https://h/d?passwordhash=s3cret#frag", "https://h/d?passwordhash=(hidden)#frag"},
        {"https://h/d?passwordhash", "https://h/d?passwordhash=(hidden)"},
        {"https://h/vlone/?passwordhashes=1", "https://h/vlone/?passwordhashes=1"},
        {"https://h/vlone/", "https://h/vlone/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressForLog(c.address), c.printed);
        // Copying char by char into a wide string is correct here because every table entry is
        // ASCII.
        EXPECT_EQ(addressForLog(std::wstring(c.address.begin(), c.address.end())),
                  std::wstring(c.printed.begin(), c.printed.end()));
        EXPECT_EQ(addressForLog(c.address).find("s3cret"), std::string::npos) << c.address;
    }
    EXPECT_TRUE(queryHasKey("https://h/d?a=1&passwordhash=2", "passwordhash"));
    EXPECT_TRUE(queryHasKey("https://h/d?PASSWORDHASH=2", "passwordhash"));
    // %77 is 'w', so the key matches once decoded. The two refusals below have the word only in
    // the path, in a value or after '#', none of which is a query key.
    EXPECT_TRUE(queryHasKey("https://h/d?pass%77ordhash=2", "passwordhash"));
    EXPECT_FALSE(queryHasKey("https://h/passwordhash?a=passwordhash", "passwordhash"));
    EXPECT_FALSE(queryHasKey("https://h/d#passwordhash=1", "passwordhash"));
}
