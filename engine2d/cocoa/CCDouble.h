// An engine object boxing a double-precision float. Values are fixed at creation.
#pragma once

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCDouble : public CCObject {
public:
    explicit CCDouble(double v) : m_value(v) {}

    double getValue() const { return m_value; }

    // A new object, autoreleased.
    static CCDouble* create(double v)
    {
        CCDouble* pRet = new CCDouble(v);
        pRet->autorelease();
        return pRet;
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        (void)pZone;
        return new CCDouble(m_value);
    }

    void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    double m_value;
};

} // namespace engine2d
