// An engine object boxing a boolean. Values are fixed at creation.
#pragma once

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCBool : public CCObject {
public:
    explicit CCBool(bool v) : m_value(v) {}

    bool getValue() const { return m_value; }

    // A new object, autoreleased.
    static CCBool* create(bool v)
    {
        CCBool* pRet = new CCBool(v);
        pRet->autorelease();
        return pRet;
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        (void)pZone;
        return new CCBool(m_value);
    }

    void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    bool m_value;
};

} // namespace engine2d
