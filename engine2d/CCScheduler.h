// The scheduler: all timed work of the engine, run once per frame.
//
// Two kinds of work:
//  - per-frame updates: a target registered with a priority has its update()
//    called every frame, in ascending priority, equal priorities in
//    registration order;
//  - selector timers: a target may have any number of timers, each calling
//    one member function after an optional delay and then every interval, a
//    given number of times or forever.
//
// Callbacks may change the schedule while it runs. Removals made during the
// walk are deferred (or the object in use is kept alive until its call
// returns); per-frame updates registered during the walk start on the next
// frame. Every target with scheduled work is retained until that work is
// removed. Main thread only.
#pragma once

#include "ccMacros.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCArray;
class CCScheduler;
class CCSet;
struct ccArray;

// A member function of a CCObject-derived class taking the elapsed time.
typedef void (CCObject::*SEL_SCHEDULE)(float);
#define schedule_selector(_SELECTOR) static_cast<engine2d::SEL_SCHEDULE>(&_SELECTOR)

// Repeat count meaning "forever".
inline constexpr unsigned int kCCRepeatForever = 0xFFFFFFFEu;
// The lowest priority; the action manager runs at it.
inline constexpr int kCCPrioritySystem = static_cast<int>(0x80000000u);

// One selector timer. It does not retain its target. A timer made by a
// scheduler removes itself through that scheduler when its repeats are done.
class CCTimer : public CCObject {
public:
    CCTimer();

    static CCTimer* timerWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector);
    static CCTimer* timerWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds);
    static CCTimer* timerWithScriptHandler(int nHandler, float fSeconds);

    bool initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector);
    // repeat: further calls after the first (kCCRepeatForever: no limit).
    bool initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds, unsigned int nRepeat,
                        float fDelay);
    bool initWithScriptHandler(int nHandler, float fSeconds);

    float getInterval() const { return m_fInterval; }
    void setInterval(float fInterval) { m_fInterval = fInterval; }
    SEL_SCHEDULE getSelector() const { return m_pfnSelector; }
    CCObject* getTarget() const { return m_pTarget; }
    int getScriptHandler() const { return m_nScriptHandler; }
    unsigned int getTimesExecuted() const { return m_uTimesExecuted; }
    // The scheduler the timer removes itself from (not retained).
    CCScheduler* getScheduler() const { return m_pScheduler; }
    void setScheduler(CCScheduler* pScheduler) { m_pScheduler = pScheduler; }

    // Advances the timer by dt and fires at most once.
    void update(float dt) override;

private:
    void fire();

    CCObject* m_pTarget;
    float m_fElapsed; // -1: not started
    bool m_bRunForever;
    bool m_bUseDelay;
    unsigned int m_uTimesExecuted;
    unsigned int m_uRepeat;
    float m_fDelay;
    float m_fInterval;
    SEL_SCHEDULE m_pfnSelector;
    int m_nScriptHandler;
    CCScheduler* m_pScheduler;
};

struct CCSchedulerListEntry;
struct CCSchedulerUpdateEntry;
struct CCSchedulerTimerEntry;

class CCScheduler : public CCObject {
public:
    CCScheduler();
    // Removes everything (releasing every target).
    ~CCScheduler() override;

    float getTimeScale() const { return m_fTimeScale; }
    void setTimeScale(float fTimeScale) { m_fTimeScale = fTimeScale; }

    // One frame of scheduled work.
    void update(float dt) override;

    // Adds a timer, or only changes the interval of the target's timer with
    // that selector. The paused flag applies to a target's first timer only.
    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, unsigned int repeat,
                          float delay, bool bPaused);
    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused);
    void unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget);

    // Registers the target's update(). A target already registered keeps
    // its priority and place; only its paused flag is set again.
    void scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused);
    void unscheduleUpdateForTarget(const CCObject* pTarget);
    void unscheduleAllForTarget(CCObject* pTarget);
    void unscheduleAll();
    // Every timer, and the updates of priority min or above.
    void unscheduleAllWithMinPriority(int nMinPriority);

    // Script functions (run only through an installed script engine).
    unsigned int scheduleScriptFunc(unsigned int nHandler, float fInterval, bool bPaused);
    void unscheduleScriptEntry(unsigned int uScheduleScriptEntryID);

    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);
    bool isTargetPaused(CCObject* pTarget);
    // Autoreleased set of the targets paused by the call.
    CCSet* pauseAllTargets();
    CCSet* pauseAllTargetsWithMinPriority(int nMinPriority);
    void resumeTargets(CCSet* targetsToResume);

    // Removes one timer by identity (a finished timer removing itself).
    void unscheduleTimer(CCTimer* pTimer);

private:
    void removeHashElement(CCSchedulerTimerEntry* pElement);
    // Frees the entry and returns its target, still to be released.
    CCObject* detachHashElement(CCSchedulerTimerEntry* pElement);
    void removeUpdateFromHash(CCSchedulerListEntry* entry);
    void removeTimerAtIndex(CCSchedulerTimerEntry* pElement, unsigned int index);
    void priorityIn(CCSchedulerListEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused);
    void appendIn(CCSchedulerListEntry** ppList, CCObject* pTarget, bool bPaused);
    void addUpdateEntry(CCSchedulerListEntry** ppList, CCSchedulerListEntry* pListEntry, CCObject* pTarget);

    float m_fTimeScale;
    CCSchedulerListEntry* m_pUpdatesNegList;
    CCSchedulerListEntry* m_pUpdates0List;
    CCSchedulerListEntry* m_pUpdatesPosList;
    CCSchedulerUpdateEntry* m_pHashForUpdates;
    CCSchedulerTimerEntry* m_pHashForTimers;
    CCSchedulerTimerEntry* m_pCurrentTarget;
    bool m_bCurrentTargetSalvaged;
    bool m_bUpdateHashLocked;
    CCArray* m_pScriptHandlerEntries;
};

} // namespace engine2d
