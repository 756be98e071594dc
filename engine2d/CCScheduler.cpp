/*
 * Calls targets back once per frame, after an interval, or through the script engine.
 * CCScheduler::update scales the time step, walks three priority lists of per-frame updates, then
 * the table of selector timers, then the script entries, and finally unlinks the updates whose
 * removal was put off. Two hash tables keyed by target find the entries; each entry retains its
 * target. Callbacks may schedule and unschedule freely during the pass, so the removal code
 * consults m_bUpdateHashLocked, m_pCurrentTarget and the salvaged flags to decide whether to free
 * at once or leave the work to update.
 */
#include "CCScheduler.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "script_support/CCScriptHandlerEntry.h"
#include "script_support/CCScriptSupport.h"
#include "support/ccCArray.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

// A table that cannot grow ends the process: the schedule cannot be kept.
#ifndef uthash_fatal
#define uthash_fatal(msg) std::exit(-1)
#endif
#include <uthash.h>

namespace engine2d {

// One per-frame update in a priority list.
struct CCSchedulerListEntry {
    // Null in the first entry; removeUpdateFromHash then moves the list's head instead of a
    // neighbour's link.
    CCSchedulerListEntry* prev;
    CCSchedulerListEntry* next;
    CCObject* target; // the reference is held by the matching update entry
    int priority;
    bool paused;
    // Set when the target is unscheduled during a walk. The entry is skipped from then on and
    // unlinked at the end of update, unless scheduleUpdateForTarget clears the flag first.
    bool markedForDeletion;
    // Registered while the lists were being walked: first called next frame.
    bool addedDuringWalk;
};

// Finds a target's list entry without searching the three lists. The two are created and freed
// together, and the single retain of the target covers both.
struct CCSchedulerUpdateEntry {
    // Address of the scheduler's head pointer for the list, so that a removal can change the head
    // without knowing the priority.
    CCSchedulerListEntry** list;
    CCSchedulerListEntry* entry;
    CCObject* target; // retained; the table's key (the whole pointer)
    // The uthash pointer macros expect the handle under this name.
    UT_hash_handle hh;
};

// All selector timers of one target, with the state of the walk through them. That state lives
// here rather than in local variables of update so that removeTimerAtIndex can correct it from
// inside a callback.
struct CCSchedulerTimerEntry {
    // Holds CCTimer objects, at most one per selector, because scheduleSelector reuses a timer it
    // finds. Null only between the creation of the entry and its first timer.
    ccArray* timers;
    CCObject* target; // retained; the table's key (the whole pointer)
    // Position of the walk in timers. Its value means nothing outside the entry's turn, as update
    // starts again from 0.
    unsigned int timerIndex;
    // Set only while that timer's update runs, null otherwise.
    CCTimer* currentTimer;
    // True once a removal has retained currentTimer; update then owes it one release. The flag
    // also prevents a second retain.
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {

// Zeroed memory gives null links and false flags without a constructor. The entries are plain
// structs and must be given back with std::free, not delete.
template <typename T>
T* allocZeroed()
{
    void* p = std::calloc(1, sizeof(T));
    if (!p) {
        std::exit(-1);
    }
    return static_cast<T*>(p);
}

// HASH_FIND_PTR wants the address of a variable holding the key, hence &target. The target is
// compared as a pointer and not dereferenced, so the lookup gives null for a null or unknown
// target.
CCSchedulerTimerEntry* findTimerEntry(CCSchedulerTimerEntry* head, const CCObject* target)
{
    CCSchedulerTimerEntry* found = nullptr;
    HASH_FIND_PTR(head, &target, found);
    return found;
}

CCSchedulerUpdateEntry* findUpdateEntry(CCSchedulerUpdateEntry* head, const CCObject* target)
{
    CCSchedulerUpdateEntry* found = nullptr;
    HASH_FIND_PTR(head, &target, found);
    return found;
}

} // namespace

// ---------------------------------------------------------------- CCTimer

CCTimer::CCTimer()
    : m_pTarget(nullptr), m_fElapsed(-1.0f), m_bRunForever(false), m_bUseDelay(false), m_uTimesExecuted(0),
      m_uRepeat(0), m_fDelay(0.0f), m_fInterval(0.0f), m_pfnSelector(nullptr), m_nScriptHandler(0),
      m_pScheduler(nullptr)
{
}

// With interval 0 the timer fires on each update after the first. It gets no scheduler here;
// scheduleSelector sets one on the timers it creates itself.
CCTimer* CCTimer::timerWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector)
{
    CCTimer* pTimer = new CCTimer();
    pTimer->initWithTarget(pTarget, pfnSelector, 0.0f, kCCRepeatForever, 0.0f);
    pTimer->autorelease();
    return pTimer;
}

CCTimer* CCTimer::timerWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds)
{
    CCTimer* pTimer = new CCTimer();
    pTimer->initWithTarget(pTarget, pfnSelector, fSeconds, kCCRepeatForever, 0.0f);
    pTimer->autorelease();
    return pTimer;
}

