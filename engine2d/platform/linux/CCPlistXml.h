// Property lists in their XML form, read into and written from the engine's
// containers.
//
// Reading: dictionary -> CCDictionary (string keys), array -> CCArray,
// string -> CCString; integer, real, true and false -> CCString holding the
// number's text ("3", "1.5", "1", "0"); data, date and anything unknown are
// skipped. Writing: CCDictionary -> dict (integer keys under their decimal
// text), CCArray -> array, CCString -> string; other objects (CCInteger,
// CCFloat, CCDouble, CCBool, sets, nodes) are skipped.
//
// Readers take bytes in memory and never fail: malformed input gives an
// empty container (or the part read before a malformed entry is skipped).
#pragma once

#include <cstddef>
#include <string>

namespace engine2d {

class CCArray;
class CCDictionary;

// A new dictionary (or array) owned by the caller; empty when the text is
// not a property list whose top value is a dictionary (an array).
CCDictionary* ccPlistDictionaryFromXml(const char* data, size_t size);
CCArray* ccPlistArrayFromXml(const char* data, size_t size);

// The XML text of a property list holding the dictionary. False when the
// containers nest deeper than 512 levels (which a cycle would).
bool ccPlistXmlFromDictionary(CCDictionary* dict, std::string& out);

} // namespace engine2d
