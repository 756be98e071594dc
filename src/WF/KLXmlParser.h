#pragma once
// Pull parser over one nesting level of XML text. Each next() reads the next
// element of the level whole: its name, its attributes and the raw bytes of
// its content up to the matching closing tag; getChildParser() reads the
// elements inside that content. No tree is built, no character references
// or entities are decoded, and all text is handled as bytes (a byte becomes a
// character of the same value).
//
// Comments, CDATA sections, processing instructions and the document-type
// declaration are skipped whole, between elements and inside content alike.
// Space, tab, CR and LF are white space inside tags. Reading never goes past
// the source, and attribute arrays hold exactly the attributes read.
//
// A false result from next() ends a level: either its end (getError() empty)
// or malformed text (getError() says what and where).

#include "KLList.h"
#include "WFArray.h"
#include "WFPtr.h"
#include "WFString.h"
#include "WrenfieldObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class KLXmlParser : public WrenfieldObject {
public:
    // Reads the whole file at the path (one character per byte of the
    // path's narrow form). A file that cannot be read leaves the parser
    // unloaded. The bool has no effect on reading.
    KLXmlParser(const WFString& path, bool flag);
    // Reads the given bytes (shared, not copied).
    explicit KLXmlParser(const WFArray<char>& bytes);
    // Reads the text narrowed to bytes.
    explicit KLXmlParser(const WFString& text);
    // Nothing loaded.
    KLXmlParser();
    ~KLXmlParser() override = default;

    // Loading refuses a parser that is already loaded (returns false).
    bool loadFile(const WFString& path);
    bool setBytes(const WFArray<char>& bytes);
    bool setText(const WFString& text);
    void reset();

    // Reads the next element of the level; false at its end, on malformed
    // text (with the error set) and when nothing is loaded.
    bool next();

    WFString getName() const;
    // Value of the first attribute of that name, or the empty literal.
    WFString getAttribute(const WFString& name) const;
    // -1 when nothing is loaded.
    int32_t getAttributeCount() const;
    WFString getAttributeName(int32_t index) const;
    WFString getAttributeValue(int32_t index) const;
    // The content bytes (shared) of an element with a closing tag; otherwise
    // the null array.
    WFArray<char> getContent() const;
    // The same bytes in place, without a copy: their number goes to count;
    // null (count 0) when getContent() would give the null array. They stay
    // valid while the parser lives.
    const char* contentBytes(int32_t& count) const;
    // A parser over the content (shared), before its first element; null for
    // a self-closing element.
    WFPtr<KLXmlParser> getChildParser() const;
    WFArray<char> getTag() const;
    WFString getError() const;
    int32_t getStatus() const;
    bool getFlag() const { return flag; }
    void setFlag(bool value) { flag = value; }
    void clearFlag() { flag = false; }
    void setError(const WFString& text) { error = text; }
    bool isLoaded() const { return loaded; }

    // Text conversions.
    // Removes leading and trailing space, LF, CR, tab and NUL bytes; all
    // blank gives the null array; length 0 is returned unchanged.
    static WFArray<char> trim(const WFArray<char>& bytes);
    // Low byte of each character; length 0 gives a zero-length array.
    static WFArray<char> toBytes(const WFString& text);
    // The null array gives the empty literal, a zero-length array the empty
    // string.
    static WFString bytesToString(const WFArray<char>& bytes);
    // One byte per KLByte entry (its low 8 bits), in list order.
    static WFArray<char> listToBytes(const WFPtr<KLList>& list);
    static void clearList(const WFPtr<KLList>& list);
    // Integer of the (at most ten) rightmost digits, other bytes ignored; the
    // leftmost digit or '-' decides the sign; no digits give 0.
    static int32_t toInt(const WFString& text);
    // The same over count bytes.
    static int32_t toInt(const char* bytes, int32_t count);
    // Digits, one '.' and '-' only, in single precision; any other byte gives
    // -1.0; an empty text 0.
    static float toFloat(const WFString& text);

    // Reads a whole file into a byte array; the null array when the file
    // cannot be opened or read (or the path cannot be narrowed).
    static WFArray<char> readFile(const WFString& path);

private:
    // Where an opening tag's element ends, found while a closing tag was
    // searched for further out (positions in source). Entries are kept in
    // the order of their opening tags; close is -1 when the end was not
    // found, and the entries from the next one up to subtreeEnd lie inside
    // the element.
    struct CloseEntry {
        int32_t open;
        int32_t openEnd;
        int32_t nameStart;
        int32_t nameLength;
        int32_t close;
        int32_t closeEnd;
        int32_t subtreeEnd;
    };
    using CloseEntries = std::shared_ptr<std::vector<CloseEntry>>;

    // A parser over part of another parser's source (no copy).
    KLXmlParser(const WFArray<char>& bytes, int32_t from, int32_t count);
    bool loadSource(const WFArray<char>& bytes);

    bool loaded;
    // The text read: windowLength bytes of source from windowStart. A child
    // parser shares its parent's source; the bytes are never copied.
    WFArray<char> source;
    int32_t windowStart;
    int32_t windowLength;
    bool flag;
    int32_t cursor; // within the window
    // The last tag and content read, as ranges of source; their byte arrays
    // are copied on first request and then kept (shared) until the next
    // element. A negative tag length means no tag yet.
    int32_t tagStart;
    int32_t tagLength;
    mutable WFArray<char> tag;
    mutable bool tagMade;
    int32_t attributeCount;
    WFString name;
    WFArray<WFString> attributeNames;
    WFArray<WFString> attributeValues;
    int32_t contentStart;
    int32_t contentLength;
    mutable WFArray<char> content;
    mutable bool contentMade;
    bool hasContent;
    int32_t status;
    WFString error;
    // The ends of this level's elements, known from the search of the
    // enclosing element's end (null when unknown): entries [memoIndex,
    // memoEnd) are still ahead. childMemo..childMemoEnd: the same for the
    // content of the last element read.
    CloseEntries memo;
    int32_t memoIndex = 0;
    int32_t memoEnd = 0;
    CloseEntries childMemo;
    int32_t childMemoFrom = 0;
    int32_t childMemoEnd = 0;
};
