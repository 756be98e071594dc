// Interval actions: actions that run over a span of time. Each step turns
// the elapsed seconds into a progress from 0 to 1 and hands it to update();
// the first step of a run counts no time, so a run begins with update(0)
// and ends with update(1) on the frame whose elapsed time reaches the
// duration. All arithmetic is single precision.
//
// The composition actions build larger actions out of smaller ones: one
// after the other (CCSequence), at the same time (CCSpawn), a number of
// times (CCRepeat), without end (CCRepeatForever), backwards
// (CCReverseTime), on another node (CCTargetedAction); CCDelayTime waits.
// A composite retains its inner actions and drives them through the same
// operations the action manager uses (start, update, stop), so they are
// updated, not stepped, except inside CCRepeatForever.
//
// Ownership: create functions return autoreleased actions; copies are fresh,
// never-started actions with the same tag and construction values, owned by
// the caller; reverse() returns an autoreleased action, or null when there
// is none. A composite whose inner action has no reverse has none either.
// Main thread only.
#pragma once

#include "actions/CCAction.h"

#include <initializer_list>

namespace engine2d {

class CCArray;
class CCNode;

// The smallest duration of an interval action: a duration of exactly 0 is
// stored as this, so progress never divides by zero.
inline constexpr float kCCActionIntervalMinDuration = 1.1920929e-07f;

// Fills the second place of a sequence or spawn made from one action:
// duration 0, done at once, does nothing.
class ExtraAction : public CCFiniteTimeAction {
public:
    static ExtraAction* create();

    // A new ExtraAction, without the tag (the zone is not used).
    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    void step(float dt) override;
    // A new ExtraAction.
    ExtraAction* reverse() override;
};

class CCActionInterval : public CCFiniteTimeAction {
public:
    CCActionInterval();

    // A plain interval action: runs for its duration and changes nothing.
    static CCActionInterval* create(float d);
    // Stores the duration (0 becomes kCCActionIntervalMinDuration); elapsed
    // 0, first tick pending. Always true.
    bool initWithDuration(float d);

    float getElapsed() const { return m_elapsed; }

    CCObject* copyWithZone(CCZone* pZone) override;
    // elapsed >= duration.
    bool isDone() override;
    // A new run: elapsed 0, first tick pending.
    void startWithTarget(CCObject* pTarget) override;
    // Adds dt to elapsed (not on the first step of a run) and updates with
    // the progress, clamped to 0..1.
    void step(float dt) override;
    // None for a plain interval action.
    CCActionInterval* reverse() override;

    // Amplitude controls of the grid actions: nothing for other actions.
    // Not virtual on purpose: a call through an interval action always
    // reaches these.
    void setAmplitudeRate(float amp);
    float getAmplitudeRate();

protected:
    float m_elapsed;
    bool m_bFirstTick;
};

// Two actions, one after the other. The first action's share of the
// duration (the split) divides the progress between them.
class CCSequence : public CCActionInterval {
public:
    CCSequence();
    ~CCSequence() override;

    // Null when either action is null.
    static CCSequence* createWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo);
    // A list ending with nullptr: a, b, c gives sequence(sequence(a, b), c);
    // a single action is paired with an ExtraAction. Null when the first
    // action is null.
    template <typename... Rest>
    static CCSequence* create(CCFiniteTimeAction* pAction1, Rest... rest)
    {
        static_assert(sizeof...(Rest) >= 1, "the list of actions ends with nullptr");
        return createWithList(pAction1, {static_cast<CCFiniteTimeAction*>(rest)...});
    }
    // The same from an array of finite-time actions, in index order; null
    // for an empty array (or one whose first element is null).
    static CCSequence* create(CCArray* arrayOfActions);
    // The list walk: stops at the first null of rest.
    static CCSequence* createWithList(CCFiniteTimeAction* pAction1, std::initializer_list<CCFiniteTimeAction*> rest);

    // Duration = the sum; retains both. False when either is null.
    bool initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // Stops the action updated last.
    void stop() override;
    void update(float t) override;
    // The second action's reverse, then the first's.
    CCSequence* reverse() override;

    CCFiniteTimeAction* getAction(int index) const { return m_pActions[index]; }
    float getSplit() const { return m_split; }
    // 0 or 1: the action updated last in this run; -1 for none.
    int getLast() const { return m_last; }

protected:
    CCFiniteTimeAction* m_pActions[2];
    float m_split;
    int m_last;
};

// Runs an action a number of times. An instant inner action runs one time
// fewer than the count given, all within one frame.
class CCRepeat : public CCActionInterval {
public:
    CCRepeat();
    ~CCRepeat() override;

    // Null for a null action.
    static CCRepeat* create(CCFiniteTimeAction* pAction, unsigned int times);
    // Duration = the action's x times; false for a null action.
    bool initWithAction(CCFiniteTimeAction* pAction, unsigned int times);

