/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and edits vectors of 16-bit units. The
 * pointer-based converters run one loop: read a character, check that its output fits, write it,
 * and store the local cursors back to the caller at the end. UTF-8 input is checked for length and
 * legality before decode turns it into a code point; UTF-16 input goes through readUtf16, and
 * UTF-8 output through encodedLength followed by encode. The string-level functions size the
 * buffers, call these converters in strict mode and turn the result code into a bool or a null
 * pointer.
 */
#include "support/ccUTF8.h"

#include "ccMacros.h"

#include <cstring>

namespace engine2d {

namespace {

const UTF32 kReplacementChar = 0xFFFD;
const UTF32 kMaxBmp = 0xFFFF;
const UTF32 kMaxLegalUtf32 = 0x10FFFF;
// The high and low ranges are adjacent, so isSurrogate can test both with a single comparison from
// kSurHighStart to kSurLowEnd.
const UTF32 kSurHighStart = 0xD800;
const UTF32 kSurHighEnd = 0xDBFF;
const UTF32 kSurLowStart = 0xDC00;
const UTF32 kSurLowEnd = 0xDFFF;
// Each half of a surrogate pair carries ten bits of the code point after kHalfBase has been
// subtracted; kHalfMask selects the lower ten.
const int kHalfShift = 10;
const UTF32 kHalfBase = 0x10000;
const UTF32 kHalfMask = 0x3FF;

// Trailing bytes announced by a first byte.
unsigned trailingBytes(UTF8 first)
{
    // This takes in ASCII and also stray continuation bytes 0x80 to 0xBF. The latter are not
    // refused here; isLegalUTF8 rejects them as first bytes.
    if (first < 0xC0)
        return 0;
    if (first < 0xE0)
        return 1;
    if (first < 0xF0)
        return 2;
    if (first < 0xF8)
        return 3;
    if (first < 0xFC)
        return 4;
    return 5;
}

// Removes the marker bits that the accumulation below leaves in a decoded
// value, indexed by the trailing-byte count.
const UTF32 kOffsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                   0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// First-byte markers by encoded length.
const UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Decodes one sequence of extra + 1 bytes already checked by isLegalUTF8.
UTF32 decode(const UTF8*& source, unsigned extra)
{
    // Whole bytes are added, markers included, and the markers' total is subtracted once at the
    // end. For C3 A9: 0xC3 shifted by 6 is 0x30C0, plus 0xA9 is 0x3169, minus 0x3080 gives 0xE9.
    // The source cursor ends just past the sequence, so callers that may still refuse the
    // character save its start first.
    UTF32 ch = 0;
    for (unsigned i = 0; i <= extra; ++i) {
        ch += *source++;
        if (i < extra)
            ch <<= 6;
    }
    return ch - kOffsetsFromUTF8[extra];
}

bool isSurrogate(UTF32 ch) { return ch >= kSurHighStart && ch <= kSurLowEnd; }

// Returns the UTF-8 byte count for ch. A value above 0x10FFFF is replaced in the caller's variable
// by U+FFFD, which is why ch is a reference and the count is then 3. Surrogates are not filtered
// and count as 3 bytes; a caller that refuses them must test beforehand.
unsigned encodedLength(UTF32& ch, bool& illegal)
{
    illegal = false;
    if (ch < 0x80)
        return 1;
    if (ch < 0x800)
        return 2;
    if (ch < 0x10000)
        return 3;
    if (ch <= kMaxLegalUtf32)
        return 4;
    ch = kReplacementChar;
    illegal = true;
    return 3;
}

void encode(UTF32 ch, unsigned bytes, UTF8* target)
{
    // Fills from the last byte backwards, six bits at a time, so that what is left of ch belongs
    // in the first byte. U+20AC in 3 bytes: AC is written and ch becomes 0x82, 82 is written and
    // ch becomes 2, and 2 with marker E0 gives E2, hence E2 82 AC.
    for (unsigned i = bytes - 1; i > 0; --i) {
        target[i] = static_cast<UTF8>((ch | 0x80) & 0xBF);
        ch >>= 6;
    }
    target[0] = static_cast<UTF8>(ch | kFirstByteMark[bytes]);
}

// Advances the caller's cursor sequence by sequence, so on failure it rests on the first byte of
// the offending one. The length is compared with the remaining bytes before isLegalUTF8 runs,
// which keeps that call from reading past the end. An empty range is legal.
bool isLegalUTF8String(const UTF8** source, const UTF8* sourceEnd)
{
    while (*source != sourceEnd) {
        int length = static_cast<int>(trailingBytes(**source)) + 1;
        if (length > sourceEnd - *source || !isLegalUTF8(*source, length))
            return false;
        *source += length;
    }
    return true;
}

} // namespace

// The length is not compared with what the first byte announces, so callers must pass
// trailingBytes of that byte plus 1; a lone C3 with length 1 would pass. Sequences announced as 5
// or 6 bytes fail on length alone.
bool isLegalUTF8(const UTF8* source, int length)
{
    if (length < 1 || length > 4)
        return false;
    // Trailing bytes, from the last one back to the second.
    for (int i = length - 1; i >= 2; --i)
        if (source[i] < 0x80 || source[i] > 0xBF)
            return false;
    // The second byte is handled apart from the later ones because its lower or upper limit
    // depends on the first byte.
    if (length >= 2) {
        UTF8 second = source[1];
        if (second > 0xBF)
            return false;
        // After E0 or F0 a low second byte would be an overlong form, after ED a high one would
        // encode a surrogate, and after F4 a high one would exceed 0x10FFFF. ED A0 80, for
        // example, would be U+D800 and is refused.
        switch (source[0]) {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xED:
            if (second > 0x9F)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second > 0x8F)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
        }
    }
    // 0x80 to 0xBF are continuation bytes and cannot start a sequence; C0 and C1 could only start
    // overlong forms of ASCII characters.
    if (source[0] >= 0x80 && source[0] < 0xC2)
        return false;
    if (source[0] > 0xF4)
        return false;
    return true;
}

