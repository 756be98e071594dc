/*
 * Reads XML held as bytes one element at a time. Each call of next() moves a cursor to the
 * following element of the current level, notes where its name, attributes and content lie, and
 * jumps behind its closing tag; the getters then describe that element until the following call.
 * Nested elements are read through getChildParser(), which opens a second parser on the content
 * range of the same bytes. A search for a closing tag also pairs the tags it passes, and this list
 * is handed down so that deeper levels need not repeat the search. The functions at the end turn
 * text, bytes and lists into one another and read numbers leniently.
 */
#include "KLXmlParser.h"

#include "KLByte.h"
#include "WFFileUtils.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte classes for the scanning loops, one table look-up per byte.
enum : uint8_t {
    kSpace = 1,    // space, tab, CR, LF
    kTagStop = 2,  // '>', '=' and the quotes: what a tag's end search stops at
    kNameStop = 4, // white space, '/' and '>': what ends an element name
    kAttrStop = 8, // white space and '=': what ends an attribute name
};

// Look-up table filled at compile time. The classes are bits, so one byte can belong to several: a
// space holds 1 + 4 + 8 = 13 and '>' holds 2 + 4 = 6. Bytes not listed in the constructor stay 0
// and stop no scan.
struct ByteClasses {
    uint8_t of[256] = {};
    constexpr ByteClasses()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n'})
            of[c] = kSpace | kNameStop | kAttrStop;
        of[static_cast<unsigned char>('>')] = kTagStop | kNameStop;
        of[static_cast<unsigned char>('/')] = kNameStop;
        of[static_cast<unsigned char>('=')] = kTagStop | kAttrStop;
        of[static_cast<unsigned char>('"')] = kTagStop;
        of[static_cast<unsigned char>('\'')] = kTagStop;
    }
};

constexpr ByteClasses kClasses;

// The cast matters where char is signed: a byte such as 0xE9 would otherwise give a negative
// index.
bool hasClass(char c, uint8_t mask) { return (kClasses.of[static_cast<unsigned char>(c)] & mask) != 0; }

// Unlike isSpace(), this also takes zero bytes. It trims tags, byte arrays and integers at their
// ends, while the scans inside a tag use isSpace().
bool isBlank(char c) { return isSpace(c) || c == 0; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The room left is tested before the compare, so a text that would run past n is simply no match
// and nothing behind n is read.
bool startsWith(const char* s, int32_t n, int32_t pos, const char* text)
{
    int32_t k = static_cast<int32_t>(std::strlen(text));
    return pos >= 0 && n - pos >= k && std::memcmp(s + pos, text, static_cast<size_t>(k)) == 0;
}

// Index of the first occurrence of text at or after from, or -1.
int32_t find(const char* s, int32_t n, int32_t from, const char* text)
{
    int32_t k = static_cast<int32_t>(std::strlen(text));
    if (from < 0)
        return -1;
    for (int32_t i = from; i + k <= n;) {
        // Looks for the first character only where the whole text would still fit. With n = 10, k
        // = 3 and i = 0 that is 8 start positions, 0 to 7, so the compare below stays inside the
        // source.
        const void* hit = std::memchr(s + i, text[0], static_cast<size_t>(n - k + 1 - i));
        if (!hit)
            return -1;
        i = static_cast<int32_t>(static_cast<const char*>(hit) - s);
        if (std::memcmp(s + i, text, static_cast<size_t>(k)) == 0)
            return i;
        ++i;
    }
    return -1;
}

enum class Markup { Tag, Comment, Other };

// Markup that is skipped whole, starting at the '<' at p: a comment, a CDATA
// section, a processing instruction or a declaration such as the document
// type (whose internal subset may hold further declarations and comments).
// Returns Tag for an ordinary tag. Otherwise end is set just past the markup,
// or to -1 when the source ends inside it.
Markup skipMarkup(const char* s, int32_t n, int32_t p, int32_t& end)
{
    // Every skipped form starts "<!" or "<?": anything else is a tag.
    if (p + 1 >= n || (s[p + 1] != '!' && s[p + 1] != '?')) {
        end = -1;
        return Markup::Tag;
    }
    // The search starts behind the four opening characters, so their dashes cannot serve as part
    // of the end: "<!-->" is still an open comment.
    if (startsWith(s, n, p, "<!--")) {
        int32_t e = find(s, n, p + 4, "-->");
        end = e < 0 ? -1 : e + 3;
        return Markup::Comment;
    }
    if (startsWith(s, n, p, "<![CDATA[")) {
        int32_t e = find(s, n, p + 9, "]]>");
        end = e < 0 ? -1 : e + 3;
        return Markup::Other;
    }
    if (startsWith(s, n, p, "<?")) {
        int32_t e = find(s, n, p + 2, "?>");
        end = e < 0 ? -1 : e + 2;
        return Markup::Other;
    }
    if (startsWith(s, n, p, "<!")) {
        // A '>' ends a declaration only outside quotes and outside brackets. In <!DOCTYPE a
        // [<!ENTITY b "x>y">]> the first '>' is quoted, the second is met with brackets at 1, and
        // the last one, after ']', is the end.
        char quote = 0;
        int32_t brackets = 0;
        end = -1;
        for (int32_t i = p + 2; i < n; ++i) {
            char c = s[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                // A ']' without a '[' before it is passed over; a count below zero would keep the
                // closing '>' from being recognised.
                if (brackets > 0)
                    --brackets;
            } else if (c == '<' && brackets > 0 && startsWith(s, n, i, "<!--")) {
                // Comments in the internal subset are jumped over because an apostrophe or a
                // bracket in their text would upset the quote and bracket tracking.
                int32_t e = find(s, n, i + 4, "-->");
                if (e < 0)
                    return Markup::Other;
                // This is the '>' of the comment; the loop's own step then moves past it.
                i = e + 2;
            } else if (c == '>' && brackets == 0) {
                end = i + 1;
                break;
            }
        }
        return Markup::Other;
    }
    end = -1;
    return Markup::Tag;
}

// Index of the first '<' at or after from, or n.
int32_t nextOpen(const char* s, int32_t n, int32_t from)
{
    // Also covers an empty window, and keeps the length given to memchr from going negative.
    if (from >= n)
        return n;
    const void* hit = std::memchr(s + from, '<', static_cast<size_t>(n - from));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - s) : n;
}

