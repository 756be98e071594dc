#pragma once
// Wide string of 32-bit characters whose copies share one immutable heap
// block. Text made from bytes zero-extends each byte (no encoding is decoded);
// text turned back into bytes keeps the low 8 bits of each character.
//
// States: null (default), literal (points at a static wide literal, owns
// nothing), empty (made from zero bytes: length 0 but not null) and owned.
// Every operation that changes text returns a new string.

#include <atomic>
#include <cstdint>
#include <string>

template <class T>
class WFArray;

class WFString {
public:
    WFString();
    // A static wide literal; it is not copied and must live for the whole run.
    WFString(const wchar_t* literal);
    // A NUL-terminated byte string; each byte becomes one character.
    WFString(const char* bytes);
    // A byte array; each byte becomes one character, copying stops at a NUL
    // byte (the remaining characters are 0). A zero-length array gives the
    // empty string, the null array too.
    explicit WFString(const WFArray<char>& bytes);
    // Decimal text of an integer ("-7", "0", "-2147483648").
    explicit WFString(int value);
    // "%.9f" text of a float ("1.500000000", "0.100000001").
    explicit WFString(float value);
    WFString(const WFString& other);
    WFString& operator=(const WFString& other);
    ~WFString();

    int32_t length() const { return len; }
    const WFString& ref() const { return *this; }
    // No range test: the caller keeps 0 <= index < length().
    wchar_t charAt(int32_t index) const { return data[index]; }
    bool isNull() const { return len == 0 && data == nullptr; }

    // Shorter strings sort first; then characters compared as signed values.
    // A null left operand against a non-null one of length 0 gives -1.
    int32_t compare(const WFString& other) const;
    bool operator==(const WFString& other) const { return compare(other) == 0; }
    bool operator!=(const WFString& other) const { return compare(other) != 0; }

    WFString concat(const WFString& other) const;
    WFString operator+(const WFString& other) const { return concat(other); }
    WFString& operator+=(const WFString& other);

    // New heap buffer of length + 2 bytes holding the low byte of each
    // character and a NUL; the caller frees it with delete[].
    char* newCString() const;
    // New byte array of length + 1: the low byte of each character, then a NUL.
    WFArray<char> toCharArray() const;
    // Lower-cases 'A' to 'Z' only.
    WFString toLowerCase() const;
    WFString substring(int32_t from, int32_t to) const;
    WFString substring(int32_t from) const;

    // Conveniences for the rest of the program (not part of the shared model).
    // The characters as a standard wide string.
    std::wstring toWString() const;
    // The characters' low bytes as a byte string.
    std::string toBytes() const;
    // A string of the given characters (owned copy).
    static WFString fromWString(const std::wstring& text);
    // The same as the byte-array constructor over count bytes at bytes.
    static WFString fromBytes(const char* bytes, int32_t count);

    // Number of strings sharing this string's block (0 without a block); for
    // checks and tests.
    int32_t shareCount() const;

    // Length of a NUL-terminated byte string.
    static int32_t cStringLength(const char* bytes);

private:
    struct Block {
        std::atomic<int32_t> count;
    };
    static constexpr size_t kHeader = sizeof(Block) < alignof(wchar_t) ? alignof(wchar_t)
        : (sizeof(Block) + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);

    void allocate(int32_t n);
    void fillFromCString(const char* bytes);
    void setEmpty();
    void narrowInto(char* buffer) const;
    void releaseBlock();
    wchar_t* mutableData() { return const_cast<wchar_t*>(data); }

    Block* block;
    const wchar_t* data;
    int32_t len;
};