// Reads *source before looking at the end, so the range must hold at least one byte.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    int length = static_cast<int>(trailingBytes(*source)) + 1;
    if (length > sourceEnd - source)
        return false;
    return isLegalUTF8(source, length);
}

unsigned getNumBytesForUTF8(UTF8 firstByte) { return trailingBytes(firstByte) + 1; }

// Needs a non-null text. Each sequence is validated before the cursor jumps over it, so a jump
// cannot skip the terminator. The bytes 61 C3 A9 count as 2.
int getUTF8StringLength(const UTF8* utf8)
{
    const UTF8* source = utf8;
    const UTF8* sourceEnd = utf8 + std::strlen(reinterpret_cast<const char*>(utf8));
    int count = 0;
    while (source < sourceEnd) {
        if (!isLegalUTF8Sequence(source, sourceEnd))
            return 0;
        source += getNumBytesForUTF8(*source);
        ++count;
    }
    return count;
}

long cc_utf8_strlen(const char* text)
{
    if (!text)
        return 0;
    return getUTF8StringLength(reinterpret_cast<const UTF8*>(text));
}

// Goes through the zero-terminated form, so counting stops at the first zero byte embedded in the
// string.
long cc_utf8_strlen(const std::string& text) { return cc_utf8_strlen(text.c_str()); }

