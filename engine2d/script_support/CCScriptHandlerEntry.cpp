/*
 * Ties script function numbers to engine objects whose lifetime decides when the script engine may
 * forget them. A create call builds an entry, fills in its timer or touch settings and
 * autoreleases it, so a caller that wants to keep it must retain it. Destruction hands a non-zero
 * handler back to whichever script engine is installed at that moment.
 */
#include "script_support/CCScriptHandlerEntry.h"

#include "CCScheduler.h"
#include "script_support/CCScriptSupport.h"

namespace engine2d {

namespace {
// The last id given out, shared by the derived entry types. It only goes up, so the id of a
// destroyed entry is not handed out again soon.
int s_nNextEntryId = 0;
}

CCScriptHandlerEntry::CCScriptHandlerEntry(int nHandler) : m_nHandler(nHandler), m_nEntryId(++s_nNextEntryId)
{
}

CCScriptHandlerEntry* CCScriptHandlerEntry::create(int nHandler)
{
    CCScriptHandlerEntry* pEntry = new CCScriptHandlerEntry(nHandler);
    pEntry->autorelease();
    return pEntry;
}

CCScriptHandlerEntry::~CCScriptHandlerEntry()
{
    if (m_nHandler != 0) {
        // Looked up at destruction, not stored at creation: an entry that outlives its script
        // engine finds none and drops nothing.
        CCScriptEngine* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->dropScriptHandler(m_nHandler);
        }
        m_nHandler = 0;
    }
}

CCSchedulerScriptHandlerEntry::CCSchedulerScriptHandlerEntry(int nHandler)
    : CCScriptHandlerEntry(nHandler), m_pTimer(nullptr), m_bPaused(false), m_bMarkedForDeletion(false)
{
}

CCSchedulerScriptHandlerEntry* CCSchedulerScriptHandlerEntry::create(int nHandler, float fInterval,
                                                                     bool bPaused)
{
    CCSchedulerScriptHandlerEntry* pEntry = new CCSchedulerScriptHandlerEntry(nHandler);
    pEntry->init(fInterval, bPaused);
    pEntry->autorelease();
    return pEntry;
}

bool CCSchedulerScriptHandlerEntry::init(float fInterval, bool bPaused)
{
    // The reference from new is the one this entry owns and its destructor releases.
    m_pTimer = new CCTimer();
    m_pTimer->initWithScriptHandler(m_nHandler, fInterval);
    m_bPaused = bPaused;
    return true;
}

// Runs before the base destructor, so the entry gives up its timer before the handler is dropped.
CCSchedulerScriptHandlerEntry::~CCSchedulerScriptHandlerEntry()
{
    CC_SAFE_RELEASE(m_pTimer);
}

CCTouchScriptHandlerEntry::CCTouchScriptHandlerEntry(int nHandler)
    : CCScriptHandlerEntry(nHandler), m_bIsMultiTouches(false), m_nPriority(0), m_bSwallowsTouches(false)
{
}

CCTouchScriptHandlerEntry* CCTouchScriptHandlerEntry::create(int nHandler, bool bIsMultiTouches,
                                                             int nPriority, bool bSwallowsTouches)
{
    CCTouchScriptHandlerEntry* pEntry = new CCTouchScriptHandlerEntry(nHandler);
    pEntry->m_bIsMultiTouches = bIsMultiTouches;
    pEntry->m_nPriority = nPriority;
    pEntry->m_bSwallowsTouches = bSwallowsTouches;
    pEntry->autorelease();
    return pEntry;
}

} // namespace engine2d
