// Reading points, sizes and rectangles from their text forms {x,y} and
// {{x,y},{w,h}}, as sprite-sheet property lists write them. Each number is
// read with atof; absent or malformed text gives the zero value.
#pragma once

#include "cocoa/CCGeometry.h"

namespace engine2d {

CCPoint CCPointFromString(const char* pszContent);
CCSize CCSizeFromString(const char* pszContent);
CCRect CCRectFromString(const char* pszContent);

} // namespace engine2d