    CCObject* copyWithZone(CCZone* pZone) override;
    // All repetitions done.
    bool isDone() override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    void update(float dt) override;
    CCRepeat* reverse() override;

    CCFiniteTimeAction* getInnerAction() const { return m_pInnerAction; }
    void setInnerAction(CCFiniteTimeAction* pAction);
    // Repetitions this repeat runs, and those completed in this run.
    unsigned int getTimes() const { return m_uTimes; }
    unsigned int getTotal() const { return m_uTotal; }

protected:
    // The deadline of the last repetition is exactly 1.
    void pinLastDeadline();

    unsigned int m_uTimes;
    unsigned int m_uTotal;
    float m_fNextDt; // progress at which the current repetition ends
    bool m_bActionInstant;
    CCFiniteTimeAction* m_pInnerAction;
};

// Runs an interval action again and again, carrying the time that ran past
// the end of one pass into the next. Never done.
class CCRepeatForever : public CCActionInterval {
public:
    CCRepeatForever();
    ~CCRepeatForever() override;

    // Null for a null action.
    static CCRepeatForever* create(CCActionInterval* pAction);
    // Leaves the duration at 0; false for a null action.
    bool initWithAction(CCActionInterval* pAction);

    // The copy's duration is the minimum duration, not 0.
    CCObject* copyWithZone(CCZone* pZone) override;
    bool isDone() override;
    void startWithTarget(CCObject* pTarget) override;
    // Steps the inner action; restarts it when done.
    void step(float dt) override;
    CCRepeatForever* reverse() override;

    CCActionInterval* getInnerAction() const { return m_pInnerAction; }
    void setInnerAction(CCActionInterval* pAction);

protected:
    CCActionInterval* m_pInnerAction;
};

// Two actions at the same time; the shorter one is followed by a delay, so
// both last as long as the spawn.
class CCSpawn : public CCActionInterval {
public:
    CCSpawn();
    ~CCSpawn() override;

    // Null when either action is null.
    static CCSpawn* createWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2);
    // As CCSequence::create: a, b, c gives spawn(spawn(a, b), c).
    template <typename... Rest>
    static CCSpawn* create(CCFiniteTimeAction* pAction1, Rest... rest)
    {
        static_assert(sizeof...(Rest) >= 1, "the list of actions ends with nullptr");
        return createWithList(pAction1, {static_cast<CCFiniteTimeAction*>(rest)...});
    }
    static CCSpawn* create(CCArray* arrayOfActions);
    static CCSpawn* createWithList(CCFiniteTimeAction* pAction1, std::initializer_list<CCFiniteTimeAction*> rest);

    // Duration = the longer one's; pads the shorter one; false when either
    // is null.
    bool initWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    void update(float time) override;
    CCSpawn* reverse() override;

    // The members as stored (the shorter one inside a sequence with its
    // delay).
    CCFiniteTimeAction* getOne() const { return m_pOne; }
    CCFiniteTimeAction* getTwo() const { return m_pTwo; }

protected:
    CCFiniteTimeAction* m_pOne;
    CCFiniteTimeAction* m_pTwo;
};

// Does nothing for its duration.
class CCDelayTime : public CCActionInterval {
public:
    static CCDelayTime* create(float d);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    CCDelayTime* reverse() override;
};

// Runs an action backwards: progress t updates it with 1 - t.
class CCReverseTime : public CCActionInterval {
public:
    CCReverseTime();
    ~CCReverseTime() override;

    // Null for a null action.
    static CCReverseTime* create(CCFiniteTimeAction* pAction);
    // Duration = the action's; false for a null action.
    bool initWithAction(CCFiniteTimeAction* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    void update(float time) override;
    // An autoreleased copy of the inner action (forwards again). An inner
    // action that is not an interval action comes back as the first action
    // of a sequence with an ExtraAction, which runs it the same way.
    CCActionInterval* reverse() override;

    CCFiniteTimeAction* getInnerAction() const { return m_pOther; }

protected:
    CCFiniteTimeAction* m_pOther;
};

// Runs an action on a node of its own (the forced target, retained) instead
// of the node that runs it. Stopping it stops the inner action only: its own
// target stays set.
class CCTargetedAction : public CCActionInterval {
public:
    CCTargetedAction();
    ~CCTargetedAction() override;

    // Null for a null action; the node may be null.
    static CCTargetedAction* create(CCNode* pTarget, CCFiniteTimeAction* pAction);
    bool initWithTarget(CCNode* pTarget, CCFiniteTimeAction* pAction);

    // Shares the forced target, copies the inner action.
    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    void update(float time) override;

    virtual CCNode* getForcedTarget();
    virtual void setForcedTarget(CCNode* pForcedTarget);

    CCFiniteTimeAction* getInnerAction() const { return m_pAction; }

protected:
    CCNode* m_pForcedTarget;
    CCFiniteTimeAction* m_pAction;
};

} // namespace engine2d
