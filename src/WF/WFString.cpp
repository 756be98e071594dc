/*
 * Keeps text in a single allocation, a share count followed by the characters. Methods that build
 * text call allocate and then fill the new block while its count is still 1; from then on it is
 * only read, which is what lets copies share it across assignments. Copying raises the count and
 * releaseBlock lowers it, freeing the block at zero. Null, literal and marker strings have no
 * block, so they skip the counting.
 */
#include "WFString.h"

#include "WFArray.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Marks the empty state: not null, never read through.
const wchar_t kEmptyMarker[1] = {0};
} // namespace

WFString::WFString() : block(nullptr), data(nullptr), len(0) {}

WFString::WFString(const wchar_t* literal) : block(nullptr), data(literal), len(0)
{
    // A null pointer leaves the null state, while L"" gives length 0 with a non-null pointer and
    // so is not null.
    if (!literal)
        return;
    const wchar_t* p = literal;
    while (*p)
        ++p;
    len = static_cast<int32_t>(p - literal);
}

WFString::WFString(const char* bytes) : block(nullptr), data(nullptr), len(0)
{
    // A null pointer and "" both count as length 0 and end in the empty state, not the null one.
    int32_t n = cStringLength(bytes);
    if (n == 0) {
        setEmpty();
        return;
    }
    allocate(n);
    fillFromCString(bytes);
}

WFString::WFString(const WFArray<char>& bytes) : block(nullptr), data(nullptr), len(0)
{
    if (bytes.length <= 0) {
        setEmpty();
        return;
    }
    // The length is the array's, whatever it holds: the bytes 'a', 0, 'b' give three characters,
    // 'a', 0, 0.
    allocate(bytes.length);
    fillFromCString(bytes.data());
}

