// Number reading for MusicXML values. MusicXML writes tenths, alters,
// durations and tempos as decimals ("1683.36", "-0.5", "96.0"), so these are
// read as decimals and rounded where the model keeps whole numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads a decimal: white space around it, an optional sign, digits with at
// most one point and at least one digit. False for anything else (the value
// is then left unchanged).
bool mxlReadDecimal(const char* text, size_t length, double* value);
inline bool mxlReadDecimal(const std::string& text, double* value)
{
    return mxlReadDecimal(text.data(), text.size(), value);
}

// Rounds to the nearest whole number, halves away from zero (-0.5 gives -1),
// and saturates at the limits of int32; NaN gives 0.
int32_t mxlRoundToInt(double value);

// mxlReadDecimal followed by mxlRoundToInt.
bool mxlReadDecimalInt(const std::string& text, int32_t* value);

// Saturates a wide intermediate result to int32.
int32_t mxlSat32(int64_t value);
