/*
 * Reads and writes typed settings, moving old XML values into the preferences as they are met. A
 * getter looks in the legacy file first; a value found there is converted, handed to the matching
 * setter and returned, otherwise the preferences and then the default decide. Each setter removes
 * the key from the legacy file before storing, because an entry left there would win over the new
 * value on the next read. The XML path is shared static state and must be set before the legacy
 * file can be found.
 */
#include "support/user_default/CCUserDefault.h"

#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/ccUTF8.h"

#include "WFFileUtils.h"
#include "WFPrefs.h"

#include <tinyxml2.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace engine2d {

CCUserDefault* CCUserDefault::m_spUserDefault = nullptr;
std::string CCUserDefault::m_sFilePath;
bool CCUserDefault::m_sbIsFilePathInitialized = false;

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const char kXmlFileName[] = "UserDefault.xml";

// Keys and texts are UTF-8; the preferences store keeps code points. Bytes
// that are not UTF-8 are kept one character per byte.
std::wstring toWide(const std::string& text)
{
    // One unit per byte is enough room, as no code point takes less than one byte: the two bytes
    // of an accented letter fill one unit.
    std::vector<UTF32> units(text.size());
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF32* target = units.data();
    if (ConvertUTF8toUTF32(&source, source + text.size(), &target, units.data() + units.size(),
                           strictConversion) != conversionOK)
        return widenPath(text);
    // The converter advanced target, so its distance from the start is the number of code points
    // written.
    return std::wstring(units.begin(), units.begin() + (target - units.data()));
}

std::string toUtf8(const std::wstring& text)
{
    std::vector<UTF32> units(text.begin(), text.end());
    // A code point needs at most four bytes in UTF-8; the unused tail is cut off after the
    // conversion.
    std::string out(text.size() * 4, '\0');
    const UTF32* source = units.data();
    UTF8* target = reinterpret_cast<UTF8*>(out.data());
    ConvertUTF32toUTF8(&source, source + units.size(), &target, target + out.size(), lenientConversion);
    out.resize(static_cast<size_t>(reinterpret_cast<char*>(target) - out.data()));
    return out;
}

// The leading number of a text, as a number object would read it: leading
// white space skipped, then the longest number; 0 when there is none.
double leadingNumber(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return 0.0;
    // from_chars does not accept a leading plus sign, so it is stepped over here: "+12abc" gives
    // 12.
    if (text[start] == '+')
        ++start;
    double value = 0.0;
    auto r = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // A number outside the range of double also reports an error and gives 0.
    return r.ec == std::errc() ? value : 0.0;
}

// Clamps before converting, since casting a double that does not fit an int is undefined.
// 3000000000 gives INT_MAX, while 2.9 gives 2 and -2.9 gives -2.
int toInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Leaves text untouched and returns false for a null key or one the preferences do not hold.
bool storedText(const char* pKey, std::string& text)
{
    std::wstring wide;
    if (!pKey || !prefsGetString(toWide(pKey), wide))
        return false;
    text = toUtf8(wide);
    return true;
}