// Index of the '>' that ends the ordinary tag starting at the '<' at p
// ('>' inside quoted values does not count), or -1. Counts the '=' bytes
// outside quotes on the way.
int32_t tagEnd(const char* s, int32_t n, int32_t p, int32_t& equalsCount)
{
    // The caller uses the count to tell whether there are attributes to read. For <a b="x>y"
    // c='='> it is 2, as the '=' in quotes is passed over, and the end is the last '>'.
    equalsCount = 0;
    for (int32_t i = p + 1; i < n; ++i) {
        while (i < n && !hasClass(s[i], kTagStop))
            ++i;
        if (i >= n)
            break;
        const char c = s[i];
        if (c == '>')
            return i;
        if (c == '=') {
            ++equalsCount;
        } else {
            // A quoted value: everything up to the same quote is passed over.
            const void* close = std::memchr(s + i + 1, c, static_cast<size_t>(n - i - 1));
            if (!close)
                return -1;
            // Leaves i on the closing quote, so that the loop's step goes on behind it and the
            // quote is not taken for a new opening one.
            i = static_cast<int32_t>(static_cast<const char*>(close) - s);
        }
    }
    return -1;
}

// Whether the text holds exactly the count bytes at bytes (each byte as the
// character of the same value).
bool sameText(const WFString& text, const char* bytes, int32_t count)
{
    // False only means that the caller makes a new string, so null and empty texts can be answered
    // this way without harm.
    if (text.isNull() || text.length() != count || count == 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (text.charAt(i) != static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

WFArray<char> copyRange(const char* s, int32_t from, int32_t count)
{
    WFArray<char> bytes(count);
    if (count > 0)
        std::memcpy(bytes.data(), s + from, static_cast<size_t>(count));
    return bytes;
}

// The tail is raw source text, so message and tail are joined as bytes first and converted
// together.
WFString errorText(const char* message, const std::string& tail = std::string())
{
    std::string text = std::string(message) + tail;
    return WFString::fromBytes(text.data(), static_cast<int32_t>(text.size()));
}

} // namespace

// reset() has to come before the load, since it drops the source. If the file cannot be read,
// loaded stays false and next() returns false at once.
KLXmlParser::KLXmlParser(const WFString& path, bool /*flag*/)
    : loaded(false), windowStart(0), windowLength(0), flag(false), cursor(-1), tagStart(0), tagLength(-1),
      tagMade(false), attributeCount(0), name(L""), contentStart(0), contentLength(0), contentMade(false),
      hasContent(false), status(-1), error(L"")
{
    clearFlag();
    reset();
    loadFile(path);
}

KLXmlParser::KLXmlParser(const WFArray<char>& bytes)
    : loaded(false), windowStart(0), windowLength(0), flag(false), cursor(-1), tagStart(0), tagLength(-1),
      tagMade(false), attributeCount(0), name(L""), contentStart(0), contentLength(0), contentMade(false),
      hasContent(false), status(-1), error(L"")
{
    clearFlag();
    reset();
    setBytes(bytes);
}

KLXmlParser::KLXmlParser(const WFString& text)
    : loaded(false), windowStart(0), windowLength(0), flag(false), cursor(-1), tagStart(0), tagLength(-1),
      tagMade(false), attributeCount(0), name(L""), contentStart(0), contentLength(0), contentMade(false),
      hasContent(false), status(-1), error(L"")
{
    clearFlag();
    reset();
    setText(text);
}

// Opens a window of count bytes at offset from; getChildParser() uses it. The caller keeps the
// window inside bytes, as it is not checked here. Since from counts from the start of the whole
// array, the positions kept by parent and child mean the same place, which is what lets the child
// use the parent's list of closing tags.
KLXmlParser::KLXmlParser(const WFArray<char>& bytes, int32_t from, int32_t count)
    : loaded(false), windowStart(0), windowLength(0), flag(false), cursor(-1), tagStart(0), tagLength(-1),
      tagMade(false), attributeCount(0), name(L""), contentStart(0), contentLength(0), contentMade(false),
      hasContent(false), status(-1), error(L"")
{
    source = bytes;
    windowStart = from;
    windowLength = count;
    loaded = true;
}

// Starts with no source; loadFile(), setBytes() or setText() supplies one later.
KLXmlParser::KLXmlParser()
    : loaded(false), windowStart(0), windowLength(0), flag(false), cursor(-1), tagStart(0), tagLength(-1),
      tagMade(false), attributeCount(0), name(L""), contentStart(0), contentLength(0), contentMade(false),
      hasContent(false), status(-1), error(L"")
{
    clearFlag();
    reset();
}

// Lets go of the source and everything noted about the current element. It has to be called before
// another source can be loaded, because the loading methods refuse while loaded is true.
// childMemoFrom and childMemoEnd are left alone: getChildParser() reads them only while childMemo
// is set.
void KLXmlParser::reset()
{
    cursor = -1;
    source = WFArray<char>();
    windowStart = 0;
    windowLength = 0;
    tagStart = 0;
    tagLength = -1;
    tag = WFArray<char>();
    tagMade = false;
    contentStart = 0;
    contentLength = 0;
    content = WFArray<char>();
    contentMade = false;
    memo.reset();
    memoIndex = 0;
    memoEnd = 0;
    childMemo.reset();
    loaded = false;
    hasContent = false;
    flag = false;
    attributeCount = 0;
    status = -1;
    name = WFString(L"");
    error = WFString(L"");
}

// Takes a source only once: a second load returns false and keeps the first. A null array leaves
// loaded false, so a failed load may be followed by another try.
bool KLXmlParser::loadSource(const WFArray<char>& bytes)
{
    if (loaded)
        return false;
    source = bytes;
    windowStart = 0;
    windowLength = source.length;
    loaded = !source.isNull();
    return loaded;
}

bool KLXmlParser::loadFile(const WFString& path)
{
    // Tested here as well as in loadSource(), which spares reading a file that would be refused.
    if (loaded)
        return false;
    return loadSource(readFile(path));
}

bool KLXmlParser::setBytes(const WFArray<char>& bytes) { return loadSource(bytes); }

bool KLXmlParser::setText(const WFString& text)
{
    if (loaded)
        return false;
    return loadSource(toBytes(text));
}

// Returns the whole file or a null array, never a part of it. The null array is how loadSource()
// learns of the failure.
WFArray<char> KLXmlParser::readFile(const WFString& path)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return WFArray<char>();
    FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file)
        return WFArray<char>();
    struct stat info;
    // The open file itself is examined, not its path. Directories, pipes and devices have no size
    // to rely on and are turned down, and the size has to fit the int32_t lengths used throughout.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        info.st_size > 0x7FFFFFFF) {
        std::fclose(file);
        return WFArray<char>();
    }
    int32_t size = static_cast<int32_t>(info.st_size);
    WFArray<char> bytes(size);
    size_t got = size > 0 ? std::fread(bytes.data(), 1, static_cast<size_t>(size), file) : 0;
    // A file that became shorter after its size was taken gives fewer bytes than expected and is
    // rejected as a whole.
    bool complete = got == static_cast<size_t>(size) && !std::ferror(file);
    std::fclose(file);
    if (!complete)
        return WFArray<char>();
    return bytes;
}