CCTimer* CCTimer::timerWithScriptHandler(int nHandler, float fSeconds)
{
    CCTimer* pTimer = new CCTimer();
    pTimer->initWithScriptHandler(nHandler, fSeconds);
    pTimer->autorelease();
    return pTimer;
}

bool CCTimer::initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector)
{
    return initWithTarget(pTarget, pfnSelector, 0.0f, kCCRepeatForever, 0.0f);
}

// nRepeat counts the calls after the first one: 0 fires once, 2 fires three times. The target is
// stored without a retain; for scheduled timers the table entry keeps it alive. A delay of 0 or
// less means none, and the first call then comes after one interval.
bool CCTimer::initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds, unsigned int nRepeat,
                             float fDelay)
{
    m_pTarget = pTarget;
    m_pfnSelector = pfnSelector;
    m_fElapsed = -1.0f;
    m_fInterval = fSeconds;
    m_fDelay = fDelay;
    m_bUseDelay = fDelay > 0.0f;
    m_uRepeat = nRepeat;
    m_bRunForever = nRepeat == kCCRepeatForever;
    return true;
}

bool CCTimer::initWithScriptHandler(int nHandler, float fSeconds)
{
    // m_bRunForever stays false, so update takes the counting path. The timer still repeats,
    // because without a target unscheduleTimer returns before removing anything.
    m_nScriptHandler = nHandler;
    m_fElapsed = -1.0f;
    m_fInterval = fSeconds;
    return true;
}

void CCTimer::fire()
{
    // The callback gets the time really elapsed, not the nominal interval, so update must call
    // fire before it resets m_fElapsed.
    if (m_pTarget && m_pfnSelector) {
        (m_pTarget->*m_pfnSelector)(m_fElapsed);
    }
    if (m_nScriptHandler != 0) {
        CCScriptEngine* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        // Without a script engine the call is dropped, but update still resets the clock as after
        // any other firing.
        if (pEngine) {
            pEngine->sendScheduleEvent(m_nScriptHandler, m_fElapsed, nullptr);
        }
    }
}

// Adds dt to the clock and fires at most once per call, however large dt is. With interval 1 and
// steps of 0.4 the clock reads 0, 0.4, 0.8 and 1.2; it fires with 1.2 and restarts from 0.
void CCTimer::update(float dt)
{
    // -1 is the mark the init methods leave for a clock not yet started. The dt of this first call
    // is not counted.
    if (m_fElapsed == -1.0f) {
        // The first update only starts the clock: a new timer never fires on
        // the frame it is first seen.
        m_fElapsed = 0.0f;
        m_uTimesExecuted = 0;
        return;
    }
    // An endless timer with a delay joins this branch once the delay has fired and cleared
    // m_bUseDelay.
    if (m_bRunForever && !m_bUseDelay) {
        m_fElapsed += dt;
        if (m_fElapsed >= m_fInterval) {
            fire();
            m_fElapsed = 0.0f;
        }
        return;
    }

    m_fElapsed += dt;
    if (m_bUseDelay) {
        if (m_fElapsed >= m_fDelay) {
            fire();
            // With a delay of 0.5 and a clock at 0.75, the first interval starts with 0.25 already
            // counted.
            m_fElapsed -= m_fDelay; // the amount over the delay counts on
            ++m_uTimesExecuted;
            m_bUseDelay = false;
        }
    } else if (m_fElapsed >= m_fInterval) {
        fire();
        m_fElapsed = 0.0f; // no catch-up
        ++m_uTimesExecuted;
    }

    // Tested after the count is raised: with m_uRepeat 2 the third call makes it 3 > 2 and ends
    // the timer.
    if (!m_bRunForever && m_uTimesExecuted > m_uRepeat && m_pScheduler) {
        // Last statement: the removal may release this timer. It removes this
        // very timer, so a timer of the same selector scheduled anew by the
        // call just made is left alone.
        m_pScheduler->unscheduleTimer(this);
    }
}