std::string doubleText(double value)
{
    // The shortest form of a double has at most 24 characters, so the result of to_chars is not
    // checked. Neither it nor from_chars depends on the locale.
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// The child of the legacy file's root named by the key, with the document
// that holds it; null when the file does not exist, cannot be read or has
// no such element. A root without children makes the file go.
XMLElement* getXMLNodeForKey(const char* pKey, std::unique_ptr<XMLDocument>& doc)
{
    if (!CCUserDefault::isXMLFileExist() || !pKey)
        return nullptr;
    // The returned element belongs to this document, so the caller must keep doc alive while using
    // it. Whitespace is preserved because it may be part of a saved string.
    doc = std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::string& path = CCUserDefault::getXMLFilePath();
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
    if (!data) {
        std::fprintf(stderr, "can not read xml file\n");
        return nullptr;
    }
    doc->Parse(reinterpret_cast<const char*>(data), size);
    // Parse works on its own copy of the text, so the buffer can go before the tree is walked.
    delete[] data;
    XMLElement* root = doc->RootElement();
    if (!root) {
        std::fprintf(stderr, "read root node error\n");
        return nullptr;
    }
    XMLElement* node = root->FirstChildElement();
    if (!node) {
        std::remove(path.c_str());
        return nullptr;
    }
    // The first element with the name wins when the key occurs twice.
    for (; node; node = node->NextSiblingElement())
        if (std::strcmp(node->Value(), pKey) == 0)
            return node;
    return nullptr;
}

// Removes the element and rewrites the legacy file without it.
void deleteNode(std::unique_ptr<XMLDocument>& doc, XMLElement* node)
{
    if (!node || !doc)
        return;
    // This frees the element, so the caller's node pointer must not be used afterwards.
    doc->DeleteNode(node);
    tinyxml2::XMLPrinter printer;
    doc->Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file.
    const int size = printer.CStrSize();
    ccWriteFileAtomically(CCUserDefault::getXMLFilePath(),
                          std::string(printer.CStr(), size > 0 ? static_cast<size_t>(size - 1) : 0));
    doc.reset();
}

void deleteValueForKeyInXML(const char* pKey)
{
    // Parses the file afresh on each call, so it sees what earlier removals wrote.
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = getXMLNodeForKey(pKey, doc);
    deleteNode(doc, node);
}

// The legacy text of the key, moved out of the file: true with the text
// when the element had a first child. The caller stores the value in the
// preferences (which removes the key from the file as well).
bool takeLegacyText(const char* pKey, std::unique_ptr<XMLDocument>& doc, XMLElement*& node, std::string& text)
{
    node = getXMLNodeForKey(pKey, doc);
    if (!node)
        return false;
    const tinyxml2::XMLNode* first = node->FirstChild();
    // An element without content, such as an empty string's, is dropped from the file and counts
    // as not found, so the getter goes on to the preferences.
    if (!first) {
        deleteNode(doc, node);
        node = nullptr;
        return false;
    }
    text = first->Value() ? first->Value() : "";
    return true;
}

} // namespace

CCUserDefault* CCUserDefault::sharedUserDefault()
{
    // Comes first because an empty path makes every lookup treat the legacy file as missing.
    initXMLFilePath();
    // One object for the life of the process: purging only forgets it, so
    // a pointer kept by a caller never dangles.
    static CCUserDefault instance;
    if (!m_spUserDefault)
        m_spUserDefault = &instance;
    return m_spUserDefault;
}

void CCUserDefault::purgeSharedUserDefault() { m_spUserDefault = nullptr; }

void CCUserDefault::initXMLFilePath()
{
    // The flag is also set by setXMLFilePath, so a path chosen before the first sharedUserDefault
    // call is not overwritten.
    if (m_sbIsFilePathInitialized)
        return;
    m_sFilePath = CCFileUtils::sharedFileUtils()->getWritablePath() + kXmlFileName;
    m_sbIsFilePathInitialized = true;
}

const std::string& CCUserDefault::getXMLFilePath() { return m_sFilePath; }

void CCUserDefault::setXMLFilePath(const std::string& path)
{
    m_sFilePath = path;
    m_sbIsFilePathInitialized = true;
}

bool CCUserDefault::isXMLFileExist()
{
    if (m_sFilePath.empty())
        return false;
    // The test is an actual open for reading, so a file that exists but cannot be read counts as
    // missing too.
    FILE* fp = std::fopen(m_sFilePath.c_str(), "r");
    if (!fp)
        return false;
    std::fclose(fp);
    return true;
}

bool CCUserDefault::createXMLFile() { return false; }

bool CCUserDefault::getBoolForKey(const char* pKey) { return getBoolForKey(pKey, false); }

bool CCUserDefault::getBoolForKey(const char* pKey, bool defaultValue)
{
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        // Only the exact text "true" counts; "1" or "True" gives false.
        const bool value = text == "true";
        // The setter parses the file again and removes the key there. The document held here still
        // contains the node, so the deleteNode below works on valid memory and writes the same
        // remaining entries once more.
        setBoolForKey(pKey, value);
        flush();
        deleteNode(doc, node);
        return value;
    }
    bool value = defaultValue;
    // Only a successful read returns value; otherwise the caller's default is returned whatever
    // happened to value.
    if (pKey && prefsGetBool(toWide(pKey), value))
        return value;
    return defaultValue;
}

