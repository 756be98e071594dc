// The node's running state, the enter and exit protocol, cleanup, its
// per-frame update and timers on the scheduler, its actions on the action
// manager, its components and its script hooks.
#include "base_nodes/CCNode.h"

#include "CCScheduler.h"
#include "actions/CCAction.h"
#include "actions/CCActionManager.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"
#include "support/component/CCComponentContainer.h"

namespace engine2d {

namespace {

// Looks the engine up again on each call instead of caching it. The result can be null, so callers
// test it before use.
CCScriptEngine* scriptEngine()
{
    return CCScriptEngineManager::sharedManager()->getScriptEngine();
}

} // namespace

// The event is silently dropped when the node has no script type or no engine is installed.
void CCNode::sendScriptNodeEvent(int nEvent)
{
    if (m_eScriptType != kScriptTypeNone) {
        if (CCScriptEngine* engine = scriptEngine()) {
            engine->sendNodeEvent(this, nEvent);
        }
    }
}

// Each walk retains the child it calls and finds its place again after the
// call, so callbacks may add or remove children (their own node included).

void CCNode::onEnter()
{
    // Set before the script event and the children's onEnter: schedule, scheduleUpdate and
    // runAction pass !m_bRunning as the paused flag, so work started from those callbacks is not
    // added paused. An override that skips this base version leaves the flag false and the node's
    // timers paused.
    m_bRunning = true;
    sendScriptNodeEvent(kScriptNodeEventEnter);

    if (m_pChildren) {
        // The loop has no increment, and count() is read again on each pass, because a callback
        // can change the array.
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            // Keeps a child that is already running from being entered twice.
            if (!child->isRunning()) {
                child->onEnter();
            }
            // Must come before release(), which may free the child. If the child at index 2
            // removed itself, its next sibling has moved to 2 and the walk goes on there; if the
            // child is still at 2, it goes on at 3.
            i = nextChildIndex(i, child);
            child->release();
        }
    }

    resumeSchedulerAndActions();
}

// The node hears the event before its children; onExitTransitionDidStart runs the other way round,
// children first.
void CCNode::onEnterTransitionDidFinish()
{
    sendScriptNodeEvent(kScriptNodeEventEnterTransitionDidFinish);

    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->onEnterTransitionDidFinish();
            i = nextChildIndex(i, child);
            child->release();
        }
    }
}

void CCNode::onExitTransitionDidStart()
{
    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->onExitTransitionDidStart();
            i = nextChildIndex(i, child);
            child->release();
        }
    }

    sendScriptNodeEvent(kScriptNodeEventExitTransitionDidStart);
}

// Timers and actions are only paused here, not removed, so a later onEnter can resume them.
void CCNode::onExit()
{
    pauseSchedulerAndActions();
    // From here on, anything a child's onExit or the script handler schedules on this node is
    // added paused.
    m_bRunning = false;

    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->onExit();
            i = nextChildIndex(i, child);
            child->release();
        }
    }

    sendScriptNodeEvent(kScriptNodeEventExit);
}

// Leaves m_bRunning alone: stopping work for good is separate from exiting.
void CCNode::cleanup()
{
    stopAllActions();
    unscheduleAllSelectors();
    sendScriptNodeEvent(kScriptNodeEventCleanup);

    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->cleanup();
            i = nextChildIndex(i, child);
            child->release();
        }
    }
}

// Covers this node only; children resume in their own onEnter.
void CCNode::resumeSchedulerAndActions()
{
    m_pScheduler->resumeTarget(this);
    m_pActionManager->resumeTarget(this);
}

void CCNode::pauseSchedulerAndActions()
{
    m_pScheduler->pauseTarget(this);
    m_pActionManager->pauseTarget(this);
}

// --- scheduling -----------------------------------------------------------

void CCNode::update(float dt)
{
    // Zero means no script handler. The script runs before the components within the same frame.
    if (m_nUpdateScriptHandler) {
        if (CCScriptEngine* engine = scriptEngine()) {
            engine->sendScheduleEvent(m_nUpdateScriptHandler, dt, this);
        }
    }
    if (!m_pComponentContainer->isEmpty()) {
        m_pComponentContainer->visit(dt);
    }
}

void CCNode::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void CCNode::scheduleUpdateWithPriority(int priority)
{
    // On a node that has not entered yet, the update is registered paused and starts when onEnter
    // resumes the target.
    m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
}

