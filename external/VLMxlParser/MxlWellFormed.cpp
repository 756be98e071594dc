/*
 * Checks in one forward pass that an XML text has properly nested tags and a single root element,
 * without building a tree. The run loop looks at the character at the current position, skips
 * text, comments and similar sections itself, and hands tags and the document type to methods that
 * move the position past them. Start tags push onto a stack of open elements and end tags pop it,
 * so an empty stack means being outside the root. The first failure stores a message with its line
 * number and ends the loop.
 */
#include "MxlWellFormed.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Name bytes by table: 1 may start a name, 2 may go on one.
struct NameBytes {
    unsigned char of[256] = {};
    constexpr NameBytes()
    {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
            const bool more = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            // Bit 1 marks a starter and bit 2 a follower: 'A' gives 3, '7' gives 2 and a space
            // gives 0. Bytes from 0x80 up give 3, so multi-byte UTF-8 names pass without being
            // decoded.
            of[c] = static_cast<unsigned char>((start ? 1 : 0) | (more ? 2 : 0));
        }
    }
};

constexpr NameBytes kNameBytes;

bool isNameStart(char c)
{
    // The cast matters where char is signed: a byte above 0x7F would otherwise index before the
    // table.
    return (kNameBytes.of[static_cast<unsigned char>(c)] & 1) != 0;
}

bool isNameChar(char c)
{
    return (kNameBytes.of[static_cast<unsigned char>(c)] & 2) != 0;
}

class Checker {
public:
    Checker(const char* text, size_t length) : s(text), n(length) {}

    bool run(std::string* problem);

private:
    struct Open {
        // A view into the checked text, not a copy, so the text must stay in place while the
        // checker runs.
        std::string_view name;
        size_t at; // where its tag starts; the line is counted only for a message
    };

    // Returning false lets callers record the message and give up in one statement.
    bool fail(size_t at, const std::string& what)
    {
        message = "line " + std::to_string(lineOf(at)) + ": " + what;
        return false;
    }
    // Line of a position; positions mostly move forward, so the count goes on
    // from the last one asked for.
    size_t lineOf(size_t at)
    {
        if (at > n)
            at = n;
        // An earlier position than the last one forces a recount from the top. Messages naming two
        // lines ask for the opening tag's line first, while their text is being built, so the
        // count then simply runs on to the failing position.
        if (at < countedTo) {
            countedTo = 0;
            countedLine = 1;
        }
        for (; countedTo < at; ++countedTo)
            if (s[countedTo] == '\n')
                ++countedLine;
        return countedLine;
    }
    bool startsWith(size_t at, const char* lit) const
    {
        size_t len = std::strlen(lit);
        // The length test comes first so that memcmp stays inside the text, which need not end in
        // a null character.
        return at + len <= n && std::memcmp(s + at, lit, len) == 0;
    }
    // Position just past the terminator, or npos.
    size_t findPast(size_t from, const char* terminator) const
    {
        std::string_view text(s, n);
        size_t at = text.find(terminator, from);
        return at == std::string_view::npos ? at : at + std::strlen(terminator);
    }
    size_t skipSpace(size_t at) const
    {
        while (at < n && isSpace(s[at]))
            ++at;
        return at;
    }
    std::string shown(std::string_view name) const
    {
        // Cut to 60 bytes so that a huge name cannot swell the message.
        return std::string(name.substr(0, 60));
    }

    // These three are entered with the position on '<' and, on success, leave it just past the
    // closing '>'.
    bool doctype(size_t& at);
    bool startTag(size_t& at);
    bool endTag(size_t& at);

    const char* s;
    size_t n;
    std::vector<Open> open;
    bool rootSeen = false;
    std::string message;
    size_t countedTo = 0;
    size_t countedLine = 1;
};

bool Checker::doctype(size_t& at)
{
    size_t start = at;
    at += 9; // "<!DOCTYPE"
    char quote = 0;
    int bracket = 0;
    // A '>' ends the declaration only outside quotes and brackets, so the one inside [<!ENTITY a
    // "b">] is passed over.
    for (; at < n; ++at) {
        char c = s[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            --bracket;
        } else if (c == '>' && bracket <= 0) {
            ++at;
            return true;
        }
    }
    return fail(start, "document type declaration is not closed");
}

