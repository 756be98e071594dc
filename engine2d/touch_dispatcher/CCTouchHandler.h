// A registration of one touch delegate with the touch dispatcher: the
// delegate (kept alive through its CCObject side) and its priority. The
// targeted kind adds the swallow flag and the touches it has claimed.
// Main thread only.
#pragma once

#include "cocoa/CCObject.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

namespace engine2d {

class CCSet;

class CCTouchHandler : public CCObject {
public:
    CCTouchHandler() : m_pDelegate(nullptr), m_nPriority(0), m_nEnabledSelectors(0) {}
    ~CCTouchHandler() override;

    // A new autoreleased handler; null when initialisation fails.
    static CCTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority);
    virtual bool initWithDelegate(CCTouchDelegate* pDelegate, int nPriority);

    CCTouchDelegate* getDelegate() { return m_pDelegate; }
    // Retains the new delegate before releasing the old one.
    void setDelegate(CCTouchDelegate* pDelegate);
    int getPriority() const { return m_nPriority; }
    void setPriority(int nPriority) { m_nPriority = nPriority; }
    // Stored only.
    int getEnabledSelectors() const { return m_nEnabledSelectors; }
    void setEnabledSelectors(int nValue) { m_nEnabledSelectors = nValue; }

protected:
    CCTouchDelegate* m_pDelegate;
    int m_nPriority;
    int m_nEnabledSelectors;
};

class CCStandardTouchHandler : public CCTouchHandler {
public:
    static CCStandardTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority);
    bool initWithDelegate(CCTouchDelegate* pDelegate, int nPriority) override;
};

class CCTargetedTouchHandler : public CCTouchHandler {
public:
    CCTargetedTouchHandler() : m_bSwallowsTouches(false), m_pClaimedTouches(nullptr) {}
    ~CCTargetedTouchHandler() override;

    static CCTargetedTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow);
    bool initWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow);

    bool isSwallowsTouches() const { return m_bSwallowsTouches; }
    void setSwallowsTouches(bool bSwallowsTouches) { m_bSwallowsTouches = bSwallowsTouches; }
    // The touches claimed at their beginning and not yet ended or cancelled.
    CCSet* getClaimedTouches() { return m_pClaimedTouches; }

private:
    using CCTouchHandler::initWithDelegate;

    bool m_bSwallowsTouches;
    CCSet* m_pClaimedTouches;
};

} // namespace engine2d