bool hasUTF16ByteOrderMark(const char* bytes, size_t length)
{
    if (length < 2)
        return false;
    // Plain char may be signed, in which case a 0xFF byte would be negative and never equal 0xFF;
    // hence the casts.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        const unsigned extra = trailingBytes(*source);
        // Equivalent to asking whether extra + 1 bytes are missing, and it must precede
        // isLegalUTF8, which reads them all. With only E2 82 left, extra is 2 and 2 bytes remain,
        // so the input is exhausted.
        if (extra >= static_cast<size_t>(sourceEnd - source)) {
            result = sourceExhausted;
            break;
        }
        // This check does not look at flags: a malformed sequence stops the conversion in lenient
        // mode too, with source still on its first byte.
        if (!isLegalUTF8(source, static_cast<int>(extra) + 1)) {
            result = sourceIllegal;
            break;
        }
        // decode moves source past the character, so the start is kept to put the cursor back when
        // the output is full.
        const UTF8* start = source;
        UTF32 ch = decode(source, extra);
        if (target >= targetEnd) {
            source = start;
            result = targetExhausted;
            break;
        }
        if (ch <= kMaxBmp) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = start;
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<UTF16>(kReplacementChar);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > kMaxLegalUtf32) {
            if (flags == strictConversion) {
                source = start;
                result = sourceIllegal;
                break;
            }
            *target++ = static_cast<UTF16>(kReplacementChar);
        } else {
            // Both halves must fit, otherwise neither is written; a lone free slot stays unused
            // and the character is left for the next call.
            if (targetEnd - target < 2) {
                source = start;
                result = targetExhausted;
                break;
            }
            // U+1F600 becomes 0xF600 here; its upper bits, 0x3D, give D83D and its lower ten bits,
            // 0x200, give DE00.
            ch -= kHalfBase;
            *target++ = static_cast<UTF16>((ch >> kHalfShift) + kSurHighStart);
            *target++ = static_cast<UTF16>((ch & kHalfMask) + kSurLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Takes the same path as ConvertUTF8toUTF16, but a code point always needs exactly one output
// slot, so a single room check is enough.
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        const unsigned extra = trailingBytes(*source);
        if (extra >= static_cast<size_t>(sourceEnd - source)) {
            result = sourceExhausted;
            break;
        }
        if (!isLegalUTF8(source, static_cast<int>(extra) + 1)) {
            result = sourceIllegal;
            break;
        }
        const UTF8* start = source;
        UTF32 ch = decode(source, extra);
        if (target >= targetEnd) {
            source = start;
            result = targetExhausted;
            break;
        }
        if (ch <= kMaxLegalUtf32) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = start;
                    result = sourceIllegal;
                    break;
                }
                *target++ = kReplacementChar;
            } else {
                *target++ = ch;
            }
        } else {
            result = sourceIllegal;
            *target++ = kReplacementChar;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

namespace {

// Reads one code point from UTF-16, pairing surrogates. Returns false with
// the result set when the conversion has to stop at this unit.
bool readUtf16(const UTF16*& source, const UTF16* sourceEnd, ConversionFlags flags, UTF32& ch,
               ConversionResult& result)
{
    // The unit is consumed at once; each failing path below steps back by one so that the caller's
    // cursor names the unit that stopped it.
    ch = *source++;
    if (ch >= kSurHighStart && ch <= kSurHighEnd) {
        if (source < sourceEnd) {
            const UTF32 ch2 = *source;
            if (ch2 >= kSurLowStart && ch2 <= kSurLowEnd) {
                // Reverses the split made when writing a pair: D83D DE00 gives 0xF400 + 0x200 +
                // 0x10000 = 0x1F600. Only here is a second unit consumed. In lenient mode an
                // unpaired high surrogate is returned as it is, and the unit after it is read by
                // the next call.
                ch = ((ch - kSurHighStart) << kHalfShift) + (ch2 - kSurLowStart) + kHalfBase;
                ++source;
            } else if (flags == strictConversion) {
                --source;
                result = sourceIllegal;
                return false;
            }
        } else {
            // A high surrogate at the very end counts as unfinished rather than illegal, in both
            // modes, so a caller working in chunks can supply it again with its partner.
            --source;
            result = sourceExhausted;
            return false;
        }
    } else if (flags == strictConversion && ch >= kSurLowStart && ch <= kSurLowEnd) {
        --source;
        result = sourceIllegal;
        return false;
    }
    return true;
}

} // namespace

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        // readUtf16 may take one or two units, so stepping back by a fixed amount would not do
        // when the output turns out to be full.
        const UTF16* oldSource = source;
        UTF32 ch = 0;
        if (!readUtf16(source, sourceEnd, flags, ch, result))
            break;
        // The flag needs no check afterwards: the largest pair, DBFF DFFF, yields 0x10FFFF, so
        // encodedLength has nothing to replace. In lenient mode a lone surrogate is encoded as
        // three bytes.
        bool illegal = false;
        const unsigned bytes = encodedLength(ch, illegal);
        if (static_cast<size_t>(targetEnd - target) < bytes) {
            source = oldSource;
            result = targetExhausted;
            break;
        }
        encode(ch, bytes, target);
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        const UTF16* oldSource = source;
        UTF32 ch = 0;
        if (!readUtf16(source, sourceEnd, flags, ch, result))
            break;
        // Room is tested after reading, so an illegal or unfinished unit is reported ahead of a
        // full output.
        if (target >= targetEnd) {
            source = oldSource;
            result = targetExhausted;
            break;
        }
        *target++ = ch;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch = *source++;
        // Only strict mode stops at a surrogate; lenient mode writes it as a three-byte sequence.
        if (flags == strictConversion && isSurrogate(ch)) {
            --source;
            result = sourceIllegal;
            break;
        }
        bool illegal = false;
        const unsigned bytes = encodedLength(ch, illegal);
        if (static_cast<size_t>(targetEnd - target) < bytes) {
            --source;
            result = targetExhausted;
            break;
        }
        // ch is already U+FFFD at this point. It is written and the loop goes on in either mode,
        // so this result does not mean that the cursors stopped at the bad value.
        if (illegal)
            result = sourceIllegal;
        encode(ch, bytes, target);
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        // Tested before reading, so source needs no step back here, unlike the pair check further
        // down, which comes after the unit was consumed.
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        UTF32 ch = *source++;
        if (ch <= kMaxBmp) {
            // Lenient mode substitutes U+FFFD here, whereas ConvertUTF32toUTF8 lets the surrogate
            // through.
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    --source;
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<UTF16>(kReplacementChar);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > kMaxLegalUtf32) {
            if (flags == strictConversion)
                result = sourceIllegal;
            else
                *target++ = static_cast<UTF16>(kReplacementChar);
        } else {
            if (targetEnd - target < 2) {
                --source;
                result = targetExhausted;
                break;
            }
            ch -= kHalfBase;
            *target++ = static_cast<UTF16>((ch >> kHalfShift) + kSurHighStart);
            *target++ = static_cast<UTF16>((ch & kHalfMask) + kSurLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// One unit per source byte is enough room because no sequence yields more units than it has bytes;
// a 4-byte one gives two UTF-16 units. ResultPtr moves only on success and ErrorPtr is set only on
// failure, though units before the failure may already be in the buffer. ErrorPtr points into
// Source and is valid only as long as that string. For widths 2 and 4 ResultPtr must be aligned
// for the unit type.
bool ConvertUTF8toWide(unsigned WideCharWidth, const std::string& Source, char*& ResultPtr,
                       const UTF8*& ErrorPtr)
{
    CCAssert(WideCharWidth == 1 || WideCharWidth == 2 || WideCharWidth == 4, nullptr);
    ConversionResult result = conversionOK;
    const UTF8* sourceStart = reinterpret_cast<const UTF8*>(Source.data());
    const UTF8* sourceEnd = sourceStart + Source.size();
    if (WideCharWidth == 1) {
        const UTF8* pos = sourceStart;
        // The whole text is validated before the copy, so at this width nothing is written for
        // invalid input.
        if (!isLegalUTF8String(&pos, sourceEnd)) {
            result = sourceIllegal;
            ErrorPtr = pos;
        } else {
            std::memcpy(ResultPtr, Source.data(), Source.size());
            ResultPtr += Source.size();
        }
    } else if (WideCharWidth == 2) {
        UTF16* targetStart = reinterpret_cast<UTF16*>(ResultPtr);
        result = ConvertUTF8toUTF16(&sourceStart, sourceEnd, &targetStart, targetStart + Source.size(),
                                    strictConversion);
        if (result == conversionOK)
            ResultPtr = reinterpret_cast<char*>(targetStart);
        else
            ErrorPtr = sourceStart;
    } else {
        UTF32* targetStart = reinterpret_cast<UTF32*>(ResultPtr);
        result = ConvertUTF8toUTF32(&sourceStart, sourceEnd, &targetStart, targetStart + Source.size(),
                                    strictConversion);
        if (result == conversionOK)
            ResultPtr = reinterpret_cast<char*>(targetStart);
        else
            ErrorPtr = sourceStart;
    }
    CCAssert((result != targetExhausted) && "ConvertUTF8toUTFXX exhausted target buffer", nullptr);
    return result == conversionOK;
}

bool convertCodePointToUTF8(unsigned Source, char*& ResultPtr)
{
    const UTF32 value = Source;
    const UTF32* sourceStart = &value;
    // A local buffer takes the output because ConvertUTF32toUTF8 writes replacement bytes for an
    // out-of-range value even while reporting it as illegal. Copying only after conversionOK keeps
    // those bytes from the caller.
    UTF8 buffer[4];
    UTF8* targetStart = buffer;
    ConversionResult result =
        ConvertUTF32toUTF8(&sourceStart, sourceStart + 1, &targetStart, buffer + 4, strictConversion);
    if (result != conversionOK)
        return false;
    const size_t written = static_cast<size_t>(targetStart - buffer);
    std::memcpy(ResultPtr, buffer, written);
    ResultPtr += written;
    return true;
}

bool convertUTF16ToUTF8String(const std::u16string& Src, std::string& Out)
{
    CCAssert(Out.empty(), nullptr);
    // Must come before the look at Src[0] for the byte-order mark; an empty source is a success
    // with empty output.
    if (Src.empty())
        return true;

    std::u16string swapped;
    const char16_t* begin = Src.data();
    const char16_t* end = Src.data() + Src.size();
    // A byte-order mark in the other byte order: swap every unit first.
    if (Src[0] == 0xFFFE) {
        swapped.reserve(Src.size());
        for (char16_t unit : Src)
            swapped.push_back(static_cast<char16_t>(SwapByteOrder_16(unit)));
        begin = swapped.data();
        end = swapped.data() + swapped.size();
    }
    // After swapping, a 0xFFFE mark reads 0xFEFF as well, so this one test drops the mark for both
    // byte orders. A source holding nothing else succeeds with an empty Out.
    if (begin < end && *begin == 0xFEFF)
        ++begin;

    const UTF16* sourceStart = reinterpret_cast<const UTF16*>(begin);
    const UTF16* sourceEnd = reinterpret_cast<const UTF16*>(end);
    // More than the worst case: a single unit needs at most 3 bytes and a surrogate pair 4 for its
    // two units. The surplus is cut off once the written length is known.
    Out.resize(Src.size() * 4 + 1);
    UTF8* targetStart = reinterpret_cast<UTF8*>(Out.data());
    UTF8* targetEnd = targetStart + Out.size();
    ConversionResult CR = ConvertUTF16toUTF8(&sourceStart, sourceEnd, &targetStart, targetEnd, strictConversion);
    CCAssert(CR != targetExhausted, nullptr);
    // Covers an unpaired surrogate and also a high surrogate as the last unit. Out is cleared
    // because it still holds the enlarged buffer with partial output.
    if (CR != conversionOK) {
        Out.clear();
        return false;
    }
    Out.resize(static_cast<size_t>(reinterpret_cast<char*>(targetStart) - Out.data()));
    return true;
}

unsigned short* cc_utf8_to_utf16(const char* str, int* rUtf16Size)
{
    if (!str)
        return nullptr;
    const std::string source(str);
    // The trailing parentheses zero every slot, and the conversion fills at most source.size() of
    // them, so the text is terminated without a separate write.
    unsigned short* buffer = new unsigned short[source.size() + 1]();
    if (!source.empty()) {
        char* result = reinterpret_cast<char*>(buffer);
        const UTF8* error = nullptr;
        if (!ConvertUTF8toWide(2, source, result, error)) {
            delete[] buffer;
            return nullptr;
        }
    }
    // Counts up to the terminator and excludes it. On the null returns above, the caller's
    // variable keeps its old value.
    if (rUtf16Size)
        *rUtf16Size = cc_wcslen(buffer);
    return buffer;
}

char* cc_utf16_to_utf8(const unsigned short* str, int* rUtf8Size)
{
    if (!str)
        return nullptr;
    // The units are gathered into a string because convertUTF16ToUTF8String takes one; a leading
    // byte-order mark is therefore honoured and dropped here too.
    std::u16string source;
    for (const unsigned short* p = str; *p; ++p)
        source.push_back(static_cast<char16_t>(*p));
    std::string out;
    if (!source.empty() && !convertUTF16ToUTF8String(source, out))
        return nullptr;
    char* buffer = new char[out.size() + 1];
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    if (rUtf8Size)
        *rUtf8Size = static_cast<int>(out.size());
    return buffer;
}

// Needs a non-null, zero-terminated text. It counts units, so a surrogate pair adds 2.
int cc_wcslen(const unsigned short* str)
{
    int length = 0;
    while (str[length])
        ++length;
    return length;
}

// The terminator is not stored, so an empty text gives an empty vector. Null is not accepted.
std::vector<unsigned short> cc_utf16_vec_from_utf16_str(const unsigned short* str)
{
    std::vector<unsigned short> units;
    for (const unsigned short* p = str; *p; ++p)
        units.push_back(*p);
    return units;
}

// Includes the no-break space 0x00A0 and the ideographic space 0x3000; the zero-width space 0x200B
// falls just outside the range ending at 0x200A.
bool isspace_unicode(unsigned short ch)
{
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

// Judges a single unit, so characters stored as surrogate pairs are not recognised. Kana and
// Hangul syllables are included, and 0x3000 satisfies both this test and isspace_unicode.
bool iscjk_unicode(unsigned short ch)
{
    return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x30FF) || (ch >= 0x3100 && ch <= 0x31BF) ||
           (ch >= 0x31C0 && ch <= 0x4DFF) || (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F);
}

int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c)
{
    // i stays one above the inspected index so that the unsigned counter can end at 0 without
    // wrapping. For {5, 7, 7} and c = 7 the result is 0.
    for (size_t i = str.size(); i > 0; --i)
        if (str[i - 1] != c)
            return static_cast<int>(i - 1);
    return -1;
}

void cc_utf8_trim_ws(std::vector<unsigned short>* str)
{
    if (!str || str->empty() || !isspace_unicode(str->back()))
        return;
    // keep becomes the length to retain, and the tail goes in one erase. A text made up wholly of
    // white space ends up empty.
    size_t keep = str->size();
    while (keep > 0 && isspace_unicode((*str)[keep - 1]))
        --keep;
    str->erase(str->begin() + static_cast<std::ptrdiff_t>(keep), str->end());
}

void cc_utf8_trim_from(std::vector<unsigned short>* str, int index)
{
    // The sign is tested before the cast to an unsigned type. A -1 from cc_utf8_find_last_not_char
    // therefore changes nothing, while a valid index removes that unit as well: index 1 on three
    // units leaves one.
    if (!str || index < 0 || static_cast<size_t>(index) >= str->size())
        return;
    str->erase(str->begin() + index, str->end());
}

} // namespace engine2d