// ------------------------------------------------------------ CCScheduler

CCScheduler::CCScheduler()
    : m_fTimeScale(1.0f), m_pUpdatesNegList(nullptr), m_pUpdates0List(nullptr), m_pUpdatesPosList(nullptr),
      m_pHashForUpdates(nullptr), m_pHashForTimers(nullptr), m_pCurrentTarget(nullptr),
      m_bCurrentTargetSalvaged(false), m_bUpdateHashLocked(false), m_pScriptHandlerEntries(nullptr)
{
}

CCScheduler::~CCScheduler()
{
    // Nothing is being walked any more: every removal takes effect now.
    m_bUpdateHashLocked = false;
    m_pCurrentTarget = nullptr;
    // Both fields above must be cleared first. With the lock on, updates would only be marked, and
    // a current entry would only be flagged, leaving their targets retained.
    unscheduleAll();
    CC_SAFE_RELEASE(m_pScriptHandlerEntries);
}

void CCScheduler::removeHashElement(CCSchedulerTimerEntry* pElement)
{
    CCObject* target = detachHashElement(pElement);
    // Last: the release may destroy the target, whose destructor may call us.
    CC_SAFE_RELEASE(target);
}

// Unlinks and frees the entry but hands its reference to the target to the caller, who must
// release it. This lets update postpone the release until its walk is over.
CCObject* CCScheduler::detachHashElement(CCSchedulerTimerEntry* pElement)
{
    // Read before the entry is freed below.
    CCObject* target = pElement->target;
    ccArrayFree(pElement->timers);
    HASH_DEL(m_pHashForTimers, pElement);
    std::free(pElement);
    return target;
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused)
{
    scheduleSelector(pfnSelector, pTarget, fInterval, kCCRepeatForever, 0.0f, bPaused);
}

// Adds a timer to the target's entry, creating the entry when needed. If the selector already has
// a timer, only its interval changes: repeat count, delay and elapsed time stay as they are.
// bPaused counts only when the entry is new, since the paused state belongs to the target and not
// to one timer.
void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval,
                                   unsigned int repeat, float delay, bool bPaused)
{
    if (!pTarget || !pfnSelector) {
        return; // nothing could ever be called
    }
    CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget);
    if (!pElement) {
        pElement = allocZeroed<CCSchedulerTimerEntry>();
        pElement->target = pTarget;
        pTarget->retain();
        // uthash appends new entries, so one added by a callback during the timer walk is still
        // reached in the same frame; its timers then merely start their clocks.
        HASH_ADD_PTR(m_pHashForTimers, target, pElement);
        pElement->paused = bPaused;
    }

    if (!pElement->timers) {
        pElement->timers = ccArrayNew(10);
    } else {
        for (unsigned int i = 0; i < pElement->timers->count; ++i) {
            CCTimer* timer = static_cast<CCTimer*>(pElement->timers->items[i]);
            if (timer->getSelector() == pfnSelector) {
                timer->setInterval(fInterval);
                return;
            }
        }
        ccArrayEnsureExtraCapacity(pElement->timers, 1);
    }

    CCTimer* pTimer = new CCTimer();
    pTimer->initWithTarget(pTarget, pfnSelector, fInterval, repeat, delay);
    // Lets a timer with a limited repeat count remove itself after its last call.
    pTimer->setScheduler(this);
    ccArrayAppendObject(pElement->timers, pTimer);
    // The array holds its own reference, so this leaves it the sole owner.
    pTimer->release();
}

// Every removal of a single timer ends here, including one made by the running timer itself.
// pElement may be freed on return, so callers must not touch it afterwards.
void CCScheduler::removeTimerAtIndex(CCSchedulerTimerEntry* pElement, unsigned int index)
{
    CCObject* timer = pElement->timers->items[index];
    if (timer == pElement->currentTimer && !pElement->currentTimerSalvaged) {
        // The running update finishes on a live object; released after it.
        pElement->currentTimer->retain();
        pElement->currentTimerSalvaged = true;
    }
    ccArrayRemoveObjectAtIndex(pElement->timers, index, true);
    // Unsigned on purpose: from 0 it wraps and the loop's increment brings
    // it back to 0, so the timer moved into the slot is not skipped.
    if (pElement->timerIndex >= index) {
        --pElement->timerIndex;
    }
    if (pElement->timers->count == 0) {
        // update still reads the index and the next link from this entry, so it is only flagged
        // here and detached at the end of its turn.
        if (m_pCurrentTarget == pElement) {
            m_bCurrentTargetSalvaged = true;
        } else {
            removeHashElement(pElement);
        }
    }
}

