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
    // Digits, one '.' and '-' only, in single precision; any other byte gives
    // -1.0; an empty text 0.
    static float toFloat(const WFString& text);

    // Reads a whole file into a byte array; the null array when the file
    // cannot be opened or read (or the path cannot be narrowed).
    static WFArray<char> readFile(const WFString& path);

private:
    bool loadSource(const WFArray<char>& bytes);

    bool loaded;
    WFArray<char> source;
    bool flag;
    int32_t cursor;
    WFArray<char> tag;
    int32_t attributeCount;
    WFString name;
    WFArray<WFString> attributeNames;
    WFArray<WFString> attributeValues;
    WFArray<char> content;
    bool hasContent;
    int32_t status;
    WFString error;
};
