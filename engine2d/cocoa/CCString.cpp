/*
 * Implements the string object: formatting through a temporary buffer, readings as numbers and
 * booleans, comparison, and the autoreleasing create functions. The text lives in a std::string,
 * but several paths pass it on as a C string and so stop at its first zero byte. The formatting
 * functions share one routine that takes a va_list; the variadic wrappers only start and end the
 * argument list around it.
 */
#include "cocoa/CCString.h"

#include "cocoa/CCDataVisitor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine2d {

namespace {
// Size of the formatting buffer, terminator included.
constexpr size_t kMaxStringLen = 1024 * 100;
}

CCString::CCString() {}

CCString::CCString(const char* str) : m_sString(str ? str : "") {}

CCString::CCString(const std::string& str) : m_sString(str) {}

CCString::CCString(const CCString& str) : CCObject(str), m_sString(str.getCString()) {}

CCString::~CCString() {}

CCString& CCString::operator=(const CCString& other)
{
    if (this != &other) {
        // Copies the whole std::string, zero bytes included, unlike the copy constructor. The
        // object's id and reference count stay its own.
        m_sString = other.m_sString;
    }
    return *this;
}

bool CCString::initWithFormatAndValist(const char* format, va_list ap)
{
    if (!format) {
        return false;
    }
    // Taken from the heap because 102400 bytes is a lot to put on a stack.
    char* pBuf = static_cast<char*>(std::malloc(kMaxStringLen));
    if (!pBuf) {
        return false;
    }
    // vsnprintf cuts and terminates output that is too long and returns the length it wanted, so
    // only a negative result is treated as failure.
    int n = std::vsnprintf(pBuf, kMaxStringLen, format, ap);
    if (n < 0) {
        pBuf[0] = '\0'; // an encoding error leaves nothing to keep
    }
    m_sString = pBuf;
    std::free(pBuf);
    return true;
}

bool CCString::initWithFormat(const char* format, ...)
{
    // Clearing first means a failed call leaves empty text, not the previous text.
    m_sString.clear();
    va_list ap;
    va_start(ap, format);
    bool bRet = initWithFormatAndValist(format, ap);
    va_end(ap);
    return bRet;
}

int CCString::intValue() const
{
    if (m_sString.empty()) {
        return 0;
    }
    return std::atoi(m_sString.c_str());
}

unsigned int CCString::uintValue() const
{
    // Goes through the signed reading, so "-1" becomes 4294967295 with a 32-bit int.
    return static_cast<unsigned int>(intValue());
}

float CCString::floatValue() const
{
    if (m_sString.empty()) {
        return 0.0f;
    }
    return static_cast<float>(std::atof(m_sString.c_str()));
}

double CCString::doubleValue() const
{
    if (m_sString.empty()) {
        return 0.0;
    }
    return std::atof(m_sString.c_str());
}

bool CCString::boolValue() const
{
    if (m_sString.empty()) {
        return false;
    }
    // The match is exact and case-sensitive: "False", "0.0" and " 0" all read as true.
    return !(m_sString == "0" || m_sString == "false");
}

int CCString::compare(const char* str) const
{
    return std::strcmp(getCString(), str ? str : "");
}

CCObject* CCString::copyWithZone(CCZone* pZone)
{
    (void)pZone;
    return new CCString(m_sString.c_str());
}

bool CCString::isEqual(const CCObject* pObject)
{
    // The cast gives null for a null argument or another class, and both then compare as unequal.
    const CCString* pStr = dynamic_cast<const CCString*>(pObject);
    return pStr && pStr->m_sString == m_sString;
}

void CCString::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

CCString* CCString::create(const std::string& str)
{
    CCString* pRet = new CCString(str);
    pRet->autorelease();
    return pRet;
}

CCString* CCString::createWithFormat(const char* format, ...)
{
    CCString* pRet = CCString::create("");
    va_list ap;
    va_start(ap, format);
    pRet->initWithFormatAndValist(format, ap);
    va_end(ap);
    return pRet;
}

CCString* CCString::createWithData(const unsigned char* pData, unsigned long nLen)
{
    // The largest length is refused because nLen + 1 would wrap to 0 and allocate too little.
    if (!pData || nLen == static_cast<unsigned long>(-1)) {
        return nullptr;
    }
    char* pStr = static_cast<char*>(std::malloc(nLen + 1));
    if (!pStr) {
        return nullptr;
    }
    if (nLen > 0) {
        std::memcpy(pStr, pData, nLen);
    }
    // The input need not be terminated, so the copy adds the zero byte that the conversion to
    // std::string relies on.
    pStr[nLen] = '\0';
    CCString* pRet = CCString::create(pStr);
    std::free(pStr);
    return pRet;
}

} // namespace engine2d
