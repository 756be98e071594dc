/*
 * Turns a custom URL into a content number and a number into the text of a browseContent call.
 * customUrlContent splits the URL, logs its parts with control characters masked, and reads the
 * number from a query that starts with "id=". Each step answers an empty optional when its part is
 * missing or malformed.
 */
#include "CustomUrl.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace {

// The parameter is unsigned because the cctype functions are undefined for negative char values.
bool isSchemeCharacter(unsigned char c, bool first)
{
    if (std::isalpha(c))
        return true;
    return !first && (std::isdigit(c) || c == '+' || c == '-' || c == '.');
}

// The text for a log line: control characters as '?', everything else (a
// '%' too) as it stands.
std::string shownInLog(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

// The leading integer of the text: blanks skipped, an optional sign,
// decimal digits. None when there are no digits or the value does not fit
// in 32 bits.
std::optional<int> leadingNumber(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // The magnitude is compared, so the negative limit is one larger: "-2147483648" is accepted
    // and "2147483648" is not. Widening before negating avoids overflow.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    long long value = 0;
    bool digits = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        digits = true;
        value = value * 10 + (text[at] - '0');
        // Tested after each digit, so value cannot overflow however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    // Text after the digits is ignored: "12abc" gives 12.
    return static_cast<int>(negative ? -value : value);
}

} // namespace

CustomUrlParts splitCustomUrl(const std::string& url)
{
    CustomUrlParts parts;
    const size_t colon = url.find(':');
    bool validScheme = colon != std::string::npos && colon > 0;
    for (size_t i = 0; validScheme && i < colon; ++i)
        validScheme = isSchemeCharacter(static_cast<unsigned char>(url[i]), i == 0);
    if (validScheme)
        parts.scheme = url.substr(0, colon);
    const size_t fragment = url.find('#');
    const size_t question = url.find('?');
    if (question != std::string::npos && question < fragment)
        parts.query = url.substr(question + 1, fragment == std::string::npos ? std::string::npos
                                                                             : fragment - question - 1);
    return parts;
}

std::optional<int> customUrlContent(const std::string& url)
{
    const CustomUrlParts parts = splitCustomUrl(url);
    std::printf("Found: scheme=%s, queryString=%s\n", parts.scheme ? shownInLog(*parts.scheme).c_str() : "(null)",
                parts.query ? shownInLog(*parts.query).c_str() : "(null)");
    if (!parts.query)
        return std::nullopt;
    // rfind from position 0 tests the start only: "id=42&x=1" gives 42, while "x=1&id=42" is
    // refused.
    if (parts.query->rfind("id=", 0) != 0) {
        std::printf("No handler for this type of custom url: %s\n", shownInLog(url).c_str());
        return std::nullopt;
    }
    const std::optional<int> number = leadingNumber(parts.query->substr(3));
    // Zero counts as no content; negative numbers pass through.
    if (!number || *number == 0)
        return std::nullopt;
    return number;
}

// Taking an int keeps the URL's own text out of the call: 42 gives "browseContent(42)".
std::string browseContentCall(int content)
{
    return "browseContent(" + std::to_string(content) + ")";
}
