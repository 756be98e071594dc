// A check that XML text is well-formed before the pull parser reads it, so
// that a damaged file is refused with the line of its first fault instead of
// being read in part.
#pragma once

#include <cstddef>
#include <string>

// True when the text holds one root element whose tags nest and close,
// with quoted attribute values and closed comments, CDATA sections,
// processing instructions and document-type declaration. Otherwise false,
// with "line N: what is wrong" in the problem text.
bool mxlCheckWellFormed(const char* text, size_t length, std::string* problem);
