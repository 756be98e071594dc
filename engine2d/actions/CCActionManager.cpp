/*
 * Drives running actions: a hash table maps a target to an entry holding its actions, and update()
 * walks the entries and steps the actions of those not paused. Additions go through addAction(),
 * which creates the entry on first use; an entry goes away when its last action is removed.
 * Removals may arrive in the middle of the walk, from inside an action's step() or stop(). The
 * entry whose turn it is and the action being stepped are therefore only marked by the removal
 * functions, and update() finishes the clean-up once it no longer needs them.
 */
#include "actions/CCActionManager.h"

#include "actions/CCAction.h"
#include "cocoa/CCSet.h"
#include "support/ccCArray.h"

#include <cstdlib>
#include <vector>

// A table that cannot grow ends the process: the actions cannot be kept.
#ifndef uthash_fatal
#define uthash_fatal(msg) std::exit(-1)
#endif
#include <uthash.h>

namespace engine2d {

// One target's entry. It is allocated zeroed, so the array is null until the first action is
// added.
struct ActionHashElement {
    ccArray* actions;
    CCObject* target; // retained; the table's key (the whole pointer)
    // Slot being stepped; removals during the walk shift it so that no action is skipped.
    unsigned int actionIndex;
    // Set only while update() is stepping or stopping that action, otherwise null.
    CCAction* currentAction;
    // True when a removal took an extra reference on currentAction, which update() must release
    // exactly once.
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {

// The macro takes the address of the key, hence &target. A null target is never found, because
// addAction() refuses null.
ActionHashElement* findElement(ActionHashElement* head, const CCObject* target)
{
    ActionHashElement* found = nullptr;
    HASH_FIND_PTR(head, &target, found);
    return found;
}

} // namespace

CCActionManager::CCActionManager()
    : m_pTargets(nullptr), m_pCurrentTarget(nullptr), m_bCurrentTargetSalvaged(false)
{
}

CCActionManager::~CCActionManager()
{
    // With no current entry, the removals below delete entries at once instead of marking them for
    // an update() that will not come.
    m_pCurrentTarget = nullptr;
    removeAllActions();
}

// Frees the entry but not its reference to the target, which passes to the caller to release. The
// table link lives inside the entry, so unlinking comes before the free.
CCObject* CCActionManager::detachHashElement(ActionHashElement* pElement)
{
    CCObject* target = pElement->target;
    ccArrayFree(pElement->actions);
    HASH_DEL(m_pTargets, pElement);
    std::free(pElement);
    return target;
}

void CCActionManager::deleteHashElement(ActionHashElement* pElement)
{
    CCObject* target = detachHashElement(pElement);
    // Last: the release may destroy the target, whose destructor may call us.
    CC_SAFE_RELEASE(target);
}

// Guarantees room for one more action; must run before each append.
void CCActionManager::actionAllocWithHashElement(ActionHashElement* pElement)
{
    if (!pElement->actions) {
        pElement->actions = ccArrayNew(4);
    } else if (pElement->actions->count == pElement->actions->capacity) {
        ccArrayDoubleCapacity(pElement->actions);
    }
}

void CCActionManager::addAction(CCAction* pAction, CCObject* pTarget, bool paused)
{
    if (!pAction || !pTarget) {
        return;
    }
    ActionHashElement* pElement = findElement(m_pTargets, pTarget);
    if (!pElement) {
        pElement = static_cast<ActionHashElement*>(std::calloc(1, sizeof(ActionHashElement)));
        if (!pElement) {
            std::exit(-1);
        }
        // The paused argument counts only for a new entry; a target that already has one keeps its
        // present state.
        pElement->paused = paused;
        pTarget->retain();
        pElement->target = pTarget;
        HASH_ADD_PTR(m_pTargets, target, pElement);
    }
    actionAllocWithHashElement(pElement);
    ccArrayAppendObject(pElement->actions, pAction);
    pAction->startWithTarget(pTarget);
}

// May free pElement when the last action goes, so callers must not touch it afterwards.
void CCActionManager::removeActionAtIndex(unsigned int uIndex, ActionHashElement* pElement)
{
    CCObject* pAction = pElement->actions->items[uIndex];
    if (pAction == pElement->currentAction && !pElement->currentActionSalvaged) {
        // The running step finishes on a live object; released after it.
        pElement->currentAction->retain();
        pElement->currentActionSalvaged = true;
    }
    ccArrayRemoveObjectAtIndex(pElement->actions, uIndex, true);
    // Unsigned on purpose: from 0 it wraps and the loop's increment brings
    // it back to 0, so the action moved into the slot is stepped next.
    if (pElement->actionIndex >= uIndex) {
        // Example: while slot 2 is stepped, slot 0 is removed and the action of slot 3 moves to 2.
        // The index drops to 1 and the loop's increment makes it 2 again.
        --pElement->actionIndex;
    }
    if (pElement->actions->count == 0) {
        // update() still reads the entry whose turn it is, so that one is only marked.
        if (m_pCurrentTarget == pElement) {
            m_bCurrentTargetSalvaged = true;
        } else {
            deleteHashElement(pElement);
        }
    }
}

void CCActionManager::removeAllActionsFromTarget(CCObject* pTarget)
{
    if (!pTarget) {
        return;
    }
    ActionHashElement* pElement = findElement(m_pTargets, pTarget);
    if (!pElement) {
        return;
    }
    // The flag check prevents a second extra reference when the running action was already removed
    // in this step.
    if (pElement->currentAction && !pElement->currentActionSalvaged &&
        ccArrayContainsObject(pElement->actions, pElement->currentAction)) {
        pElement->currentAction->retain();
        pElement->currentActionSalvaged = true;
    }
    ccArrayRemoveAllObjects(pElement->actions);
    if (m_pCurrentTarget == pElement) {
        m_bCurrentTargetSalvaged = true;
    } else {
        deleteHashElement(pElement);
    }
}

void CCActionManager::removeAllActions()
{
    // The targets are held while the table is walked: a target released by
    // a removal could otherwise be destroyed on the spot, and its destructor
    // could remove the actions of others under the walk's feet.
    std::vector<CCObject*> held;
    for (ActionHashElement* pElement = m_pTargets; pElement;
         pElement = static_cast<ActionHashElement*>(pElement->hh.next)) {
        pElement->target->retain();
        held.push_back(pElement->target);
    }
    for (CCObject* target : held) {
        // Looks the target up again, so one whose entry has meanwhile gone is simply passed over.
        removeAllActionsFromTarget(target);
    }
    for (CCObject* target : held) {
        target->release();
    }
}

void CCActionManager::removeAction(CCAction* pAction)
{
    if (!pAction) {
        return;
    }
    ActionHashElement* pElement = findElement(m_pTargets, pAction->getOriginalTarget());
    if (!pElement) {
        return;
    }
    const unsigned int i = ccArrayGetIndexOfObject(pElement->actions, pAction);
    if (i != CC_INVALID_INDEX) {
        removeActionAtIndex(i, pElement);
    }
}

// Removes the first match only.
void CCActionManager::removeActionByTag(int tag, CCObject* pTarget)
{
    ActionHashElement* pElement = findElement(m_pTargets, pTarget);
    if (!pElement) {
        return;
    }
    const unsigned int limit = pElement->actions->count;
    for (unsigned int i = 0; i < limit; ++i) {
        CCAction* pAction = static_cast<CCAction*>(pElement->actions->items[i]);
        if (pAction->getTag() == tag && pAction->getOriginalTarget() == pTarget) {
            removeActionAtIndex(i, pElement);
            // Leaving at once is required: the removal may have freed the entry.
            break;
        }
    }
}

// Returns the first match without retaining it for the caller.
CCAction* CCActionManager::getActionByTag(int tag, CCObject* pTarget)
{
    ActionHashElement* pElement = findElement(m_pTargets, pTarget);
    if (!pElement || !pElement->actions) {
        return nullptr;
    }
    for (unsigned int i = 0; i < pElement->actions->count; ++i) {
        CCAction* pAction = static_cast<CCAction*>(pElement->actions->items[i]);
        if (pAction->getTag() == tag) {
            return pAction;
        }
    }
    return nullptr;
}

// Paused actions count too.
unsigned int CCActionManager::numberOfRunningActionsInTarget(CCObject* pTarget)
{
    ActionHashElement* pElement = findElement(m_pTargets, pTarget);
    return (pElement && pElement->actions) ? pElement->actions->count : 0;
}

// Without an entry nothing is remembered. A target pausing itself during its turn still has its
// remaining actions stepped in that frame, as update() tests the flag once per entry.
void CCActionManager::pauseTarget(CCObject* pTarget)
{
    if (ActionHashElement* pElement = findElement(m_pTargets, pTarget)) {
        pElement->paused = true;
    }
}

void CCActionManager::resumeTarget(CCObject* pTarget)
{
    if (ActionHashElement* pElement = findElement(m_pTargets, pTarget)) {
        pElement->paused = false;
    }
}

// Returns only the targets this call paused, so handing the set to resumeTargets() leaves those
// paused earlier as they were.
CCSet* CCActionManager::pauseAllRunningActions()
{
    CCSet* idsWithActions = CCSet::create();
    for (ActionHashElement* pElement = m_pTargets; pElement;
         pElement = static_cast<ActionHashElement*>(pElement->hh.next)) {
        if (!pElement->paused) {
            pElement->paused = true;
            idsWithActions->addObject(pElement->target);
        }
    }
    return idsWithActions;
}

void CCActionManager::resumeTargets(CCSet* targetsToResume)
{
    if (!targetsToResume) {
        return;
    }
    for (CCSetIterator it = targetsToResume->begin(); it != targetsToResume->end(); ++it) {
        resumeTarget(*it);
    }
}

void CCActionManager::update(float dt)
{
    // Targets whose entry emptied during their own turn are released after
    // the walk: a target's destructor may remove the actions of others,
    // which must not pull out the entry the walk goes on with.
    std::vector<CCObject*> released;
    for (ActionHashElement* elt = m_pTargets; elt;) {
        m_pCurrentTarget = elt;
        m_bCurrentTargetSalvaged = false;
        if (!elt->paused) {
            // The count is read anew on each pass, since a step may add or remove actions of this
            // target.
            for (elt->actionIndex = 0; elt->actionIndex < elt->actions->count; ++elt->actionIndex) {
                elt->currentAction = static_cast<CCAction*>(elt->actions->items[elt->actionIndex]);
                if (!elt->currentAction) {
                    continue;
                }
                elt->currentActionSalvaged = false;
                elt->currentAction->step(dt);
                if (elt->currentActionSalvaged) {
                    // Removed during its own step: drop the extra reference.
                    elt->currentAction->release();
                } else if (elt->currentAction->isDone()) {
                    CCAction* pAction = elt->currentAction;
                    // currentAction is still set here, so a removal from within stop() keeps the
                    // action alive until the release below.
                    pAction->stop();
                    if (elt->currentActionSalvaged) {
                        // stop() removed it already.
                        pAction->release();
                    } else {
                        // Cleared first so that the removal takes no extra reference, which nobody
                        // would release.
                        elt->currentAction = nullptr;
                        removeAction(pAction);
                    }
                }
                elt->currentAction = nullptr;
            }
        }
        // Read after the steps: entries deleted meanwhile are unlinked.
        ActionHashElement* next = static_cast<ActionHashElement*>(elt->hh.next);
        // The count is tested as well as the mark: an action added after the entry emptied keeps
        // the entry in the table.
        if (m_bCurrentTargetSalvaged && elt->actions->count == 0) {
            m_pCurrentTarget = nullptr;
            released.push_back(detachHashElement(elt));
        }
        elt = next;
    }
    // Cleared before the releases, so that removals made by a target's destructor delete their
    // entries directly.
    m_pCurrentTarget = nullptr;
    for (CCObject* target : released) {
        target->release();
    }
}

} // namespace engine2d
