/*
 * Owns the single installed script engine and the lazily created manager through which other code
 * reaches it. Replacing the engine, removing it or purging the manager deletes it.
 */
#include "script_support/CCScriptSupport.h"

namespace engine2d {

namespace {
CCScriptEngineManager* s_pSharedScriptEngineManager = nullptr;
}

CCScriptEngineManager::~CCScriptEngineManager()
{
    removeScriptEngine();
}

void CCScriptEngineManager::setScriptEngine(CCScriptEngine* pEngine)
{
    if (pEngine == m_pScriptEngine) {
        return; // deleting it first would leave a dangling engine installed
    }
    removeScriptEngine();
    m_pScriptEngine = pEngine;
}

void CCScriptEngineManager::removeScriptEngine()
{
    if (m_pScriptEngine) {
        CCScriptEngine* pEngine = m_pScriptEngine;
        // Cleared before the delete, so code run by the engine's destructor that asks for the
        // script engine gets null, not a half-destroyed object.
        m_pScriptEngine = nullptr;
        delete pEngine;
    }
}

CCScriptEngineManager* CCScriptEngineManager::sharedManager()
{
    if (!s_pSharedScriptEngineManager) {
        s_pSharedScriptEngineManager = new CCScriptEngineManager();
    }
    return s_pSharedScriptEngineManager;
}

void CCScriptEngineManager::purgeSharedManager()
{
    if (s_pSharedScriptEngineManager) {
        delete s_pSharedScriptEngineManager;
        // Cleared after the delete: a sharedManager() call made while the engine is being
        // destroyed finds this manager and does not create a second one.
        s_pSharedScriptEngineManager = nullptr;
    }
}

bool cc_assert_script_compatible(const char* pszMessage)
{
    CCScriptEngine* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    return pEngine && pEngine->offerAssertMessage(pszMessage);
}

} // namespace engine2d
