#pragma once
// UTF-8 at the byte level: writing a code point, and checking sequences the
// strict way (no overlong forms, no surrogate halves, nothing above U+10FFFF,
// no sequence cut short).
//
// Pure functions: no I/O, safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends the code point as one to four bytes of UTF-8. The caller passes a
// code point (at most U+10FFFF); surrogate halves are written as they are, so
// callers that may hold one replace it first.
void appendUtf8(std::string& out, uint32_t code);

// The length (1 to 4) of the valid UTF-8 sequence starting at text[pos], or 0
// when none starts there: a stray continuation byte, a lead byte that starts
// only overlong forms or values above U+10FFFF, an encoded surrogate half,
// or a sequence cut short by the end of the text. pos must be inside text.
size_t utf8SequenceLength(std::string_view text, size_t pos);

// True when the whole text is valid UTF-8 (the empty text is).
bool isValidUtf8(std::string_view text);