bool Checker::startTag(size_t& at)
{
    size_t start = at;
    ++at;
    if (at >= n || !isNameStart(s[at]))
        return fail(start, "'<' is not followed by an element name");
    size_t nameStart = at;
    while (at < n && isNameChar(s[at]))
        ++at;
    std::string_view name(s + nameStart, at - nameStart);
    // An empty stack after a root was seen means that the root has already closed.
    if (open.empty() && rootSeen)
        return fail(start, "second root element <" + shown(name) + ">");
    for (;;) {
        size_t before = at;
        at = skipSpace(at);
        if (at >= n)
            return fail(start, "tag <" + shown(name) + "> is not closed");
        if (s[at] == '>') {
            ++at;
            open.push_back({name, start});
            rootSeen = true;
            return true;
        }
        if (s[at] == '/') {
            if (at + 1 >= n || s[at + 1] != '>')
                return fail(start, "'/' in tag <" + shown(name) + "> is not followed by '>'");
            at += 2;
            // An empty-element tag is never pushed, since no closing tag will follow; it still
            // counts as the root, so <a/> alone is a complete document.
            rootSeen = true;
            return true;
        }
        // If skipSpace did not move, nothing separates this attribute from what precedes it, so <a
        // b="1"c="2"> fails at c.
        if (before == at || !isNameStart(s[at]))
            return fail(start, "malformed attribute in tag <" + shown(name) + ">");
        size_t attrStart = at;
        while (at < n && isNameChar(s[at]))
            ++at;
        std::string_view attr(s + attrStart, at - attrStart);
        at = skipSpace(at);
        if (at >= n || s[at] != '=')
            return fail(start, "attribute '" + shown(attr) + "' of <" + shown(name) +
                                   "> has no value");
        at = skipSpace(at + 1);
        if (at >= n || (s[at] != '"' && s[at] != '\''))
            return fail(start, "value of attribute '" + shown(attr) + "' of <" + shown(name) +
                                   "> is not quoted");
        char quote = s[at++];
        // Only the quote character that opened the value closes it, so the other kind may appear
        // inside.
        while (at < n && s[at] != quote) {
            if (s[at] == '<')
                return fail(start, "'<' inside the value of attribute '" + shown(attr) + "' of <" +
                                       shown(name) + ">");
            ++at;
        }
        if (at >= n)
            return fail(start, "value of attribute '" + shown(attr) + "' of <" + shown(name) +
                                   "> is not closed");
        ++at;
    }
}

bool Checker::endTag(size_t& at)
{
    size_t start = at;
    at += 2;
    size_t nameStart = at;
    while (at < n && isNameChar(s[at]))
        ++at;
    std::string_view name(s + nameStart, at - nameStart);
    at = skipSpace(at);
    if (at >= n || s[at] != '>' || name.empty())
        return fail(start, "malformed closing tag");
    ++at;
    if (open.empty())
        return fail(start, "closing tag </" + shown(name) + "> without an open element");
    // Only the innermost open element may close, and names are compared byte for byte: <a><b></a>
    // fails here, as does <a></A>.
    if (open.back().name != name)
        return fail(start, "closing tag </" + shown(name) + "> does not match <" +
                               shown(open.back().name) + "> opened on line " +
                               std::to_string(lineOf(open.back().at)));
    open.pop_back();
    return true;
}

bool Checker::run(std::string* problem)
{
    // Skipped because its bytes would otherwise count as text outside the root.
    size_t at = startsWith(0, "\xEF\xBB\xBF") ? 3 : 0; // byte-order mark
    bool ok = true;
    while (ok && at < n) {
        if (s[at] != '<') {
            if (open.empty() && !isSpace(s[at])) {
                ok = fail(at, "text outside the root element");
                break;
            }
            if (open.empty()) {
                ++at;
            } else {
                // Text inside an element is passed over whole.
                const void* next = std::memchr(s + at, '<', n - at);
                at = next ? static_cast<size_t>(static_cast<const char*>(next) - s) : n;
            }
            continue;
        }
        // Ordinary start tags are picked out first, sparing them the literal comparisons below. A
        // '<' that is the last byte gives 0 here and is rejected by startTag.
        const char second = at + 1 < n ? s[at + 1] : 0;
        if (second != '?' && second != '!' && second != '/') {
            ok = startTag(at);
        } else if (startsWith(at, "<?")) {
            // Searching from after the opener keeps "<?>" from serving as its own end; the comment
            // search below does the same for "<!-->".
            size_t end = findPast(at + 2, "?>");
            if (end == std::string_view::npos)
                ok = fail(at, "processing instruction is not closed");
            // On failure this is npos, but the loop tests ok before the position is used again.
            at = end;
        } else if (startsWith(at, "<!--")) {
            size_t end = findPast(at + 4, "-->");
            if (end == std::string_view::npos)
                ok = fail(at, "comment is not closed");
            at = end;
        } else if (startsWith(at, "<![CDATA[")) {
            if (open.empty()) {
                ok = fail(at, "CDATA section outside the root element");
                break;
            }
            size_t end = findPast(at + 9, "]]>");
            if (end == std::string_view::npos)
                ok = fail(at, "CDATA section is not closed");
            at = end;
        } else if (startsWith(at, "<!DOCTYPE")) {
            if (rootSeen || !open.empty())
                ok = fail(at, "document type declaration after the root element");
            else
                ok = doctype(at);
        } else if (startsWith(at, "</")) {
            ok = endTag(at);
        } else {
            // What arrives here starts with "<!" but matches no known form; startTag rejects it
            // because '!' cannot start a name.
            ok = startTag(at);
        }
    }
    if (ok && !open.empty())
        ok = fail(n, "element <" + shown(open.back().name) + "> opened on line " +
                         std::to_string(lineOf(open.back().at)) + " is not closed");
    if (ok && !rootSeen)
        ok = fail(n, "no root element");
    // The caller may pass null to get just the verdict, and its string is left untouched on
    // success.
    if (!ok && problem)
        *problem = message;
    return ok;
}

} // namespace

bool mxlCheckWellFormed(const char* text, size_t length, std::string* problem)
{
    // Null text is checked as empty whatever length was given, and so fails with "no root
    // element".
    Checker checker(text ? text : "", text ? length : 0);
    return checker.run(problem);
}
