/*
 * Encodes and decodes percent escapes and UTF-8, splits web addresses into parts, and masks
 * password hashes in text meant for printing. parseHttpUrl is the gate: it checks the whole
 * address before it fills a WFUrlParts, which originOfParts and isLoopbackHost then read, and
 * isSecureOrLoopback chains the parser and the loopback test. hideSecrets and queryHasKey work on
 * the raw address instead, so they also serve text the parser would refuse. Nothing is kept
 * between calls, so no order of calls is needed.
 */
#include "WFUrl.h"

#include "WFUtf8.h"

#include <cctype>
#include <cstdio>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    // The parameter is an unsigned char because std::isalnum is undefined for negative values,
    // which a plain char above 127 may be.
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The -1 lets callers spot a character that is no hexadecimal digit with one test for a
    // negative value.
    return -1;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool fail(std::string* error, const std::string& reason)
{
    // Returns false in every case, so a caller can set the reason and leave in a single return
    // statement; a null error pointer just drops the reason.
    if (error)
        *error = reason;
    return false;
}

bool isHostNameChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; }

// Host names and IPv4 addresses: letters, digits, '-' and '.', no empty label.
bool validHostName(const std::string& host)
{
    // The size is tested before front(), which must not be called on an empty string. A single dot
    // at the end passes, as in "example.com.", since the loop below refuses only a dot followed by
    // another.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (size_t i = 0; i < host.size(); ++i) {
        if (!isHostNameChar(static_cast<unsigned char>(host[i])))
            return false;
        if (host[i] == '.' && i + 1 < host.size() && host[i + 1] == '.')
            return false;
    }
    return true;
}

bool validIpv6(const std::string& host)
{
    if (host.empty() || host.size() > 45)
        return false;
    int colons = 0;
    for (char c : host) {
        if (c == ':')
            ++colons;
        else if (hexValue(c) < 0 && c != '.')
            return false;
    }
    return colons >= 2;
}

// Dotted IPv4 with four decimal parts of at most 255; out receives them.
bool readIpv4(const std::string& host, int (&parts)[4])
{
    int index = 0;
    int value = -1;
    // Runs one step past the last character so that the end of the text closes the fourth part
    // just as a dot closes the others.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // The index is tested before the write: a fifth part would otherwise land behind the
            // end of the array. On a false return some parts may already be filled.
            if (value < 0 || index > 3)
                return false;
            parts[index++] = value;
            value = -1;
        } else if (host[i] >= '0' && host[i] <= '9') {
            value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
            // Testing after each digit keeps value at 2559 or less (255 * 10 + 9), so a long run
            // of digits cannot overflow it.
            if (value > 255)
                return false;
        } else {
            return false;
        }
    }
    return index == 4;
}

std::string hideSecrets(const std::string& address)
{
    size_t question = address.find('?');
    if (question == std::string::npos)
        return address;
    size_t end = address.find('#', question);
    if (end == std::string::npos)
        end = address.size();
    std::string result = address.substr(0, question + 1);
    size_t start = question + 1;
    // The bound is inclusive so that an empty last pair, as after a trailing '&', gets its own
    // turn; the step to amp + 1 then passes end and stops the loop.
    while (start <= end) {
        size_t amp = address.find('&', start);
        if (amp == std::string::npos || amp > end)
            amp = end;
        std::string pair = address.substr(start, amp - start);
        size_t equals = pair.find('=');
        std::string key = equals == std::string::npos ? pair : pair.substr(0, equals);
        std::string decoded;
        // The name is compared as written and again decoded, because "%70asswordhash" names the
        // same parameter. When decoding fails, the comparison as written still counts.
        if (lower(key) == "passwordhash" || (percentDecode(key, decoded) && lower(decoded) == "passwordhash"))
            pair = key + "=(hidden)";
        result += pair;
        if (amp < end)
            result.push_back('&');
        start = amp + 1;
    }
    result += address.substr(end);
    return result;
}

} // namespace

std::string percentEncode(const std::string& value)
{
    std::string out;
    // Three bytes for each input byte is the worst case, so the appends below need no further
    // allocation.
    out.reserve(value.size() * 3);
    for (char ch : value) {
        // Without this cast a negative char would index before the digit table. Byte 0xE9 gives 14
        // and 9, hence "%E9".
        unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 15]);
        }
    }
    return out;
}

std::string percentEncode(const std::wstring& value) { return percentEncode(wideToUtf8(value)); }

bool percentDecode(const std::string& text, std::string& out)
{
    // Decoding goes into a local string that is swapped in at the end, which is what leaves out
    // untouched on failure and lets text and out be the same string.
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // A missing digit at the end of the text counts as a bad one, so "%4" is refused without
        // reading past the end. "%41" gives 4 * 16 + 1 = 65, the letter A.
        int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    out.swap(decoded);
    return true;
}

