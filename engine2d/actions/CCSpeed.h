// Runs an interval action faster or slower: every frame delta is multiplied
// by the speed before the inner action is stepped. Main thread only.
#pragma once

#include "actions/CCActionInterval.h"

namespace engine2d {

class CCSpeed : public CCAction {
public:
    CCSpeed();
    // Releases the inner action.
    ~CCSpeed() override;

    // Null (nothing created) for a null action.
    static CCSpeed* create(CCActionInterval* pAction, float fSpeed);
    // Retains the action; false for a null action.
    bool initWithAction(CCActionInterval* pAction, float fSpeed);

    CCObject* copyWithZone(CCZone* pZone) override;
    // Follows the inner action (done when there is none).
    bool isDone() override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    // Steps the inner action with dt x speed.
    void step(float dt) override;
    // A speed action around the inner action's reverse, at the same speed;
    // null when the inner action has no reverse.
    virtual CCSpeed* reverse();

    float getSpeed() const { return m_fSpeed; }
    void setSpeed(float fSpeed) { m_fSpeed = fSpeed; }
    CCActionInterval* getInnerAction() const { return m_pInnerAction; }
    void setInnerAction(CCActionInterval* pAction);

protected:
    float m_fSpeed;
    CCActionInterval* m_pInnerAction;
};

} // namespace engine2d
