// Shared helpers of the action tests: an interval action and an instant
// action that write every start, update and stop to a log, so a test can
// compare what a composite did to its inner actions with a list.
#pragma once

#include "NodeTestSupport.h"

#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"

#include <cstdio>
#include <string>
#include <vector>

namespace engine2d::test {

// "a.start@B" (the target's name: a ProbeNode's name, "obj" for another
// object, "null"), "a.update 0.25" (progress to four significant digits),
// "a.stop".
inline std::string targetName(CCObject* target)
{
    if (!target) {
        return "null";
    }
    if (auto* probe = dynamic_cast<ProbeNode*>(target)) {
        return probe->name();
    }
    return "obj";
}

inline std::string updateEntry(const std::string& name, float t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(t));
    return name + ".update " + text;
}

// An interval action that records instead of acting. Its reverse is a
// recording action named with a "~" added; copies keep the name and log.
class RecordingAction : public CCActionInterval {
public:
    RecordingAction() = default;

    static RecordingAction* create(Log* log, const std::string& name, float duration)
    {
        auto* action = new RecordingAction();
        action->init(log, name, duration);
        action->autorelease();
        return action;
    }

    void init(Log* log, const std::string& name, float duration)
    {
        m_log = log;
        m_name = name;
        initWithDuration(duration);
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        CCZone* pNewZone = nullptr;
        auto* pRet = copyObjectFromZone<RecordingAction>(pZone, pNewZone);
        CCActionInterval::copyWithZone(pZone);
        pRet->m_log = m_log;
        pRet->m_name = m_name;
        delete pNewZone;
        return pRet;
    }
    void startWithTarget(CCObject* pTarget) override
    {
        CCActionInterval::startWithTarget(pTarget);
        m_log->push_back(m_name + ".start@" + targetName(pTarget));
    }
    void update(float t) override { m_log->push_back(updateEntry(m_name, t)); }
    void stop() override
    {
        m_log->push_back(m_name + ".stop");
        CCActionInterval::stop();
    }
    CCActionInterval* reverse() override { return create(m_log, m_name + "~", m_fDuration); }

    const std::string& name() const { return m_name; }

private:
    Log* m_log = nullptr;
    std::string m_name;
};

// The same for an instant action (duration 0, done at once).
class RecordingInstant : public CCActionInstant {
public:
    static RecordingInstant* create(Log* log, const std::string& name)
    {
        auto* action = new RecordingInstant();
        action->m_log = log;
        action->m_name = name;
        action->autorelease();
        return action;
    }

    CCObject* copyWithZone(CCZone* pZone) override
    {
        CCZone* pNewZone = nullptr;
        auto* pRet = copyObjectFromZone<RecordingInstant>(pZone, pNewZone);
        CCActionInstant::copyWithZone(pZone);
        pRet->m_log = m_log;
        pRet->m_name = m_name;
        delete pNewZone;
        return pRet;
    }
    void startWithTarget(CCObject* pTarget) override
    {
        CCActionInstant::startWithTarget(pTarget);
        m_log->push_back(m_name + ".start@" + targetName(pTarget));
    }
    void update(float t) override { m_log->push_back(updateEntry(m_name, t)); }
    void stop() override
    {
        m_log->push_back(m_name + ".stop");
        CCActionInstant::stop();
    }

    const std::string& name() const { return m_name; }

private:
    Log* m_log = nullptr;
    std::string m_name;
};

// What the call-function actions call: records each call with its
// arguments.
class Receiver : public CCObject {
public:
    explicit Receiver(SharedCount destroyed = {}) : m_destroyed(destroyed) {}
    ~Receiver() override { ++m_destroyed; }
    static Receiver* create(SharedCount destroyed = {})
    {
        auto* r = new Receiver(destroyed);
        r->autorelease();
        return r;
    }

    void plain() { calls.push_back("plain"); }
    void withNode(CCNode* node)
    {
        calls.push_back("node");
        nodes.push_back(node);
    }
    void withNodeAndData(CCNode* node, void* data)
    {
        calls.push_back("node+data");
        nodes.push_back(node);
        datas.push_back(data);
    }
    void withObject(CCObject* object)
    {
        calls.push_back("object");
        objects.push_back(object);
    }

    std::vector<std::string> calls;
    std::vector<CCNode*> nodes;
    std::vector<void*> datas;
    std::vector<CCObject*> objects;

private:
    SharedCount m_destroyed;  // shared with the test, which may end first
};

} // namespace engine2d::test