// Moves to the following element of this window and returns true when one was read completely.
// False stands for the plain end of the window as well as for an error; only the error cases go
// through setError().
bool KLXmlParser::next()
{
    if (!loaded)
        return false;
    // -1 marks a parser that has not been read from yet. From here on the cursor counts from
    // windowStart.
    if (cursor == -1)
        cursor = 0;
    // The last element's content is given up before the search, so after a false result
    // getContent() and getChildParser() return null.
    hasContent = false;
    status = 0;
    attributeCount = 0;
    childMemo.reset();

    // Positions in this method count from the start of the window, but tagStart, contentStart and
    // the memo entries count from the start of source. Hence windowStart is added whenever a
    // position is stored and taken off when one is read back.
    const char* s = source.data() + windowStart;
    const int32_t n = windowLength;

    for (;;) {
        // Find the next tag; text between elements is ignored.
        int32_t p = nextOpen(s, n, cursor);
        if (p >= n) {
            // Parks the cursor at the end, so that further calls come straight back here.
            cursor = n;
            return false;
        }

        int32_t markupEnd = -1;
        Markup kind = skipMarkup(s, n, p, markupEnd);
        if (kind != Markup::Tag) {
            if (markupEnd < 0) {
                cursor = n;
                setError(errorText(kind == Markup::Comment
                                       ? "Your comment is malformed. Reached end before proper closing tag found"
                                       : "UNKNOWN - No complete tag found"));
                return false;
            }
            cursor = markupEnd;
            continue;
        }

        int32_t equalsCount = 0;
        int32_t e = tagEnd(s, n, p, equalsCount);
        if (e < 0) {
            cursor = n;
            setError(errorText("UNKNOWN - No complete tag found"));
            return false;
        }
        // Set before the tag is looked at, so each "continue" below goes on behind this tag
        // instead of finding it again.
        cursor = e + 1;

        // The tag text: the bytes after '<' up to and including '>', trimmed.
        int32_t first = p + 1;
        int32_t last = e;
        // Stops at the '>' at the latest, so the tag text has at least one byte. For "<  a>" at p
        // = 0, first becomes 3, last is 4 and tl is 2.
        while (first < last && isBlank(s[first]))
            ++first;
        const char* t = s + first;
        const int32_t tl = last - first + 1;
        // Texts for error messages are made only when an error occurs.
        auto tagText = [&]() { return std::string(t, static_cast<size_t>(tl)); };
        // Gives -1 outside the tag, which lets the steps below look at position i without a range
        // test. The unsigned cast keeps a byte 0xFF at 255, apart from that -1.
        auto at = [&](int32_t i) -> int { return i >= 0 && i < tl ? static_cast<unsigned char>(t[i]) : -1; };

        const int c0 = at(0);
        if (c0 == '?' || c0 == '/')
            continue; // a declaration or a stray closing tag: skipped
        if (c0 == '!') {
            // A comment written with blanks between '<' and '!'.
            if (tl < 6) {
                setError(errorText("Your comment is malformed"));
                return false;
            }
            // The tag search stops at the first '>', which may lie within the comment text. Only
            // if "-->" ends here is the comment complete; otherwise its end is looked for from the
            // cursor. In "< !-- a > b ---> c -->" the search resumes behind "a >", passes over the
            // run of three dashes and ends at the run of two.
            if (tl >= 3 && std::memcmp(t + tl - 3, "-->", 3) == 0)
                continue;
            // Its end is an even run of dashes directly followed by '>'.
            int32_t i = cursor;
            int32_t found = -1;
            while (i < n && found < 0) {
                if (s[i] != '-') {
                    ++i;
                    continue;
                }
                int32_t run = 0;
                while (i + run < n && s[i + run] == '-')
                    ++run;
                if (run % 2 == 0 && i + run < n && s[i + run] == '>')
                    found = i + run + 1;
                // Steps over the whole run, or the tail of an odd run would be counted again as an
                // even one.
                i += run;
            }
            if (found < 0) {
                cursor = n;
                setError(errorText("Your comment is malformed. Reached end before proper closing tag found"));
                return false;
            }
            cursor = found;
            continue;
        }
        // Only ASCII letters pass, so an element name that begins with '_' or a digit ends in this
        // error.
        if (!isLetter(static_cast<char>(c0))) {
            setError(errorText("SYNTAX - Element name must start with letter - <", tagText()));
            return false;
        }

        // Element name.
        int32_t i = 0;
        while (i < tl && !hasClass(t[i], kNameStop))
            ++i;
        const int32_t nameLength = i;
        // Siblings mostly share a name: the string is kept when it matches.
        if (!sameText(name, t, nameLength))
            name = WFString::fromBytes(t, nameLength);
        // Only the place of the tag is kept; getTag() copies the bytes if they are asked for.
        tagStart = windowStart + static_cast<int32_t>(t - s);
        tagLength = tl;
        tag = WFArray<char>();
        tagMade = false;

        auto skipSpaces = [&]() {
            while (i < tl && isSpace(t[i]))
                ++i;
        };
        auto slashError = [&]() {
            setError(errorText("SYNTAX - / must be ultimately followed by > in element - <", tagText()));
            return false;
        };

        bool selfClosing = false;
        // Without '=' the rest of the tag is not examined, so <a b> is accepted, while in <a b
        // c="1"> the lone b is an error.
        if (equalsCount == 0) {
            // No attributes: anything up to '/' or '>' is passed over.
            while (i < tl && t[i] != '/' && t[i] != '>')
                ++i;
            if (at(i) == '/') {
                ++i;
                skipSpaces();
                if (at(i) != '>')
                    return slashError();
                selfClosing = true;
            }
        } else {
            // Where each attribute's name and value lie in the tag (start and
            // length of each); the strings are made when they are stored.
            static thread_local std::vector<int32_t> found;
            // The vector belongs to the thread and keeps its memory between calls, so it still
            // holds the ranges of the element read before. Four numbers stand for one attribute.
            found.clear();
            // Turns the ranges found so far into strings. The error exits call it too, so the
            // attributes in front of the faulty spot can still be read.
            auto store = [&]() {
                // Held on to because the members are replaced just below, while text() still
                // compares with the previous element's strings.
                const WFArray<WFString> lastNames = attributeNames;
                const WFArray<WFString> lastValues = attributeValues;
                attributeCount = static_cast<int32_t>(found.size() / 4);
                attributeNames = WFArray<WFString>(attributeCount);
                attributeValues = WFArray<WFString>(attributeCount);
                // Elements of a kind mostly repeat the attributes of the one
                // before: a string equal to the last one's is shared.
                auto text = [&](const WFArray<WFString>& last, int32_t k, int32_t from, int32_t count) {
                    // Compares by position only. After <a x="1" y="2">, the tag <a x="1" y="3">
                    // takes over three strings and makes just the "3".
                    if (k < last.length && sameText(last[k], t + from, count))
                        return last[k];
                    return WFString::fromBytes(t + from, count);
                };
                for (int32_t k = 0; k < attributeCount; ++k) {
                    const int32_t* range = found.data() + 4 * k;
                    attributeNames[k] = text(lastNames, k, range[0], range[1]);
                    attributeValues[k] = text(lastValues, k, range[2], range[3]);
                }
            };
            bool done = false;
            while (!done) {
                skipSpaces();
                const int c = at(i);
                if (c >= 0 && isLetter(static_cast<char>(c))) {
                    int32_t nameStart = i;
                    while (i < tl && !hasClass(t[i], kAttrStop))
                        ++i;
                    const int32_t attrLength = i - nameStart;
                    auto attrName = [&]() { return std::string(t + nameStart, static_cast<size_t>(attrLength)); };
                    skipSpaces();
                    if (at(i) != '=') {
                        store();
                        setError(errorText("SYNTAX - Expecting '=' after attribute name '",
                                           attrName() + "' in element - <" + tagText()));
                        return false;
                    }
                    ++i;
                    skipSpaces();
                    const int quote = at(i);
                    if (quote != '"' && quote != '\'') {
                        store();
                        setError(errorText("SYNTAX - Expecting open quotes after equals sign for attrib name '",
                                           attrName() + "' in element - <" + tagText()));
                        return false;
                    }
                    ++i;
                    int32_t valueStart = i;
                    // Only the quote that opened the value closes it, so the other kind may stand
                    // inside.
                    if (const void* close = i < tl ? std::memchr(t + i, quote, static_cast<size_t>(tl - i)) : nullptr)
                        i = static_cast<int32_t>(static_cast<const char*>(close) - t);
                    else
                        i = tl > i ? tl : i;
                    // Met only when no closing quote was found and i is tl. A quote that was found
                    // still has the final '>' behind it, so i + 1 stays below tl.
                    if (i + 1 >= tl) {
                        store();
                        setError(errorText("SYNTAX - Reached inconclusive end of tag in element - <", tagText()));
                        return false;
                    }
                    // In the tag text a b="xy"> this adds 2, 1, 5, 2. The value is the bytes
                    // between the quotes as they stand; references such as &amp; are not resolved
                    // here. No blank is required before the next attribute.
                    found.insert(found.end(), {nameStart, attrLength, valueStart, i - valueStart});
                    ++i;
                } else if (c == '/') {
                    ++i;
                    skipSpaces();
                    if (at(i) != '>') {
                        store();
                        return slashError();
                    }
                    selfClosing = true;
                    done = true;
                } else if (c == '>') {
                    done = true;
                } else {
                    store();
                    setError(errorText("SYNTAX - Attribute name must start with letter in element - <", tagText()));
                    return false;
                }
            }
            store();
        }

        // hasContent is still false here: <a/> has no content and no child parser, whereas <a></a>
        // has content of length 0.
        if (selfClosing)
            return true;

        // The end may be known from the search for the enclosing element's
        // end, which passed over this tag: the same search from the same
        // place gives the same closing tag.
        if (memo) {
            const std::vector<CloseEntry>& entries = *memo;
            const int32_t open = windowStart + p;
            // Entries stand in the order of their opening tags. One that was paired is left
            // together with everything inside it by going to its subtreeEnd; an unpaired one has
            // no such end, so only a single step is taken and its inner entries are looked at in
            // turn.
            while (memoIndex < memoEnd && entries[static_cast<size_t>(memoIndex)].open < open) {
                const CloseEntry& passed = entries[static_cast<size_t>(memoIndex)];
                memoIndex = passed.close >= 0 ? passed.subtreeEnd : memoIndex + 1;
            }
            if (memoIndex < memoEnd) {
                const int32_t at = memoIndex;
                const CloseEntry& known = entries[static_cast<size_t>(at)];
                // An entry counts only if both readings of the tag agree on its end and its name.
                // They can differ: the search skips white space before a name, while the reading
                // above also trims zero bytes. Without agreement the full search below decides.
                if (known.open == open && known.close >= 0 && known.openEnd == windowStart + e &&
                    known.nameStart == windowStart + static_cast<int32_t>(t - s) && known.nameLength == nameLength) {
                    hasContent = true;
                    contentStart = windowStart + cursor;
                    contentLength = known.close - contentStart;
                    content = WFArray<char>();
                    contentMade = false;
                    cursor = known.closeEnd - windowStart + 1;
                    childMemo = memo;
                    // The entries behind this one, up to subtreeEnd, lie inside the element and go
                    // to its child parser; this parser continues at subtreeEnd with the next
                    // sibling. For <r><a><b></b></a><c></c></r> the list made for r is a, b, c.
                    // Reading a (entry 0, subtreeEnd 2) gives the child entry 1 and moves
                    // memoIndex to 2, which is c.
                    childMemoFrom = at + 1;
                    childMemoEnd = known.subtreeEnd;
                    memoIndex = known.subtreeEnd;
                    return true;
                }
            }
        }

        // Find the matching closing tag. Opening tags of the same name nest
        // (self-closing ones do not); markup skipped whole is not looked into.
        // On the way, the elements inside are paired with their closing
        // tags (innermost first, as a stack) for the next level's reads.
        // Anything that does not pair cleanly stops the pairing; the
        // elements left unpaired are searched for again when read.
        int32_t depth = 1;
        // From here to the end of the loop, depth decides where the element ends, while found and
        // unpaired only gather entries for the child parsers. The two are separate, so a nesting
        // mistake among other names does not stop this element from being read. unpaired holds
        // indexes rather than pointers because found may move its entries as it grows.
        int32_t q = cursor;
        CloseEntries found;
        std::vector<int32_t> unpaired;
        bool pairing = true;
        for (;;) {
            q = nextOpen(s, n, q);
            if (q >= n)
                break;
            int32_t skipEnd = -1;
            if (skipMarkup(s, n, q, skipEnd) != Markup::Tag) {
                if (skipEnd < 0)
                    break;
                q = skipEnd;
                continue;
            }
            int32_t unusedEquals = 0;
            int32_t qe = tagEnd(s, n, q, unusedEquals);
            if (qe < 0)
                break;
            int32_t j = q + 1;
            while (j < qe && isSpace(s[j]))
                ++j;
            // Reading s[j] is within bounds even when j has reached qe, since the '>' stands
            // there.
            const bool closing = s[j] == '/';
            if (closing) {
                ++j;
                while (j < qe && isSpace(s[j]))
                    ++j;
            }
            int32_t candidate = j;
            while (j < qe && !hasClass(s[j], kNameStop))
                ++j;
            const int32_t nameEnd = j;
            // The length is compared as well, so <ab> does not count as a nested <a>.
            const bool sameName =
                j - candidate == nameLength && std::memcmp(s + candidate, t, static_cast<size_t>(nameLength)) == 0;
            if (sameName && closing) {
                while (j < qe && isSpace(s[j]))
                    ++j;
                if (s[j] == '/') {
                    setError(errorText("SYNTAX - multiple / found in closing tag for - <", tagText()));
                    return false;
                }
                // Only a closing tag with nothing but white space behind its name lowers depth. In
                // <a><a></a></a>, read from the outer tag, depth goes 1, 2, 1, 0, and the second
                // closing tag is the match.
                if (j == qe && --depth == 0) {
                    hasContent = true;
                    contentStart = windowStart + cursor;
                    contentLength = q - cursor;
                    content = WFArray<char>();
                    contentMade = false;
                    cursor = qe + 1;
                    // With no opening tags inside there is no list, and childMemo stays null as
                    // set at the start of next().
                    if (found) {
                        childMemo = found;
                        childMemoFrom = 0;
                        childMemoEnd = static_cast<int32_t>(found->size());
                    }
                    return true;
                }
            } else if (sameName) {
                // The tag closes itself if its last byte before '>', white space aside, is '/'. A
                // value ending in a slash does not count, because its quote comes after it.
                int32_t k = qe - 1;
                while (k > j && isSpace(s[k]))
                    --k;
                if (s[k] != '/')
                    ++depth;
            }
            if (pairing) {
                const int32_t length = nameEnd - candidate;
                if (!closing) {
                    int32_t k = qe - 1;
                    while (k > nameEnd && isSpace(s[k]))
                        --k;
                    if (s[k] != '/') {
                        if (!found)
                            found = std::make_shared<std::vector<CloseEntry>>();
                        unpaired.push_back(static_cast<int32_t>(found->size()));
                        // The three -1 mean that no closing tag is known yet. An entry that keeps
                        // them makes next() search again when that element is read.
                        found->push_back(CloseEntry{windowStart + q, windowStart + qe, windowStart + candidate,
                                                    length, -1, -1, -1});
                    }
                } else {
                    int32_t k = nameEnd;
                    while (k < qe && isSpace(s[k]))
                        ++k;
                    // A closing tag with a second '/' is reported as an error only when its own
                    // element is read, so here it just ends the pairing. Entries already paired
                    // remain usable.
                    if (s[k] == '/') {
                        pairing = false;
                    } else if (k == qe) {
                        // The pointer is used only before the next push_back, which could move the
                        // entries.
                        CloseEntry* top = unpaired.empty() ? nullptr : &(*found)[static_cast<size_t>(unpaired.back())];
                        if (top && top->nameLength == length &&
                            std::memcmp(source.data() + top->nameStart, s + candidate, static_cast<size_t>(length)) == 0) {
                            top->close = windowStart + q;
                            top->closeEnd = windowStart + qe;
                            // Everything added since this entry was opened lies inside it, so the
                            // present size is the first index behind its subtree.
                            top->subtreeEnd = static_cast<int32_t>(found->size());
                            unpaired.pop_back();
                        } else {
                            // A crossing such as <b><c></b></c> ends up here: </b> meets c on top
                            // of the stack. From then on nothing is added, and b and c are
                            // searched for when they are read.
                            pairing = false;
                        }
                    }
                }
            }
            q = qe + 1;
        }
        // Reached when the window ends, or holds markup or a tag without an end, before depth came
        // down to 0.
        setError(errorText("SYNTAX - missing closing tag for - <", tagText()));
        return false;
    }
}

