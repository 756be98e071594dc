// Records of the script callbacks kept by the scheduler, layers and nodes
// for an optional script engine. Each entry gets a process-wide id (1 for
// the first). Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCTimer;

class CCScriptHandlerEntry : public CCObject {
public:
    // A new autoreleased entry for the script function nHandler.
    static CCScriptHandlerEntry* create(int nHandler);
    // Asks the installed script engine, if any, to drop a non-zero handler.
    ~CCScriptHandlerEntry() override;

    int getHandler() const { return m_nHandler; }
    int getEntryId() const { return m_nEntryId; }

protected:
    explicit CCScriptHandlerEntry(int nHandler);

    int m_nHandler;
    int m_nEntryId;
};

// A script function run by the scheduler through its own timer.
class CCSchedulerScriptHandlerEntry : public CCScriptHandlerEntry {
public:
    static CCSchedulerScriptHandlerEntry* create(int nHandler, float fInterval, bool bPaused);
    ~CCSchedulerScriptHandlerEntry() override;

    CCTimer* getTimer() { return m_pTimer; }
    bool isPaused() const { return m_bPaused; }
    // Sets the deletion mark; the scheduler drops the entry on its next pass.
    void markedForDeletion() { m_bMarkedForDeletion = true; }
    bool isMarkedForDeletion() const { return m_bMarkedForDeletion; }

private:
    explicit CCSchedulerScriptHandlerEntry(int nHandler);
    bool init(float fInterval, bool bPaused);

    CCTimer* m_pTimer; // one reference held
    bool m_bPaused;
    bool m_bMarkedForDeletion;
};

// A layer's script touch handler and how it wants its touches.
class CCTouchScriptHandlerEntry : public CCScriptHandlerEntry {
public:
    static CCTouchScriptHandlerEntry* create(int nHandler, bool bIsMultiTouches, int nPriority,
                                             bool bSwallowsTouches);

    bool isMultiTouches() const { return m_bIsMultiTouches; }
    int getPriority() const { return m_nPriority; }
    bool getSwallowsTouches() const { return m_bSwallowsTouches; }

private:
    explicit CCTouchScriptHandlerEntry(int nHandler);

    bool m_bIsMultiTouches;
    int m_nPriority;
    bool m_bSwallowsTouches;
};

} // namespace engine2d
