// An engine object boxing a single-precision float. Values are fixed at creation.
#pragma once

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCFloat : public CCObject {
public:
    explicit CCFloat(float v) : m_value(v) {}

    float getValue() const { return m_value; }

    // A new object, autoreleased.
    static CCFloat* create(float v)
    {
        CCFloat* pRet = new CCFloat(v);
        pRet->autorelease();
        return pRet;
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        (void)pZone;
        return new CCFloat(m_value);
    }

    void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    float m_value;
};

} // namespace engine2d