// Can stop at the first match, as a selector has at most one timer per target.
void CCScheduler::unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget)
{
    if (!pTarget || !pfnSelector) {
        return;
    }
    CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget);
    if (!pElement || !pElement->timers) {
        return;
    }
    for (unsigned int i = 0; i < pElement->timers->count; ++i) {
        CCTimer* timer = static_cast<CCTimer*>(pElement->timers->items[i]);
        if (timer->getSelector() == pfnSelector) {
            removeTimerAtIndex(pElement, i);
            return;
        }
    }
}

// Looks the timer up by identity rather than by selector. If the callback has already unscheduled
// it, it is no longer in the array and nothing happens.
void CCScheduler::unscheduleTimer(CCTimer* pTimer)
{
    if (!pTimer || !pTimer->getTarget()) {
        return;
    }
    CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTimer->getTarget());
    if (!pElement || !pElement->timers) {
        return;
    }
    const unsigned int index = ccArrayGetIndexOfObject(pElement->timers, pTimer);
    if (index != CC_INVALID_INDEX) {
        removeTimerAtIndex(pElement, index);
    }
}

void CCScheduler::addUpdateEntry(CCSchedulerListEntry** ppList, CCSchedulerListEntry* pListEntry,
                                 CCObject* pTarget)
{
    CCSchedulerUpdateEntry* pHashElement = allocZeroed<CCSchedulerUpdateEntry>();
    pHashElement->target = pTarget;
    pTarget->retain();
    pHashElement->list = ppList;
    pHashElement->entry = pListEntry;
    HASH_ADD_PTR(m_pHashForUpdates, target, pHashElement);
}

// Inserts in ascending order. Adding priority 3 to 1, 3, 3, 7 stops at 7 and links the entry after
// the second 3.
void CCScheduler::priorityIn(CCSchedulerListEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused)
{
    CCSchedulerListEntry* pListElement = allocZeroed<CCSchedulerListEntry>();
    pListElement->target = pTarget;
    pListElement->priority = nPriority;
    pListElement->paused = bPaused;
    // The lock stays on until the end of update, so this also holds for entries registered by
    // timer and script callbacks.
    pListElement->addedDuringWalk = m_bUpdateHashLocked;

    // Before the first entry of strictly greater priority: equal priorities
    // keep their registration order.
    CCSchedulerListEntry* before = *ppList;
    CCSchedulerListEntry* last = nullptr;
    while (before && before->priority <= nPriority) {
        last = before;
        before = before->next;
    }
    pListElement->prev = last;
    pListElement->next = before;
    if (before) {
        before->prev = pListElement;
    }
    if (last) {
        last->next = pListElement;
    } else {
        *ppList = pListElement;
    }
    addUpdateEntry(ppList, pListElement, pTarget);
}

// For priority 0, which the zeroed entry already has. No comparison is needed, so the entry goes
// to the tail and registration order is kept.
void CCScheduler::appendIn(CCSchedulerListEntry** ppList, CCObject* pTarget, bool bPaused)
{
    CCSchedulerListEntry* pListElement = allocZeroed<CCSchedulerListEntry>();
    pListElement->target = pTarget;
    pListElement->paused = bPaused;
    pListElement->addedDuringWalk = m_bUpdateHashLocked;

    CCSchedulerListEntry* last = *ppList;
    while (last && last->next) {
        last = last->next;
    }
    pListElement->prev = last;
    if (last) {
        last->next = pListElement;
    } else {
        *ppList = pListElement;
    }
    addUpdateEntry(ppList, pListElement, pTarget);
}