WFString KLXmlParser::getName() const { return loaded ? name : WFString(L""); }

// With duplicate names the first one wins. A missing attribute and one with an empty value both
// give an empty string.
WFString KLXmlParser::getAttribute(const WFString& attributeName) const
{
    if (!loaded)
        return WFString(L"");
    // An element without attributes leaves the arrays of an earlier one in place, so
    // attributeCount is what limits the search; after such an element it is 0 and nothing is
    // found.
    int32_t count = attributeCount < attributeNames.length ? attributeCount : attributeNames.length;
    if (count > attributeValues.length)
        count = attributeValues.length;
    for (int32_t i = 0; i < count; ++i)
        if (attributeNames[i] == attributeName)
            return attributeValues[i];
    return WFString(L"");
}

int32_t KLXmlParser::getAttributeCount() const { return loaded ? attributeCount : -1; }

WFString KLXmlParser::getAttributeName(int32_t index) const
{
    if (!loaded || index < 0 || index >= attributeNames.length)
        return WFString(L"");
    return attributeNames[index];
}

WFString KLXmlParser::getAttributeValue(int32_t index) const
{
    if (!loaded || index < 0 || index >= attributeValues.length)
        return WFString(L"");
    return attributeValues[index];
}

WFArray<char> KLXmlParser::getContent() const
{
    if (!hasContent)
        return WFArray<char>();
    // The copy is made at the first request and kept until next() or reset() discards it. So this
    // const method writes to the object, as getTag() does.
    if (!contentMade) {
        content = copyRange(source.data(), contentStart, contentLength);
        contentMade = true;
    }
    return content;
}

