// Owns every running action and steps them once per frame (the scheduler
// calls update() at the lowest priority, before any other per-frame work).
// Actions are kept per target, in the order they were added; each target
// with actions is retained until its last action goes.
//
// Actions may remove themselves or others, add actions, or pause targets
// while they are stepped: an action removed during its own step stays alive
// until the step returns, and a target that loses all its actions during its
// turn keeps its entry until the turn ends. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCAction;
class CCSet;
struct ActionHashElement;

class CCActionManager : public CCObject {
public:
    CCActionManager();
    // Removes all actions.
    ~CCActionManager() override;

    // Starts the action on the target. paused applies to a target's first
    // action only. The action must not be running already.
    void addAction(CCAction* pAction, CCObject* pTarget, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCObject* pTarget);
    // Removing is not stopping: the action is released without stop().
    void removeAction(CCAction* pAction);
    // The first action with the tag started on the target.
    void removeActionByTag(int tag, CCObject* pTarget);
    CCAction* getActionByTag(int tag, CCObject* pTarget);
    unsigned int numberOfRunningActionsInTarget(CCObject* pTarget);

    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);
    // Autoreleased set of the targets paused by the call.
    CCSet* pauseAllRunningActions();
    void resumeTargets(CCSet* targetsToResume);

    // Steps every action of every unpaused target.
    void update(float dt) override;

private:
    void removeActionAtIndex(unsigned int uIndex, ActionHashElement* pElement);
    void deleteHashElement(ActionHashElement* pElement);
    // Frees the entry and returns its target, still to be released.
    CCObject* detachHashElement(ActionHashElement* pElement);
    void actionAllocWithHashElement(ActionHashElement* pElement);

    ActionHashElement* m_pTargets;
    ActionHashElement* m_pCurrentTarget;
    bool m_bCurrentTargetSalvaged;
};

} // namespace engine2d
