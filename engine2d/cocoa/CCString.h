// An engine object holding a byte string (no encoding imposed), with numeric
// and boolean readings. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <cstdarg>
#include <string>

namespace engine2d {

class CCString : public CCObject {
public:
    CCString();
    CCString(const char* str);
    CCString(const std::string& str);
    // Copies the other's text read as a zero-terminated string.
    CCString(const CCString& str);
    ~CCString() override;

    CCString& operator=(const CCString& other);

    // Formatting writes at most 102399 characters (longer output is cut).
    // False, with the text unchanged, when the work buffer cannot be had.
    bool initWithFormatAndValist(const char* format, va_list ap)
        __attribute__((format(printf, 2, 0)));
    // Empties the text, then formats.
    bool initWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // 0 for empty text, else atoi of the text.
    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // False for empty text, "0" and "false"; true for anything else.
    bool boolValue() const;

    const char* getCString() const { return m_sString.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(m_sString.length()); }
    // strcmp of the text with the given string.
    int compare(const char* str) const;

    // A new string from the text read as a zero-terminated string.
    CCObject* copyWithZone(CCZone* pZone) override;
    // True only for a CCString with byte-for-byte equal text.
    bool isEqual(const CCObject* pObject) override;
    void acceptVisitor(CCDataVisitor& visitor) override;

    // Create functions: the result is autoreleased.
    static CCString* create(const std::string& str);
    // Always returns a string; its text stays empty when formatting failed.
    static CCString* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The bytes up to the first zero byte; nothing for absent data.
    static CCString* createWithData(const unsigned char* pData, unsigned long nLen);
    // The whole file read through the shared file utilities, up to its
    // first zero byte, autoreleased; nothing when it cannot be read.
    static CCString* createWithContentsOfFile(const char* pszFileName);

    std::string m_sString;
};

} // namespace engine2d