// Gives a target at most one per-frame update. For a target already registered, the paused state
// is replaced and a pending removal cancelled, but nPriority is ignored: the entry keeps its list
// and position.
void CCScheduler::scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused)
{
    if (!pTarget) {
        return;
    }
    CCSchedulerUpdateEntry* pHashElement = findUpdateEntry(m_pHashForUpdates, pTarget);
    if (pHashElement) {
        pHashElement->entry->paused = bPaused;
        pHashElement->entry->markedForDeletion = false;
        return;
    }
    if (nPriority == 0) {
        appendIn(&m_pUpdates0List, pTarget, bPaused);
    } else if (nPriority < 0) {
        priorityIn(&m_pUpdatesNegList, pTarget, nPriority, bPaused);
    } else {
        priorityIn(&m_pUpdatesPosList, pTarget, nPriority, bPaused);
    }
}

// Undoes priorityIn or appendIn together with addUpdateEntry: unlinks the list entry, frees both
// records and drops the shared reference. entry is invalid afterwards, so a walk must read its
// next link beforehand.
void CCScheduler::removeUpdateFromHash(CCSchedulerListEntry* entry)
{
    CCSchedulerUpdateEntry* element = findUpdateEntry(m_pHashForUpdates, entry->target);
    if (!element) {
        return;
    }
    CCSchedulerListEntry** ppList = element->list;
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        *ppList = entry->next;
    }
    if (entry->next) {
        entry->next->prev = entry->prev;
    }
    std::free(entry);

    CCObject* target = element->target;
    HASH_DEL(m_pHashForUpdates, element);
    std::free(element);
    // Comes last because it may run the target's destructor, which by then finds consistent lists
    // and no entry for itself.
    CC_SAFE_RELEASE(target);
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* pTarget)
{
    if (!pTarget) {
        return;
    }
    CCSchedulerUpdateEntry* element = findUpdateEntry(m_pHashForUpdates, pTarget);
    if (!element) {
        return;
    }
    // During update an entry can only be marked, since the walk may be standing on it or hold it
    // as the next one.
    if (m_bUpdateHashLocked) {
        element->entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(element->entry);
    }
}

void CCScheduler::unscheduleAllForTarget(CCObject* pTarget)
{
    if (!pTarget) {
        return;
    }
    CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget);
    if (pElement) {
        if (pElement->timers) {
            // Same precaution as in removeTimerAtIndex: the array is about to drop what may be the
            // last reference to the timer now running.
            if (pElement->currentTimer && !pElement->currentTimerSalvaged &&
                ccArrayContainsObject(pElement->timers, pElement->currentTimer)) {
                pElement->currentTimer->retain();
                pElement->currentTimerSalvaged = true;
            }
            // With the count at 0, the timer loop in update ends when the current call returns.
            ccArrayRemoveAllObjects(pElement->timers);
        }
        if (m_pCurrentTarget == pElement) {
            m_bCurrentTargetSalvaged = true;
        } else {
            removeHashElement(pElement);
        }
    }
    // The release above may have destroyed the target; from here on pTarget serves only as a
    // lookup key and is not dereferenced.
    unscheduleUpdateForTarget(pTarget);
}

void CCScheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(kCCPrioritySystem);
}

// The priority filters only per-frame updates of targets without timers. A target with timers
// loses everything, and script entries are dropped whatever the priority.
void CCScheduler::unscheduleAllWithMinPriority(int nMinPriority)
{
    // The targets are held while the tables are walked: a target released
    // by a removal could otherwise be destroyed on the spot, and its
    // destructor could unschedule others under the walk's feet.
    std::vector<CCObject*> held;
    for (CCSchedulerTimerEntry* pElement = m_pHashForTimers; pElement;
         pElement = static_cast<CCSchedulerTimerEntry*>(pElement->hh.next)) {
        pElement->target->retain();
        held.push_back(pElement->target);
    }
    for (CCObject* target : held) {
        unscheduleAllForTarget(target);
    }

    const size_t timerTargets = held.size();
    auto collect = [&held, nMinPriority](CCSchedulerListEntry* entry) {
        for (; entry; entry = entry->next) {
            if (entry->priority >= nMinPriority) {
                entry->target->retain();
                held.push_back(entry->target);
            }
        }
    };
    // A list is skipped whole when none of its priorities can qualify. With a minimum of 5 only
    // the positive list is read, and its entries below 5 are passed over.
    if (nMinPriority < 0) {
        collect(m_pUpdatesNegList);
    }
    if (nMinPriority <= 0) {
        collect(m_pUpdates0List);
    }
    collect(m_pUpdatesPosList);
    // Starts after the timer targets, whose per-frame updates the first loop has already removed.
    for (size_t i = timerTargets; i < held.size(); ++i) {
        unscheduleUpdateForTarget(held[i]);
    }

    if (m_pScriptHandlerEntries) {
        m_pScriptHandlerEntries->removeAllObjects();
    }
    for (CCObject* target : held) {
        target->release();
    }
}