int CCUserDefault::getIntegerForKey(const char* pKey) { return getIntegerForKey(pKey, 0); }

int CCUserDefault::getIntegerForKey(const char* pKey, int defaultValue)
{
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        // atoi stops at the first character that is not a digit, so "12abc" moves over as 12, and
        // text without a number as 0.
        const int value = std::atoi(text.c_str());
        setIntegerForKey(pKey, value);
        flush();
        deleteNode(doc, node);
        return value;
    }
    std::string stored;
    // Going through double loses nothing, as it holds every 32-bit integer exactly. Text with a
    // fraction is cut towards zero: "3.7" gives 3. Stored text without a number gives 0, not the
    // default.
    if (storedText(pKey, stored))
        return toInt(leadingNumber(stored));
    return defaultValue;
}

float CCUserDefault::getFloatForKey(const char* pKey) { return getFloatForKey(pKey, 0.0f); }

float CCUserDefault::getFloatForKey(const char* pKey, float defaultValue)
{
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        // Parsed as double and then narrowed, by the same route as text coming from the
        // preferences below.
        const float value = static_cast<float>(leadingNumber(text));
        setFloatForKey(pKey, value);
        flush();
        deleteNode(doc, node);
        return value;
    }
    std::string stored;
    if (storedText(pKey, stored))
        return static_cast<float>(leadingNumber(stored));
    return defaultValue;
}

double CCUserDefault::getDoubleForKey(const char* pKey) { return getDoubleForKey(pKey, 0.0); }

double CCUserDefault::getDoubleForKey(const char* pKey, double defaultValue)
{
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        // Uses the same parser as stored text, so a value reads the same before and after it
        // moves.
        const double value = leadingNumber(text);
        setDoubleForKey(pKey, value);
        flush();
        deleteNode(doc, node);
        return value;
    }
    std::string stored;
    if (storedText(pKey, stored))
        return leadingNumber(stored);
    return defaultValue;
}

std::string CCUserDefault::getStringForKey(const char* pKey) { return getStringForKey(pKey, std::string()); }

std::string CCUserDefault::getStringForKey(const char* pKey, const std::string& defaultValue)
{
    std::unique_ptr<XMLDocument> doc;
    XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        // The text moves over unconverted; the copy in text stays valid after the document is
        // gone.
        setStringForKey(pKey, text);
        flush();
        deleteNode(doc, node);
        return text;
    }
    std::string stored;
    if (storedText(pKey, stored))
        return stored;
    return defaultValue;
}

void CCUserDefault::setBoolForKey(const char* pKey, bool value)
{
    if (!pKey)
        return;
    // Done before storing: getters ask the legacy file first and would otherwise bring the old
    // value back over this one.
    deleteValueForKeyInXML(pKey);
    prefsSetBool(toWide(pKey), value);
}

void CCUserDefault::setIntegerForKey(const char* pKey, int value)
{
    if (!pKey)
        return;
    deleteValueForKeyInXML(pKey);
    // Kept as decimal text: every 32-bit integer survives exactly.
    prefsSetString(toWide(pKey), std::to_wstring(value));
}

void CCUserDefault::setFloatForKey(const char* pKey, float value)
{
    if (!pKey)
        return;
    deleteValueForKeyInXML(pKey);
    prefsSetFloat(toWide(pKey), value);
}

void CCUserDefault::setDoubleForKey(const char* pKey, double value)
{
    if (!pKey)
        return;
    deleteValueForKeyInXML(pKey);
    // Kept as the shortest text that reads back as the same double.
    prefsSetString(toWide(pKey), toWide(doubleText(value)));
}

void CCUserDefault::setStringForKey(const char* pKey, const std::string& value)
{
    if (!pKey)
        return;
    deleteValueForKeyInXML(pKey);
    prefsSetString(toWide(pKey), toWide(value));
}

void CCUserDefault::flush() {}

} // namespace engine2d
