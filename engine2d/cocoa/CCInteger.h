// An engine object boxing a signed 32-bit integer: configuration values and
// the key lists of integer-keyed dictionaries.
#pragma once

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCInteger : public CCObject {
public:
    explicit CCInteger(int v) : m_value(v) {}

    int getValue() const { return m_value; }

    // A new object, autoreleased.
    static CCInteger* create(int v)
    {
        CCInteger* pRet = new CCInteger(v);
        pRet->autorelease();
        return pRet;
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        (void)pZone;
        return new CCInteger(m_value);
    }

    void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    int m_value;
};

} // namespace engine2d