// Gives the content without copying. The pointer leads into source, so it must not be used after
// that buffer is gone. Null means no content; an empty element gives a pointer and a count of 0.
const char* KLXmlParser::contentBytes(int32_t& count) const
{
    if (!hasContent) {
        count = 0;
        return nullptr;
    }
    count = contentLength;
    return source.data() + contentStart;
}

// The child has its own cursor, so reading it does not move this parser, which already stands
// behind the closing tag. Returns null for a self-closing element or when no element is current.
WFPtr<KLXmlParser> KLXmlParser::getChildParser() const
{
    if (!hasContent)
        return WFPtr<KLXmlParser>();
    WFPtr<KLXmlParser> child(new KLXmlParser(source, contentStart, contentLength));
    // The child shares ownership of the list, so it may outlive this parser. Without a list it
    // finds closing tags by its own search.
    if (childMemo) {
        child->memo = childMemo;
        child->memoIndex = childMemoFrom;
        child->memoEnd = childMemoEnd;
    }
    return child;
}

WFArray<char> KLXmlParser::getTag() const
{
    // tagLength is -1 until an element has been read. For <a b="1"> the result is the text a
    // b="1">, without the '<' but with the '>'.
    if (!loaded || tagLength < 0)
        return WFArray<char>();
    if (!tagMade) {
        tag = copyRange(source.data(), tagStart, tagLength);
        tagMade = true;
    }
    return tag;
}

