#include "cocoa/CCObject.h"

#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDataVisitor.h"
#include "script_support/CCScriptSupport.h"

#include <atomic>

namespace engine2d {

CCObject* CCCopying::copyWithZone(CCZone* pZone)
{
    (void)pZone;
    return nullptr;
}

namespace {
// Atomic: objects are also made on worker threads (the texture cache's
// loader makes its images there).
std::atomic<unsigned int> s_uObjectCount{0};
}

CCObject::CCObject()
    : m_uID(++s_uObjectCount), m_nScriptID(0), m_uReference(1), m_uAutoReleaseCount(0)
{
}

CCObject::CCObject(const CCObject& other)
    : CCCopying(other), m_uID(++s_uObjectCount), m_nScriptID(0), m_uReference(1),
      m_uAutoReleaseCount(0)
{
}

CCObject::~CCObject()
{
    // Released by hand while still sitting in a pool: make the current pool
    // forget its occurrences so that the next pop does not touch us again.
    if (m_uAutoReleaseCount > 0) {
        CCPoolManager::sharedPoolManager()->removeObject(this);
    }

    CCScriptEngine* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (pEngine) {
        if (m_nScriptID != 0 || pEngine->scriptType() == kScriptTypeTracksAllObjects) {
            pEngine->dropScriptObject(this);
        }
    }
}

void CCObject::retain()
{
    ++m_uReference;
}

void CCObject::release()
{
    --m_uReference;
    if (m_uReference == 0) {
        delete this;
    }
}

CCObject* CCObject::autorelease()
{
    CCPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

CCObject* CCObject::copy()
{
    return copyWithZone(nullptr);
}

bool CCObject::isEqual(const CCObject* pObject)
{
    return this == pObject;
}

void CCObject::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visitObject(this);
}

} // namespace engine2d