// Returns the id that unscheduleScriptEntry takes. An entry added by a script callback lands
// behind the backward walk in update and is first seen on the next frame.
unsigned int CCScheduler::scheduleScriptFunc(unsigned int nHandler, float fInterval, bool bPaused)
{
    CCSchedulerScriptHandlerEntry* pEntry =
        CCSchedulerScriptHandlerEntry::create(static_cast<int>(nHandler), fInterval, bPaused);
    if (!m_pScriptHandlerEntries) {
        m_pScriptHandlerEntries = CCArray::createWithCapacity(20);
        m_pScriptHandlerEntries->retain();
    }
    m_pScriptHandlerEntries->addObject(pEntry);
    return static_cast<unsigned int>(pEntry->getEntryId());
}

void CCScheduler::unscheduleScriptEntry(unsigned int uScheduleScriptEntryID)
{
    if (!m_pScriptHandlerEntries) {
        return;
    }
    for (unsigned int i = m_pScriptHandlerEntries->count(); i-- > 0;) {
        CCSchedulerScriptHandlerEntry* pEntry =
            static_cast<CCSchedulerScriptHandlerEntry*>(m_pScriptHandlerEntries->objectAtIndex(i));
        if (static_cast<unsigned int>(pEntry->getEntryId()) == uScheduleScriptEntryID) {
            // Only marked; update removes the entry when its walk next comes to it, so indices do
            // not shift under a running walk.
            pEntry->markedForDeletion();
            break;
        }
    }
}

// Timers and the per-frame update have separate flags, so both are set. A target without entries
// is ignored, and nothing is remembered for what it schedules later.
void CCScheduler::pauseTarget(CCObject* pTarget)
{
    if (CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget)) {
        pElement->paused = true;
    }
    if (CCSchedulerUpdateEntry* pElement = findUpdateEntry(m_pHashForUpdates, pTarget)) {
        pElement->entry->paused = true;
    }
}

void CCScheduler::resumeTarget(CCObject* pTarget)
{
    if (CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget)) {
        pElement->paused = false;
    }
    if (CCSchedulerUpdateEntry* pElement = findUpdateEntry(m_pHashForUpdates, pTarget)) {
        pElement->entry->paused = false;
    }
}

// The timer entry decides when the target has both kinds, and their states can differ if they were
// scheduled with different bPaused values. A target that is not scheduled counts as not paused.
bool CCScheduler::isTargetPaused(CCObject* pTarget)
{
    if (CCSchedulerTimerEntry* pElement = findTimerEntry(m_pHashForTimers, pTarget)) {
        return pElement->paused;
    }
    if (CCSchedulerUpdateEntry* pElement = findUpdateEntry(m_pHashForUpdates, pTarget)) {
        return pElement->entry->paused;
    }
    return false;
}

CCSet* CCScheduler::pauseAllTargets()
{
    return pauseAllTargetsWithMinPriority(kCCPrioritySystem);
}

// Pauses all timer targets whatever their priority, and per-frame updates from nMinPriority up.
// The returned set is meant for resumeTargets; it also contains targets that were paused before
// the call, so they would be resumed too.
CCSet* CCScheduler::pauseAllTargetsWithMinPriority(int nMinPriority)
{
    CCSet* idsWithSelectors = CCSet::create();
    for (CCSchedulerTimerEntry* pElement = m_pHashForTimers; pElement;
         pElement = static_cast<CCSchedulerTimerEntry*>(pElement->hh.next)) {
        pElement->paused = true;
        idsWithSelectors->addObject(pElement->target);
    }
    auto pauseList = [idsWithSelectors, nMinPriority](CCSchedulerListEntry* entry) {
        for (; entry; entry = entry->next) {
            if (entry->priority >= nMinPriority) {
                entry->paused = true;
                idsWithSelectors->addObject(entry->target);
            }
        }
    };
    if (nMinPriority < 0) {
        pauseList(m_pUpdatesNegList);
    }
    if (nMinPriority <= 0) {
        pauseList(m_pUpdates0List);
    }
    pauseList(m_pUpdatesPosList);
    return idsWithSelectors;
}