WFString KLXmlParser::getError() const { return error; }

int32_t KLXmlParser::getStatus() const { return loaded ? status : -1; }

// Text conversions.

WFArray<char> KLXmlParser::trim(const WFArray<char>& bytes)
{
    if (bytes.length == 0)
        return bytes;
    const char* s = bytes.data();
    int32_t first = 0;
    while (first < bytes.length && isBlank(s[first]))
        ++first;
    // Nothing but blanks gives a null array. Past this point s[first] is not blank, so the search
    // from the other end stops there at the latest.
    if (first == bytes.length)
        return WFArray<char>();
    int32_t last = bytes.length - 1;
    while (last > first && isBlank(s[last]))
        --last;
    return copyRange(s, first, last - first + 1);
}

WFArray<char> KLXmlParser::toBytes(const WFString& text)
{
    int32_t n = text.length();
    WFArray<char> bytes(n);
    // Only the low eight bits of a character survive: 0x41 stays 0x41, and 0x0141 becomes 0x41
    // too.
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(text.charAt(i) & 0xFF);
    return bytes;
}

WFString KLXmlParser::bytesToString(const WFArray<char>& bytes)
{
    if (bytes.isNull())
        return WFString(L"");
    return WFString(bytes);
}

WFArray<char> KLXmlParser::listToBytes(const WFPtr<KLList>& list)
{
    if (!list.get())
        return WFArray<char>(0);
    int32_t n = list->count();
    WFArray<char> bytes(n);
    for (int32_t i = 0; i < n; ++i) {
        WFPtr<KLByte> entry(list->at(i));
        // An entry that yields no KLByte becomes a 0 byte, so positions in the array still match
        // those in the list.
        bytes[i] = entry.get() ? static_cast<char>(entry->getValue() & 0xFF) : 0;
    }
    return bytes;
}