std::string addressFromWide(const std::wstring& address)
{
    std::string out;
    out.reserve(address.size());
    for (wchar_t c : address) {
        // A '%' lies in the kept range, so escapes already in the address are not encoded a second
        // time. A blank becomes "%20" and U+00E9 becomes "%C3%A9".
        if (c > L' ' && c <= L'~')
            out.push_back(static_cast<char>(c));
        else
            out += percentEncode(wideToUtf8(std::wstring(1, c)));
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Where wchar_t is signed, a negative character turns into a huge value here and is caught
        // by the range test below.
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The length test comes before the reads of text[i + k], so a sequence cut short never
        // reads past the end. Only one byte is skipped, so each leftover continuation byte yields
        // a U+FFFD of its own.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one,
        // two or three further bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
        uint32_t value = extra == 0 ? c : c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by the number of further bytes: a value below its entry was written longer than
        // needed, as C0 80 for 0, and is refused.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (!good || value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(value));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool parseHttpUrl(const std::string& address, WFUrlParts& parts, std::string* error)
{
    // Done first, so everything after it deals with printable ASCII only.
    for (char ch : address) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c > '~')
            return fail(error, "the address holds a blank, a control character or a byte above 126");
    }
    size_t colon = address.find("://");
    if (colon == std::string::npos)
        return fail(error, "the address has no scheme");
    std::string scheme = lower(address.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return fail(error, "only http and https addresses are allowed, not '" + scheme + "'");

    size_t authorityStart = colon + 3;
    size_t authorityEnd = address.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = address.size();
    std::string authority = address.substr(authorityStart, authorityEnd - authorityStart);
    if (authority.find('@') != std::string::npos)
        return fail(error, "the address holds user information");

    std::string host;
    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return fail(error, "the address has an unclosed '['");
        host = lower(authority.substr(1, close - 1));
        if (!validIpv6(host))
            return fail(error, "the address has a malformed IPv6 host");
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return fail(error, "the address has text after its IPv6 host");
            portText = rest.substr(1);
            if (portText.empty())
                return fail(error, "the address has an empty port");
        }
    } else {
        size_t portColon = authority.find(':');
        host = lower(authority.substr(0, portColon));
        if (portColon != std::string::npos) {
            portText = authority.substr(portColon + 1);
            if (portText.empty())
                return fail(error, "the address has an empty port");
        }
        if (!validHostName(host))
            return fail(error, "the address has no valid host");
    }

    int port = 0;
    if (!portText.empty()) {
        // At most five digits keeps the sum at 99999 or less, well inside an int. Leading zeros
        // count toward the five: "00080" is read as 80.
        if (portText.size() > 5)
            return fail(error, "the address has a port outside 1..65535");
        for (char c : portText) {
            if (c < '0' || c > '9')
                return fail(error, "the address has a port that is not a number");
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return fail(error, "the address has a port outside 1..65535");
    }

    size_t pathEnd = address.find_first_of("?#", authorityEnd);
    if (pathEnd == std::string::npos)
        pathEnd = address.size();
    std::string path = address.substr(authorityEnd, pathEnd - authorityEnd);
    std::string query;
    // pathEnd is the first '?' or '#', so a '?' that comes after a '#' belongs to the fragment and
    // gives no query.
    if (pathEnd < address.size() && address[pathEnd] == '?') {
        size_t hash = address.find('#', pathEnd);
        query = address.substr(pathEnd + 1, (hash == std::string::npos ? address.size() : hash) - pathEnd - 1);
    }

    // Filled only once every check has passed, so a refused address leaves parts as the caller had
    // it.
    parts.scheme = scheme;
    parts.host = host;
    parts.port = port;
    parts.path = path.empty() ? "/" : path;
    parts.query = query;
    return true;
}

bool isLoopbackHost(const std::string& hostText)
{
    std::string host = lower(hostText);
    if (!host.empty() && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The size test asks for at least one character before ".localhost".
    if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
        return true;
    if (host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;
    int parts[4];
    // parts is read only after readIpv4 succeeds, when all four entries are set.
    return readIpv4(host, parts) && parts[0] == 127;
}

std::string originOfParts(const WFUrlParts& parts)
{
    // Appended piece by piece: GCC 12's -Wrestrict misreads a literal added
    // to a temporary string.
    const bool ipv6 = parts.host.find(':') != std::string::npos;
    std::string origin = parts.scheme;
    origin += "://";
    if (ipv6)
        origin += '[';
    origin += parts.host;
    if (ipv6)
        origin += ']';
    const int defaultPort = parts.scheme == "https" ? 443 : 80;
    if (parts.port != 0 && parts.port != defaultPort) {
        origin += ':';
        origin += std::to_string(parts.port);
    }
    return origin;
}

bool isSecureOrLoopback(const std::string& address)
{
    WFUrlParts parts;
    // An address that cannot be parsed counts as neither secure nor loopback.
    if (!parseHttpUrl(address, parts))
        return false;
    return parts.scheme == "https" || isLoopbackHost(parts.host);
}

bool queryHasKey(const std::string& address, const std::string& key)
{
    size_t question = address.find('?');
    if (question == std::string::npos)
        return false;
    size_t end = address.find('#', question);
    if (end == std::string::npos)
        end = address.size();
    const std::string wanted = lower(key);
    size_t start = question + 1;
    while (start <= end) {
        size_t amp = address.find('&', start);
        if (amp == std::string::npos || amp > end)
            amp = end;
        std::string pair = address.substr(start, amp - start);
        std::string name = pair.substr(0, pair.find('='));
        std::string decoded;
        // Matches names the way hideSecrets does, as written and decoded. A parameter without '='
        // is all name and can match too.
        if (lower(name) == wanted || (percentDecode(name, decoded) && lower(decoded) == wanted))
            return true;
        start = amp + 1;
    }
    return false;
}

std::string addressForLog(const std::string& address) { return hideSecrets(address); }

std::wstring addressForLog(const std::wstring& address)
{
    // Byte per character: the characters above 255 stay where they are.
    std::string bytes(address.size(), '\0');
    for (size_t i = 0; i < address.size(); ++i)
        bytes[i] = address[i] >= 0 && address[i] < 256 ? static_cast<char>(address[i]) : '?';
    std::string hidden = hideSecrets(bytes);
    if (hidden == bytes)
        return address;
    std::wstring wide(hidden.size(), L'\0');
    for (size_t i = 0; i < hidden.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(hidden[i]));
    return wide;
}