void CCScheduler::resumeTargets(CCSet* targetsToResume)
{
    if (!targetsToResume) {
        return;
    }
    for (CCSetIterator it = targetsToResume->begin(); it != targetsToResume->end(); ++it) {
        // Targets unscheduled since the pause have no entry left and are passed over.
        resumeTarget(*it);
    }
}

void CCScheduler::update(float dt)
{
    m_bUpdateHashLocked = true;
    // Applies to all three kinds of callback: at scale 0.5 a step of 0.2 reaches updates, timers
    // and scripts as 0.1.
    if (m_fTimeScale != 1.0f) {
        dt *= m_fTimeScale;
    }

    // Per-frame updates. While the lists are locked no entry is unlinked,
    // so the next entry read before a call stays valid, and every target
    // stays retained through its call.
    for (CCSchedulerListEntry* list : {m_pUpdatesNegList, m_pUpdates0List, m_pUpdatesPosList}) {
        for (CCSchedulerListEntry* entry = list; entry;) {
            CCSchedulerListEntry* next = entry->next;
            if (!entry->paused && !entry->markedForDeletion && !entry->addedDuringWalk) {
                entry->target->update(dt);
            }
            entry = next;
        }
    }

    // Selector timers, target by target in the table's order. The targets
    // of entries emptied during their own turn are released only after the
    // walk: a target's destructor may unschedule others, which must not pull
    // out the entry the walk goes on with.
    std::vector<CCObject*> released;
    for (CCSchedulerTimerEntry* elt = m_pHashForTimers; elt;) {
        m_pCurrentTarget = elt;
        m_bCurrentTargetSalvaged = false;
        // Tested once per turn: a target paused by one of its own timers still gets its remaining
        // timers this frame.
        if (!elt->paused) {
            // The count is read afresh each time, as a callback may add or remove timers.
            for (elt->timerIndex = 0; elt->timerIndex < elt->timers->count; ++elt->timerIndex) {
                elt->currentTimer = static_cast<CCTimer*>(elt->timers->items[elt->timerIndex]);
                elt->currentTimerSalvaged = false;
                elt->currentTimer->update(dt);
                if (elt->currentTimerSalvaged) {
                    elt->currentTimer->release();
                }
                elt->currentTimer = nullptr;
            }
        }
        // Read after the calls: entries removed meanwhile are unlinked.
        CCSchedulerTimerEntry* next = static_cast<CCSchedulerTimerEntry*>(elt->hh.next);
        // The count is checked as well because a callback may unschedule its last timer and then
        // schedule a new one; the entry is then in use again and must stay.
        if (m_bCurrentTargetSalvaged && elt->timers->count == 0) {
            m_pCurrentTarget = nullptr;
            released.push_back(detachHashElement(elt));
        }
        elt = next;
    }
    m_pCurrentTarget = nullptr;
    for (CCObject* target : released) {
        target->release();
    }

    // Script functions, last to first.
    if (m_pScriptHandlerEntries) {
        for (unsigned int i = m_pScriptHandlerEntries->count(); i-- > 0;) {
            if (i >= m_pScriptHandlerEntries->count()) {
                continue; // a call removed entries
            }
            CCSchedulerScriptHandlerEntry* pEntry =
                static_cast<CCSchedulerScriptHandlerEntry*>(m_pScriptHandlerEntries->objectAtIndex(i));
            if (pEntry->isMarkedForDeletion()) {
                m_pScriptHandlerEntries->removeObjectAtIndex(i);
            } else if (!pEntry->isPaused()) {
                // The callback may empty the array, for example through unscheduleAll, while the
                // entry's timer is still running.
                pEntry->retain();
                pEntry->getTimer()->update(dt);
                pEntry->release();
            }
        }
    }

    // Deferred removals; entries registered during the walk join in.
    for (CCSchedulerListEntry** ppList : {&m_pUpdatesNegList, &m_pUpdates0List, &m_pUpdatesPosList}) {
        for (CCSchedulerListEntry* entry = *ppList; entry;) {
            // Read before the entry can be freed. It stays valid because the lock is still on: a
            // destructor run by the removal can mark other entries but not unlink them.
            CCSchedulerListEntry* next = entry->next;
            entry->addedDuringWalk = false;
            if (entry->markedForDeletion) {
                removeUpdateFromHash(entry);
            }
            entry = next;
        }
    }

    // Cleared only after the sweep above, from which point removals take effect at once.
    m_bUpdateHashLocked = false;
}

} // namespace engine2d