void KLXmlParser::clearList(const WFPtr<KLList>& list)
{
    if (list.get())
        list->clear();
}

int32_t KLXmlParser::toInt(const WFString& text)
{
    WFArray<char> bytes = toBytes(text);
    return toInt(bytes.data(), bytes.length);
}

// Reads from the last byte to the first and passes over whatever is not a digit: "1,234" gives
// 1234, and text without digits gives 0. A digit sets the sign back to plus, so a '-' counts only
// with no digit to its left: "-12" is -12 but "1-2" is 12.
int32_t KLXmlParser::toInt(const char* bytes, int32_t count)
{
    static const uint32_t powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                        100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    // Blank bytes at both ends are not looked at.
    int32_t first = 0;
    while (first < count && isBlank(bytes[first]))
        ++first;
    int32_t last = count;
    while (last > first && isBlank(bytes[last - 1]))
        --last;
    const int32_t length = last - first;
    int sign = 0;
    uint32_t sum = 0;
    int32_t skipped = 0;
    for (int32_t j = 0; j < length; ++j) {
        char b = bytes[first + length - 1 - j];
        if (b >= '0' && b <= '9') {
            sign = 1;
            // The decimal place is the distance from the end less the bytes passed over. In
            // "1,234" the 1 is at j = 4 with one byte skipped, so k = 3 and it adds 1000. Digits
            // from the eleventh place on are ignored, as powers has ten entries.
            int32_t k = j - skipped;
            if (k <= 9)
                sum += static_cast<uint32_t>(b - '0') * powers[k];
        } else {
            if (b == '-')
                sign = -1;
            ++skipped;
        }
    }
    // Unsigned arithmetic wraps instead of overflowing. For "-12" this is 0u - 12 = 0xFFFFFFF4,
    // which becomes -12; "4294967295" becomes -1.
    uint32_t result = sign == 1 ? sum : sign == -1 ? 0u - sum : 0u;
    return static_cast<int32_t>(result);
}

