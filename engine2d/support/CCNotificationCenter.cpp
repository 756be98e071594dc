/*
 * Keeps a list of observers and calls the matching ones when a notification is posted. Both ways
 * of registering first look for an observer with the same target and name, so such a pair is
 * stored at most once, be it a plain callback or a script handler. The list holds a reference to
 * its observers, while these point at target and object without retaining them. A post walks a
 * copy of the list and, for each match, either tells the script engine or calls the target's
 * member function, depending on the handler id.
 */
#include "support/CCNotificationCenter.h"

#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"

#include <cstring>

namespace engine2d {

namespace {
CCNotificationCenter* s_sharedNotifCenter = nullptr;

// A null on either side matches nothing, so posting or removing with a null name has no effect.
bool sameName(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}
} // namespace

// A null name becomes an empty string, since building a std::string from a null pointer is
// undefined.
CCNotificationObserver::CCNotificationObserver(CCObject* target, SEL_CallFuncO selector, const char* name,
                                               CCObject* obj)
    : m_target(target), m_selector(selector), m_name(name ? name : ""), m_object(obj), m_nHandler(0)
{
}

void CCNotificationObserver::performSelector(CCObject* obj)
{
    // Script observers are built without a selector, so one registered with handler 0 ends up here
    // and is passed over.
    if (!m_target || !m_selector) {
        return;
    }
    (m_target->*m_selector)(obj ? obj : m_object);
}

CCNotificationCenter::CCNotificationCenter() : m_observers(new CCArray(3)), m_scriptHandler(0)
{
}

CCNotificationCenter::~CCNotificationCenter()
{
    m_observers->release();
}

CCNotificationCenter* CCNotificationCenter::sharedNotificationCenter()
{
    if (!s_sharedNotifCenter) {
        s_sharedNotifCenter = new CCNotificationCenter();
    }
    return s_sharedNotifCenter;
}

void CCNotificationCenter::purgeNotificationCenter()
{
    CCNotificationCenter* center = s_sharedNotifCenter;
    // Cleared before the release, so that code run by the destructor cannot reach the dying center
    // through this pointer.
    s_sharedNotifCenter = nullptr;
    CC_SAFE_RELEASE(center);
}

bool CCNotificationCenter::observerExisted(CCObject* target, const char* name)
{
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        // The observer's object is not compared, so one target cannot observe the same name for
        // two different senders: the second registration is dropped.
        if (sameName(observer->getName(), name) && observer->getTarget() == target) {
            return true;
        }
    }
    return false;
}

void CCNotificationCenter::addObserver(CCObject* target, SEL_CallFuncO selector, const char* name,
                                       CCObject* obj)
{
    if (!name || observerExisted(target, name)) {
        return;
    }
    CCNotificationObserver* observer = new CCNotificationObserver(target, selector, name, obj);
    m_observers->addObject(observer);
    observer->release(); // the array keeps it
}

void CCNotificationCenter::removeObserver(CCObject* target, const char* name)
{
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name) && observer->getTarget() == target) {
            m_observers->removeObject(observer);
            // Return at once: the walk must not go on over an array that has just changed.
            return;
        }
    }
}

int CCNotificationCenter::removeAllObservers(CCObject* target)
{
    // Matches are collected first, so that m_observers does not change while it is walked. This
    // array retains them, and its count still gives the number removed afterwards.
    CCArray* toRemove = new CCArray(4);
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        if (static_cast<CCNotificationObserver*>(obj)->getTarget() == target) {
            toRemove->addObject(obj);
        }
    }
    m_observers->removeObjectsInArray(toRemove);
    const int removed = static_cast<int>(toRemove->count());
    toRemove->release();
    return removed;
}

void CCNotificationCenter::registerScriptObserver(CCObject* target, int handler, const char* name)
{
    // Both kinds of observer share one list, so a plain callback for this target and name also
    // blocks a script handler.
    if (!name || observerExisted(target, name)) {
        return;
    }
    CCNotificationObserver* observer = new CCNotificationObserver(target, nullptr, name, nullptr);
    observer->setHandler(handler);
    m_observers->addObject(observer);
    observer->release(); // the array keeps it
}

void CCNotificationCenter::unregisterScriptObserver(CCObject* target, const char* name)
{
    // Walk a copy: removing from the array being walked would skip entries.
    CCArray* snapshot = new CCArray(m_observers->count());
    snapshot->addObjectsFromArray(m_observers);
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(snapshot, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name) && observer->getTarget() == target) {
            m_observers->removeObject(observer);
        }
    }
    snapshot->release();
}

void CCNotificationCenter::postNotification(const char* name)
{
    postNotification(name, nullptr);
}

void CCNotificationCenter::postNotification(const char* name, CCObject* object)
{
    // The post walks its own retained copy: callbacks may add or remove
    // observers, and removed ones stay alive until the copy goes.
    CCArray* observers = new CCArray(m_observers->count());
    observers->addObjectsFromArray(m_observers);
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (!sameName(observer->getName(), name)) {
            continue;
        }
        // Skips only when both objects are set and differ: an observer for A misses a post from B,
        // but gets one from A or one without an object.
        if (observer->getObject() != object && observer->getObject() && object) {
            continue;
        }
        if (observer->getHandler() != 0) {
            CCScriptEngine* engine = CCScriptEngineManager::sharedManager()->getScriptEngine();
            if (engine) {
                // The engine receives the center and the name, but neither the handler id nor the
                // posted object.
                engine->sendNotificationEvent(this, name);
            }
        } else {
            observer->performSelector(object);
        }
    }
    observers->release();
}

int CCNotificationCenter::getObserverHandlerByName(const char* name)
{
    if (!name || !*name) {
        return -1;
    }
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name)) {
            // The first match decides, so 0 is returned for a plain callback even when a later
            // observer of the name has a script handler.
            return observer->getHandler();
        }
    }
    return -1;
}

} // namespace engine2d
