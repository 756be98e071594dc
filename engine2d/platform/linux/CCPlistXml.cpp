/*
 * Converts between property-list XML and the engine's containers with tinyxml2. For reading,
 * topValue parses the bytes and picks the top element, then readDictionary and readArray recurse
 * through readValue, which builds one object per element. Writing mirrors this: writeDictionary
 * and writeValue call each other while streaming into one XMLPrinter, and the text is handed out
 * only if the whole walk succeeds. A depth counter starting at 0 bounds both directions. Numbers
 * and booleans become CCString when read, so writing them back yields string elements: an integer
 * 3 returns as the string "3".
 */
#include "platform/linux/CCPlistXml.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>

namespace engine2d {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Containers nested deeper than this are not followed (a cycle would
// otherwise never end).
const int kMaxDepth = 512;

const char* textOf(const XMLElement* element)
{
    // GetText gives null for an element such as <string/>; callers build a std::string from the
    // result, which must not be null.
    const char* text = element->GetText();
    return text ? text : "";
}

std::string trimmed(const char* text)
{
    std::string s(text);
    const char* space = " \t\r\n";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    // The last position exists because a non-space was found above. For " 42\n" first is 1 and the
    // last is 2, so 2 characters are kept.
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The number's text as the platform's number objects print it; false when
// the element holds no number.
bool integerText(const char* text, std::string& out)
{
    std::string s = trimmed(text);
    // from_chars accepts no leading plus sign, so "+5" is parsed as "5".
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    long long signedValue = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), signedValue);
    // The whole text must be consumed: "12px" stops at "p" and is refused. Printing the parsed
    // value also normalises it, so "007" becomes "7".
    if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) {
        out = std::to_string(signedValue);
        return true;
    }
    // Second try for values above the signed range, such as 9223372036854775808. A negative number
    // too small for the first try fails here too, since unsigned parsing takes no minus sign.
    unsigned long long unsignedValue = 0;
    r = std::from_chars(s.data(), s.data() + s.size(), unsignedValue);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) {
        out = std::to_string(unsignedValue);
        return true;
    }
    return false;
}

// Parses and reprints a double without regard to the locale, so the decimal separator is always a
// point. to_chars writes the shortest text that reads back to the same value: "1.50" becomes "1.5"
// and "2.0" becomes "2". Out-of-range input such as "1e999" is refused.
bool realText(const char* text, std::string& out)
{
    std::string s = trimmed(text);
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double value = 0.0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    char buffer[64];
    auto w = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.assign(buffer, w.ptr);
    return true;
}

CCObject* readValue(const XMLElement* element, int depth);

CCDictionary* readDictionary(const XMLElement* element, int depth)
{
    CCDictionary* dict = new CCDictionary();
    // The limit yields an empty dictionary rather than null, so the parent still stores an entry
    // under its key.
    if (depth > kMaxDepth)
        return dict;
    const XMLElement* child = element->FirstChildElement();
    while (child) {
        // An element standing where a key is expected is passed over, and pairing resumes at the
        // next key.
        if (std::strcmp(child->Name(), "key") != 0) {
            child = child->NextSiblingElement();
            continue;
        }
        const std::string key = textOf(child);
        const XMLElement* value = child->NextSiblingElement();
        if (!value)
            break;
        if (std::strcmp(value->Name(), "key") == 0) {
            // A key without a value: the next key starts afresh.
            child = value;
            continue;
        }
        if (CCObject* object = readValue(value, depth + 1)) {
            // The reference from readValue is released only after insertion, when the dictionary
            // holds the object.
            dict->setObject(object, key);
            object->release();
        }
        // Steps past the value even when readValue gave nothing, so an unsupported value drops out
        // together with its key and later pairs stay aligned.
        child = value->NextSiblingElement();
    }
    return dict;
}

CCArray* readArray(const XMLElement* element, int depth)
{
    CCArray* array = new CCArray();
    if (depth > kMaxDepth)
        return array;
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Skipped elements leave no gap: a string, a date and a string give two items, the second
        // string at index 1.
        if (CCObject* object = readValue(child, depth + 1)) {
            array->addObject(object);
            object->release();
        }
    }
    return array;
}

// A new object owned by the caller, or nothing for a value without an
// engine form.
CCObject* readValue(const XMLElement* element, int depth)
{
    const char* name = element->Name();
    if (std::strcmp(name, "dict") == 0)
        return readDictionary(element, depth);
    if (std::strcmp(name, "array") == 0)
        return readArray(element, depth);
    if (std::strcmp(name, "string") == 0)
        return new CCString(textOf(element));
    std::string number;
    if (std::strcmp(name, "integer") == 0)
        return integerText(textOf(element), number) ? new CCString(number) : nullptr;
    if (std::strcmp(name, "real") == 0)
        return realText(textOf(element), number) ? new CCString(number) : nullptr;
    if (std::strcmp(name, "true") == 0)
        return new CCString("1");
    if (std::strcmp(name, "false") == 0)
        return new CCString("0");
    return nullptr;
}