// Adds the digits before the first '.' from right to left, then those after it from left to right.
// "-2.5" gives 2, then the sign, then 5 * 0.1, so -2.5. Blanks are not trimmed as in toInt(): a
// character other than a digit, '-' or the first '.' makes the result -1, which cannot be told
// from a real "-1". Empty text gives 0.
float KLXmlParser::toFloat(const WFString& text)
{
    WFArray<char> bytes = toBytes(text);
    const int32_t n = bytes.length;
    if (n == 0)
        return 0.0f;
    int32_t d = 0;
    while (d < n && bytes[d] != '.')
        ++d;
    float sum = 0.0f;
    float sign = 1.0f;
    float weight = 1.0f;
    for (int32_t i = d - 1; i >= 0; --i) {
        char b = bytes[i];
        if (b >= '0' && b <= '9') {
            sum += static_cast<float>(b - '0') * weight;
            weight *= 10.0f;
        } else if (b == '-') {
            sign = -1.0f;
        } else {
            return -1.0f;
        }
    }
    if (d == n)
        return sum * sign;
    weight = 0.1f;
    for (int32_t i = d + 1; i < n; ++i) {
        char b = bytes[i];
        if (b >= '0' && b <= '9') {
            sum += static_cast<float>(b - '0') * weight;
            // The weight is itself a rounded float, so long fractions may differ slightly from the
            // nearest float value.
            weight *= 0.1f;
        } else if (b == '-') {
            sign = -1.0f;
        } else {
            return -1.0f;
        }
    }
    return sum * sign;
}