WFString::WFString(int value) : block(nullptr), data(nullptr), len(0)
{
    // Digits written most significant first; the magnitude of a negative
    // value is taken as unsigned so the smallest integer works too.
    char buffer[15] = {};
    int pos = 0;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        buffer[pos++] = '-';
        // Negation modulo 2^32: -7 arrives as 4294967289 and becomes 7, and -2147483648 becomes
        // 2147483648, which an int could not hold.
        magnitude = 0u - magnitude;
    }
    char digits[10];
    int count = 0;
    // The body runs before the test so that 0 still yields one digit. Digits come out lowest first
    // and are reversed below.
    do {
        digits[count++] = "0123456789"[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        buffer[pos++] = digits[--count];
    buffer[pos] = 0;
    allocate(pos);
    fillFromCString(buffer);
}

WFString::WFString(float value) : block(nullptr), data(nullptr), len(0)
{
    // Room for the longest "%.9f" text of any float (sign, 39 digits, point,
    // nine decimals), so the full text is always kept.
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%.9f", static_cast<double>(value));
    if (n < 0)
        n = 0;
    // snprintf returns the length the full text needs, not what it wrote, so the count is kept
    // inside the buffer.
    if (n >= static_cast<int>(sizeof buffer))
        n = static_cast<int>(sizeof buffer) - 1;
    allocate(n);
    fillFromCString(buffer);
}

WFString::WFString(const WFString& other) : block(other.block), data(other.data), len(other.len)
{
    // Relaxed order is enough, as the other string holds its own share and keeps the block alive
    // meanwhile.
    if (block)
        block->count.fetch_add(1, std::memory_order_relaxed);
}

WFString& WFString::operator=(const WFString& other)
{
    if (this == &other)
        return *this;
    // The new share is taken before the old one is dropped, so two strings on the same block never
    // bring its count to zero in between.
    if (other.block)
        other.block->count.fetch_add(1, std::memory_order_relaxed);
    releaseBlock();
    block = other.block;
    data = other.data;
    len = other.len;
    return *this;
}

WFString::~WFString() { releaseBlock(); }

void WFString::releaseBlock()
{
    if (!block)
        return;
    // fetch_sub returns the count before the decrement. Acquire-release order makes the other
    // threads' use of the block finish before the last owner frees it.
    if (block->count.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
        block->~Block();
        ::operator delete(static_cast<void*>(block));
    }
    block = nullptr;
    data = nullptr;
    len = 0;
}

// Overwrites block without releasing it, so the string must not own one yet. A length of 0 still
// gets a block, so the result is empty but not null.
void WFString::allocate(int32_t n)
{
    if (n < 0)
        n = 0;
    // One spare character after the text, never written.
    void* raw = ::operator new(kHeader + sizeof(wchar_t) * (static_cast<size_t>(n) + 1));
    block = new (raw) Block{1};
    // The characters start kHeader bytes in, the size of Block rounded up to the alignment of
    // wchar_t.
    data = reinterpret_cast<wchar_t*>(static_cast<unsigned char*>(raw) + kHeader);
    len = n;
}

void WFString::fillFromCString(const char* bytes)
{
    wchar_t* out = mutableData();
    int32_t i = 0;
    // Stops at len or at a NUL, whichever comes first. The step through unsigned char keeps byte
    // 0xE9 at 233 instead of a negative number.
    for (; i < len && bytes[i] != 0; ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    // Characters after a NUL byte are set to 0 rather than left unset.
    for (; i < len; ++i)
        out[i] = 0;
}

void WFString::setEmpty()
{
    releaseBlock();
    data = kEmptyMarker;
    len = 0;
}

// The buffer must hold at least len + 1 bytes; both callers size it from len.
void WFString::narrowInto(char* buffer) const
{
    for (int32_t i = 0; i < len; ++i)
        buffer[i] = static_cast<char>(data[i] & 0xFF);
    buffer[len] = 0;
}

int32_t WFString::cStringLength(const char* bytes)
{
    if (!bytes)
        return 0;
    size_t n = std::strlen(bytes);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

int32_t WFString::compare(const WFString& other) const
{
    // Length decides before content: "b" against "aa" gives -1. Neither length is negative, so the
    // difference cannot overflow.
    if (len != other.len)
        return len - other.len;
    if (isNull())
        return other.isNull() ? 0 : -1;
    for (int32_t i = 0; i < len; ++i) {
        int32_t a = static_cast<int32_t>(data[i]);
        int32_t b = static_cast<int32_t>(other.data[i]);
        // Unsigned subtraction wraps where a signed one could overflow; 'b' against 'a' gives 1.
        if (a != b)
            return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    }
    return 0;
}

WFString WFString::concat(const WFString& other) const
{
    WFString result;
    result.allocate(len + other.len);
    wchar_t* out = result.mutableData();
    for (int32_t i = 0; i < len; ++i)
        out[i] = data[i];
    for (int32_t i = 0; i < other.len; ++i)
        out[len + i] = other.data[i];
    return result;
}

// The joined text is complete before the assignment drops the old block, so appending a string to
// itself works.
WFString& WFString::operator+=(const WFString& other)
{
    *this = concat(other);
    return *this;
}

char* WFString::newCString() const
{
    char* buffer = new char[static_cast<size_t>(len) + 2];
    narrowInto(buffer);
    // narrowInto has already put a zero at index len; this is a second one after it.
    buffer[len + 1] = 0;
    return buffer;
}

WFArray<char> WFString::toCharArray() const
{
    WFArray<char> bytes(len + 1);
    narrowInto(bytes.data());
    return bytes;
}

WFString WFString::toLowerCase() const
{
    WFString result;
    result.allocate(len);
    wchar_t* out = result.mutableData();
    for (int32_t i = 0; i < len; ++i) {
        wchar_t c = data[i];
        out[i] = (c >= 65 && c <= 90) ? c + 32 : c;
    }
    return result;
}

// Bounds are clamped rather than rejected. On "hello", (-2, 3) gives "hel" and (4, 2) gives length
// 0. A from past the end also gives length 0, because to is cut to len first.
WFString WFString::substring(int32_t from, int32_t to) const
{
    WFString result;
    if (from < 0)
        from = 0;
    if (to > len)
        to = len;
    int32_t n = to > from ? to - from : 0;
    result.allocate(n);
    wchar_t* out = result.mutableData();
    for (int32_t i = 0; i < n; ++i)
        out[i] = data[from + i];
    return result;
}

WFString WFString::substring(int32_t from) const { return substring(from, len); }

std::wstring WFString::toWString() const
{
    // A null string has no pointer to hand to the std::wstring constructor.
    if (len == 0)
        return std::wstring();
    return std::wstring(data, static_cast<size_t>(len));
}

std::string WFString::toBytes() const
{
    std::string bytes(static_cast<size_t>(len), '\0');
    for (int32_t i = 0; i < len; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(data[i] & 0xFF);
    return bytes;
}

// Zeros inside the text are kept, since the length comes from size(). Empty text gives an owned
// string of length 0, not null.
WFString WFString::fromWString(const std::wstring& text)
{
    WFString result;
    result.allocate(static_cast<int32_t>(text.size()));
    wchar_t* out = result.mutableData();
    for (int32_t i = 0; i < result.len; ++i)
        out[i] = text[static_cast<size_t>(i)];
    return result;
}

WFString WFString::fromBytes(const char* bytes, int32_t count)
{
    WFString result;
    if (count <= 0) {
        result.setEmpty();
        return result;
    }
    result.allocate(count);
    result.fillFromCString(bytes);
    return result;
}

int32_t WFString::shareCount() const
{
    // Other threads may change the count right after it is read, so the number is only a snapshot.
    return block ? block->count.load(std::memory_order_relaxed) : 0;
}

// Ends the process on a failed index check; the flush comes first because abort need not write out
// buffered text.
[[noreturn]] void wfArrayIndexFault(const char* condition, const char* function, const char* file,
                                    int line)
{
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", condition,
                 function, file, line);
    std::fflush(stderr);
    std::abort();
}