// The top value of the document when it has the wanted kind.
const XMLElement* topValue(XMLDocument& doc, const char* data, size_t size, const char* kind)
{
    if (!data || size == 0 || doc.Parse(data, size) != tinyxml2::XML_SUCCESS)
        return nullptr;
    const XMLElement* top = doc.RootElement();
    // The plist wrapper is optional; a bare dict or array root is accepted too. Only the wrapper's
    // first child element counts.
    if (top && std::strcmp(top->Name(), "plist") == 0)
        top = top->FirstChildElement();
    if (!top || std::strcmp(top->Name(), kind) != 0)
        return nullptr;
    // The element belongs to doc, so the caller must keep doc alive while reading from it.
    return top;
}

bool writeValue(tinyxml2::XMLPrinter& printer, CCObject* object, int depth);

bool writeDictionary(tinyxml2::XMLPrinter& printer, CCDictionary* dict, int depth)
{
    // Tested before anything is opened: a container at depth 512 is written, one at 513 fails the
    // whole document. Unlike reading, nothing is silently cut off.
    if (depth > kMaxDepth)
        return false;
    printer.OpenElement("dict");
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(dict, element)
    {
        CCObject* object = element->getObject();
        // Must come before the key is written, because writeValue emits nothing for other types
        // and would leave a key without a value.
        if (!dynamic_cast<CCDictionary*>(object) && !dynamic_cast<CCArray*>(object) &&
            !dynamic_cast<CCString*>(object))
            continue;
        // Integer keys are written as their decimal text.
        const std::string key = dict->m_eDictType == CCDictionary::kCCDictInt
                                    ? std::to_string(element->getIntKey())
                                    : std::string(element->getStrKey(), element->getStrKeyLength());
        printer.OpenElement("key");
        printer.PushText(key.c_str());
        printer.CloseElement();
        if (!writeValue(printer, object, depth + 1))
            return false;
    }
    printer.CloseElement();
    return true;
}

// Returns false only for excessive depth. An object of another type writes nothing and still
// counts as success, so array items of such types vanish and later ones move up.
bool writeValue(tinyxml2::XMLPrinter& printer, CCObject* object, int depth)
{
    if (CCDictionary* dict = dynamic_cast<CCDictionary*>(object))
        return writeDictionary(printer, dict, depth);
    if (CCArray* array = dynamic_cast<CCArray*>(object)) {
        if (depth > kMaxDepth)
            return false;
        printer.OpenElement("array");
        CCObject* item = nullptr;
        CCARRAY_FOREACH(array, item)
        {
            if (!writeValue(printer, item, depth + 1))
                return false;
        }
        printer.CloseElement();
        return true;
    }
    if (CCString* text = dynamic_cast<CCString*>(object)) {
        printer.OpenElement("string");
        printer.PushText(text->getCString());
        printer.CloseElement();
    }
    return true;
}

} // namespace

CCDictionary* ccPlistDictionaryFromXml(const char* data, size_t size)
{
    // Entities such as &amp; are decoded, and spaces around string text are kept; that is why the
    // number readers trim for themselves.
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = topValue(doc, data, size, "dict");
    // Failure and an empty dict look the same to the caller, who owns a new object in both cases.
    return top ? readDictionary(top, 0) : new CCDictionary();
}

CCArray* ccPlistArrayFromXml(const char* data, size_t size)
{
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = topValue(doc, data, size, "array");
    return top ? readArray(top, 0) : new CCArray();
}

bool ccPlistXmlFromDictionary(CCDictionary* dict, std::string& out)
{
    if (!dict)
        return false;
    tinyxml2::XMLPrinter printer;
    printer.PushHeader(false, true);
    // PushUnknown adds the surrounding "<!" and ">" itself.
    printer.PushUnknown("DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    printer.OpenElement("plist");
    // Attributes have to follow OpenElement directly, before any content closes the start tag.
    printer.PushAttribute("version", "1.0");
    // On failure the half-written printer is discarded and `out` keeps its previous content.
    if (!writeDictionary(printer, dict, 0))
        return false;
    printer.CloseElement();
    // CStrSize counts the terminating null, so 4 means 3 characters of text; the test for 0 keeps
    // the subtraction from going negative.
    out.assign(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
    return true;
}

} // namespace engine2d