void CCNode::scheduleUpdateWithPriorityScript(int nHandler, int priority)
{
    // Must precede the assignment below: unscheduleUpdate drops whatever handler is stored, which
    // would otherwise be the new one.
    unscheduleUpdate();
    m_nUpdateScriptHandler = nHandler;
    m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
}

void CCNode::unscheduleUpdate()
{
    m_pScheduler->unscheduleUpdateForTarget(this);
    if (m_nUpdateScriptHandler) {
        if (CCScriptEngine* engine = scriptEngine()) {
            engine->dropScriptHandler(m_nUpdateScriptHandler);
        }
        // Clearing the field keeps a second call from dropping the same handler again.
        m_nUpdateScriptHandler = 0;
    }
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay)
{
    m_pScheduler->scheduleSelector(selector, this, interval, repeat, delay, !m_bRunning);
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval)
{
    schedule(selector, interval, kCCRepeatForever, 0.0f);
}

void CCNode::schedule(SEL_SCHEDULE selector)
{
    schedule(selector, 0.0f, kCCRepeatForever, 0.0f);
}

void CCNode::scheduleOnce(SEL_SCHEDULE selector, float delay)
{
    // Repeat counts the firings after the first, so 0 gives a single one, once the delay has
    // passed.
    schedule(selector, 0.0f, 0, delay);
}

void CCNode::unschedule(SEL_SCHEDULE selector)
{
    if (selector == nullptr) {
        return;
    }
    m_pScheduler->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors()
{
    m_pScheduler->unscheduleAllForTarget(this);
}

void CCNode::setScheduler(CCScheduler* scheduler)
{
    if (scheduler != m_pScheduler) {
        // Runs while m_pScheduler still points to the old scheduler. The timers are not carried
        // over, so the caller has to schedule them again on the new one.
        unscheduleAllSelectors();
        // Null passes this macro, but the timer methods call through m_pScheduler untested, so a
        // node in use needs a real scheduler.
        CC_SAFE_RETAIN(scheduler);
        CC_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = scheduler;
    }
}

CCScheduler* CCNode::getScheduler()
{
    return m_pScheduler;
}

// --- actions ------------------------------------------------------------

CCAction* CCNode::runAction(CCAction* action)
{
    CCAssert(action != nullptr, "runAction: the action is null");
    m_pActionManager->addAction(action, this, !m_bRunning);
    return action;
}

void CCNode::stopAllActions()
{
    m_pActionManager->removeAllActionsFromTarget(this);
}

void CCNode::stopAction(CCAction* action)
{
    // Passes only the action, not this node, unlike stopActionByTag, which limits the search to
    // this node.
    m_pActionManager->removeAction(action);
}

void CCNode::stopActionByTag(int tag)
{
    m_pActionManager->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(int tag)
{
    return m_pActionManager->getActionByTag(tag, this);
}

unsigned int CCNode::numberOfRunningActions()
{
    return m_pActionManager->numberOfRunningActionsInTarget(this);
}

void CCNode::setActionManager(CCActionManager* actionManager)
{
    if (actionManager != m_pActionManager) {
        // Goes to the old manager, so it has to come before the pointer changes; setting the same
        // manager again leaves running actions untouched.
        stopAllActions();
        CC_SAFE_RETAIN(actionManager);
        CC_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = actionManager;
    }
}

CCActionManager* CCNode::getActionManager()
{
    return m_pActionManager;
}

// --- components ---------------------------------------------------------

CCComponent* CCNode::getComponent(const char* pName) const
{
    return m_pComponentContainer->get(pName);
}

bool CCNode::addComponent(CCComponent* pComponent)
{
    return m_pComponentContainer->add(pComponent);
}

bool CCNode::removeComponent(const char* pName)
{
    return m_pComponentContainer->remove(pName);
}

bool CCNode::removeComponent(CCComponent* pComponent)
{
    return m_pComponentContainer->remove(pComponent);
}

void CCNode::removeAllComponents()
{
    m_pComponentContainer->removeAll();
}

// --- script hooks -------------------------------------------------------

void CCNode::registerScriptHandler(int nHandler)
{
    // Drops the previous handler first, so a node holds one at most. Registering 0 therefore just
    // unregisters.
    unregisterScriptHandler();
    m_nScriptHandler = nHandler;
}

void CCNode::unregisterScriptHandler()
{
    if (m_nScriptHandler) {
        if (CCScriptEngine* engine = scriptEngine()) {
            engine->dropScriptHandler(m_nScriptHandler);
        }
        m_nScriptHandler = 0;
    }
}

} // namespace engine2d
