#include "MxlNumbers.h"

#include <cmath>
#include <limits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

} // namespace

bool mxlReadDecimal(const char* text, size_t length, double* value)
{
    if (!text)
        return false;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (begin == end)
        return false;

    bool negative = false;
    if (text[begin] == '+' || text[begin] == '-') {
        negative = text[begin] == '-';
        ++begin;
    }
    // Digits are gathered into a whole number and scaled once at the end, so
    // that values such as 1683.36 come out as the nearest double.
    uint64_t mantissa = 0;
    int digits = 0;      // significant digits kept in the mantissa
    int scale = 0;       // power of ten the mantissa is to be multiplied by
    bool seenPoint = false;
    bool seenDigit = false;
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c == '.') {
            if (seenPoint)
                return false;
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        seenDigit = true;
        if (digits < 18) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (mantissa != 0)
                ++digits;
            if (seenPoint)
                --scale;
        } else if (!seenPoint) {
            ++scale; // digits beyond the precision kept still count as places
        }
    }
    if (!seenDigit)
        return false;
    double result = static_cast<double>(mantissa);
    if (scale < 0)
        result /= std::pow(10.0, -scale);
    else if (scale > 0)
        result *= std::pow(10.0, scale);
    *value = negative ? -result : result;
    return true;
}

int32_t mxlRoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    double r = std::round(value);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

bool mxlReadDecimalInt(const std::string& text, int32_t* value)
{
    double d = 0.0;
    if (!mxlReadDecimal(text, &d))
        return false;
    *value = mxlRoundToInt(d);
    return true;
}

int32_t mxlSat32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
