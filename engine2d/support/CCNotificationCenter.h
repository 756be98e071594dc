// A process-wide broadcast board: observers register a callback for a
// notification name, optionally filtered by a sender object, and a post of
// that name reaches every matching observer. Observers hold neither their
// target nor their object: a target removes its observers before it goes.
// Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <string>

namespace engine2d {

class CCArray;

class CCNotificationObserver : public CCObject {
public:
    // Copies the name; handler 0 (a plain callback observer).
    CCNotificationObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj);

    // Calls the target's callback with the posted object, or with the
    // observer's own object when the post carries none. No target: nothing.
    void performSelector(CCObject* obj);

    virtual CCObject* getTarget() { return m_target; }
    virtual SEL_CallFuncO getSelector() { return m_selector; }
    virtual const char* getName() { return m_name.c_str(); }
    virtual CCObject* getObject() { return m_object; }
    virtual int getHandler() { return m_nHandler; }
    virtual void setHandler(int handler) { m_nHandler = handler; }

private:
    CCObject* m_target; // not retained
    SEL_CallFuncO m_selector;
    std::string m_name;
    CCObject* m_object; // not retained; may be null
    int m_nHandler;     // script handler id; 0 for a plain callback
};

class CCNotificationCenter : public CCObject {
public:
    CCNotificationCenter();
    ~CCNotificationCenter() override;

    // Created on first use; purgeNotificationCenter releases it.
    static CCNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();

    // Nothing is added when (target, name) is observed already.
    void addObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj);
    // Removes the first observer with that target and name.
    void removeObserver(CCObject* target, const char* name);
    // Removes every observer of the target; returns how many.
    int removeAllObservers(CCObject* target);
    void registerScriptObserver(CCObject* target, int handler, const char* name);
    void unregisterScriptObserver(CCObject* target, const char* name);

    // Observers match on the exact name, and when their object equals the
    // posted one, or either is null. Observers added or removed by the
    // callbacks do not change the post under way.
    void postNotification(const char* name);
    void postNotification(const char* name, CCObject* object);

    int getScriptHandler() const { return m_scriptHandler; }
    // The handler of the first observer of the name (0 for a plain callback
    // observer); -1 for no name, an empty name or no such observer.
    int getObserverHandlerByName(const char* name);
    // True when the target observes the name (whatever the object).
    bool observerExisted(CCObject* target, const char* name);

private:
    CCArray* m_observers;
    int m_scriptHandler;
};

} // namespace engine2d
