// Text conversion between UTF-8, UTF-16 and UTF-32, measurement of UTF-8
// text, and helpers for UTF-16 text held in a vector of 16-bit units (used
// by the bitmap-font label when it breaks lines).
//
// The low-level routines follow the classic ConvertUTF contract: each takes
// the input cursor and end, the output cursor and end and a mode; on return
// both cursors point just past what was consumed and written, and when the
// conversion stops early the input cursor points at the start of the
// character that stopped it. UTF-16 units are in native byte order.
//
// No state is kept: every function may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine2d {

using UTF32 = uint32_t;
using UTF16 = uint16_t;
using UTF8 = uint8_t;

enum ConversionResult {
    conversionOK = 0,    // every character converted
    sourceExhausted = 1, // the input ends inside a character
    targetExhausted = 2, // no room left in the output
    sourceIllegal = 3,   // an invalid sequence or code point
};

enum ConversionFlags {
    strictConversion = 0,  // invalid input stops the conversion
    lenientConversion = 1, // invalid code points become U+FFFD or pass (per routine)
};

// Validity and measurement.
// True when the 1 to 4 bytes form one valid UTF-8 sequence.
bool isLegalUTF8(const UTF8* source, int length);
// False when the sequence announced by *source does not fit before sourceEnd.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
// 1 plus the trailing-byte count announced by a first byte (1 to 6).
unsigned getNumBytesForUTF8(UTF8 firstByte);
// Code points of a zero-terminated text; 0 for an empty text and for any
// text holding an incomplete or invalid sequence.
int getUTF8StringLength(const UTF8* utf8);
// getUTF8StringLength of the text; 0 for a null pointer.
long cc_utf8_strlen(const char* text);
long cc_utf8_strlen(const std::string& text);
// True for the byte-order marks FF FE and FE FF at the start.
bool hasUTF16ByteOrderMark(const char* bytes, size_t length);

// Low-level conversions.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags);

// String-level conversions.
// Converts the whole source into units of the given width (1, 2 or 4 bytes)
// written at resultPtr, which must have room for source.size() units.
// True when everything converted; resultPtr then points past the last unit.
// On failure errorPtr points at where the conversion stopped.
bool ConvertUTF8toWide(unsigned WideCharWidth, const std::string& Source, char*& ResultPtr,
                       const UTF8*& ErrorPtr);
// Writes one code point (strictly) and advances ResultPtr; false, with
// nothing advanced, for an invalid code point. ResultPtr needs 4 bytes.
bool convertCodePointToUTF8(unsigned Source, char*& ResultPtr);
// Out must be empty. A leading byte-order mark is honoured (0xFFFE swaps
// every unit) and dropped. False, with Out empty, on invalid input.
bool convertUTF16ToUTF8String(const std::u16string& Src, std::string& Out);
// A new zero-terminated UTF-16 copy of a zero-terminated UTF-8 text (delete
// with delete[]), or null for a null or invalid text. *rUtf16Size, when
// given, receives the number of units.
unsigned short* cc_utf8_to_utf16(const char* str, int* rUtf16Size = nullptr);
// A new zero-terminated UTF-8 copy of a zero-terminated UTF-16 text (delete
// with delete[]), or null for a null or invalid text. *rUtf8Size, when
// given, receives the byte count.
char* cc_utf16_to_utf8(const unsigned short* str, int* rUtf8Size = nullptr);

// UTF-16 text helpers.
int cc_wcslen(const unsigned short* str);
std::vector<unsigned short> cc_utf16_vec_from_utf16_str(const unsigned short* str);
bool isspace_unicode(unsigned short ch);
bool iscjk_unicode(unsigned short ch);
// Index of the last unit that differs from c; -1 when none does.
int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c);
// Removes a trailing run of white space (nothing when the last unit is not
// white space).
void cc_utf8_trim_ws(std::vector<unsigned short>* str);
// Erases from index to the end when 0 <= index < size.
void cc_utf8_trim_from(std::vector<unsigned short>* str, int index);
inline UTF16 SwapByteOrder_16(UTF16 value) { return static_cast<UTF16>((value >> 8) | (value << 8)); }

} // namespace engine2d
