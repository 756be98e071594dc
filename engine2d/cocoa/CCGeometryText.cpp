/*
 * Parses points, sizes and rectangles from brace-and-comma text. Points and sizes share one
 * splitter, which checks the shape and returns the two number texts unconverted. A rectangle is
 * first cut into its point half and its size half, and each half then goes through the same
 * splitter. A failure in the structure at any stage gives the zero value as a whole, not a partly
 * filled result.
 */
#include "cocoa/CCGeometryText.h"

#include <cstdlib>
#include <string>

namespace engine2d {

namespace {

// Splits "{a,b}" into its two pieces, each kept unchanged (blanks
// included). Text before the first '{' and after the first '}' is ignored.
// Fails unless there are exactly two non-empty pieces between the braces.
bool splitWithForm(const std::string& content, std::string& first, std::string& second)
{
    if (content.empty()) {
        return false;
    }
    size_t nPosLeft = content.find('{');
    size_t nPosRight = content.find('}');
    if (nPosLeft == std::string::npos || nPosRight == std::string::npos || nPosLeft > nPosRight) {
        return false;
    }
    std::string pair = content.substr(nPosLeft + 1, nPosRight - nPosLeft - 1);
    // Rejects nested braces, so a whole rectangle text does not pass as a pair: "{{1,2},{3,4}}"
    // yields "{1,2" here.
    if (pair.empty() || pair.find('{') != std::string::npos || pair.find('}') != std::string::npos) {
        return false;
    }
    size_t nComma = pair.find(',');
    // Exactly one comma is accepted: "{1}" and "{1,2,3}" both fail.
    if (nComma == std::string::npos || pair.find(',', nComma + 1) != std::string::npos) {
        return false;
    }
    // The outputs are written even when the emptiness test below then fails, as for "{,2}", so
    // callers use them only after a true result.
    first = pair.substr(0, nComma);
    second = pair.substr(nComma + 1);
    return !first.empty() && !second.empty();
}

float readFloat(const std::string& text)
{
    // atof skips leading blanks and stops at the first character that does not fit, so " 12px"
    // reads as 12 and "abc" as 0. Bad digits therefore do not fail the parse.
    return static_cast<float>(std::atof(text.c_str()));
}

} // namespace

CCPoint CCPointFromString(const char* pszContent)
{
    std::string first;
    std::string second;
    // The null test must come first, since the call builds a std::string from the pointer.
    if (!pszContent || !splitWithForm(pszContent, first, second)) {
        return CCPointZero;
    }
    return CCPoint(readFloat(first), readFloat(second));
}

CCSize CCSizeFromString(const char* pszContent)
{
    std::string first;
    std::string second;
    if (!pszContent || !splitWithForm(pszContent, first, second)) {
        return CCSizeZero;
    }
    return CCSize(readFloat(first), readFloat(second));
}

CCRect CCRectFromString(const char* pszContent)
{
    if (!pszContent) {
        return CCRectZero;
    }
    std::string content = pszContent;

    // The rectangle's text runs from the first '{' to the third '}'.
    size_t nPosLeft = content.find('{');
    size_t nPosRight = content.find('}');
    for (int i = 1; i < 3 && nPosRight != std::string::npos; ++i) {
        nPosRight = content.find('}', nPosRight + 1);
    }
    if (nPosLeft == std::string::npos || nPosRight == std::string::npos || nPosRight < nPosLeft) {
        return CCRectZero;
    }
    // Drops the outer braces: "{{1,2},{3,4}}" becomes "{1,2},{3,4}".
    content = content.substr(nPosLeft + 1, nPosRight - nPosLeft - 1);

    // The point part ends at the first ',' after its '}'.
    size_t nPointEnd = content.find('}');
    if (nPointEnd == std::string::npos) {
        return CCRectZero;
    }
    // Searching from the closing brace skips the comma inside the point. In "{1,2},{3,4}" the
    // brace is at 4 and the comma found at 5, giving "{1,2}" and "{3,4}".
    nPointEnd = content.find(',', nPointEnd);
    if (nPointEnd == std::string::npos) {
        return CCRectZero;
    }
    std::string pointStr = content.substr(0, nPointEnd);
    std::string sizeStr = content.substr(nPointEnd + 1);

    std::string x, y, width, height;
    if (!splitWithForm(pointStr, x, y) || !splitWithForm(sizeStr, width, height)) {
        return CCRectZero;
    }
    return CCRect(readFloat(x), readFloat(y), readFloat(width), readFloat(height));
}

} // namespace engine2d
