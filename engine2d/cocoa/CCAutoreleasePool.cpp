/*
 * Defers the release of engine objects by parking a reference to each in an array until the pool
 * is cleared. A lazily created singleton keeps a stack of such pools, and objects go to the pool
 * on top, which is pushed on first use. The stack array owns the pools while the current-pool
 * pointer only borrows the top one, so push and pop must change both together. Each object's
 * autorelease count ties the steps together: adding raises it, clearing lowers it and forgetting
 * an object reads it.
 */
#include "cocoa/CCAutoreleasePool.h"

#include "cocoa/CCArray.h"

namespace engine2d {

// ------------------------------------------------------ CCAutoreleasePool

CCAutoreleasePool::CCAutoreleasePool() : m_pManagedObjectArray(new CCArray())
{
}

CCAutoreleasePool::~CCAutoreleasePool()
{
    CC_SAFE_RELEASE(m_pManagedObjectArray);
}

void CCAutoreleasePool::addObject(CCObject* pObject)
{
    if (!pObject) {
        return;
    }
    // The array must take its reference before the release below; otherwise an object whose only
    // reference is the caller's would be destroyed here.
    m_pManagedObjectArray->addObject(pObject);
    ++pObject->m_uAutoReleaseCount;
    pObject->release(); // the array's reference replaces the caller's
}

// The autorelease count sets the number of passes and is left unchanged; with a count of 0 nothing
// is removed. The object must not be null.
void CCAutoreleasePool::removeObject(CCObject* pObject)
{
    for (unsigned int i = 0; i < pObject->m_uAutoReleaseCount; ++i) {
        m_pManagedObjectArray->removeObject(pObject, false);
    }
}

void CCAutoreleasePool::clear()
{
    ccArray* arr = m_pManagedObjectArray->data;
    if (arr->count == 0) {
        return;
    }
    // Bring the autorelease counts down first, so that objects destroyed by
    // the releases below do not try to take themselves out of this pool.
    for (unsigned int i = arr->count; i > 0; --i) {
        CCObject* pObject = arr->items[i - 1];
        if (!pObject) {
            break;
        }
        --pObject->m_uAutoReleaseCount;
    }
    m_pManagedObjectArray->removeAllObjects();
}

unsigned int CCAutoreleasePool::count() const
{
    return m_pManagedObjectArray->count();
}

// ---------------------------------------------------------- CCPoolManager

namespace {
CCPoolManager* s_pPoolManager = nullptr;
}

CCPoolManager* CCPoolManager::sharedPoolManager()
{
    if (!s_pPoolManager) {
        s_pPoolManager = new CCPoolManager();
    }
    return s_pPoolManager;
}

void CCPoolManager::purgePoolManager()
{
    if (s_pPoolManager) {
        // Forget the singleton only after it is gone: destructors that run
        // while the pools are cleared still reach this manager.
        delete s_pPoolManager;
        s_pPoolManager = nullptr;
    }
}

CCPoolManager::CCPoolManager() : m_pReleasePoolStack(new CCArray()), m_pCurReleasePool(nullptr)
{
}

CCPoolManager::~CCPoolManager()
{
    finalize();
    // With no current pool, removeObject does nothing for objects destroyed during the rest of the
    // teardown.
    m_pCurReleasePool = nullptr;
    if (m_pReleasePoolStack->count() > 0) {
        m_pReleasePoolStack->removeObjectAtIndex(0);
    }
    CC_SAFE_RELEASE(m_pReleasePoolStack);
}

void CCPoolManager::finalize()
{
    CCObject* pObject = nullptr;
    CCARRAY_FOREACH(m_pReleasePoolStack, pObject)
    {
        static_cast<CCAutoreleasePool*>(pObject)->clear();
    }
}

void CCPoolManager::push()
{
    CCAutoreleasePool* pPool = new CCAutoreleasePool();
    m_pCurReleasePool = pPool;
    m_pReleasePoolStack->addObject(pPool);
    pPool->release(); // the stack holds the only reference
}

void CCPoolManager::pop()
{
    if (!m_pCurReleasePool) {
        return;
    }
    // With two pools, index 1 is dropped after clearing and index 0 becomes current. With one pool
    // it is only emptied and stays in place for reuse.
    unsigned int nCount = m_pReleasePoolStack->count();
    m_pCurReleasePool->clear();
    if (nCount > 1) {
        m_pReleasePoolStack->removeObjectAtIndex(nCount - 1);
        m_pCurReleasePool =
            static_cast<CCAutoreleasePool*>(m_pReleasePoolStack->objectAtIndex(nCount - 2));
    }
}

void CCPoolManager::removeObject(CCObject* pObject)
{
    if (m_pCurReleasePool) {
        m_pCurReleasePool->removeObject(pObject);
    }
}

void CCPoolManager::addObject(CCObject* pObject)
{
    getCurReleasePool()->addObject(pObject);
}

CCAutoreleasePool* CCPoolManager::getCurReleasePool()
{
    if (!m_pCurReleasePool) {
        push();
    }
    return m_pCurReleasePool;
}

unsigned int CCPoolManager::poolCount() const
{
    return m_pReleasePoolStack->count();
}

} // namespace engine2d
