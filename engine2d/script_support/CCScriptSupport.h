// Hooks for an optional script engine. The engine's classes call the
// installed script engine at fixed points (node life cycle, scheduled calls,
// touches, keys, accelerometer, call-function actions, notifications, object
// destruction). When no engine is installed every hook is skipped.
// Main thread only.
#pragma once

namespace engine2d {

class CCObject;
class CCNode;
class CCLayer;
class CCTouch;
class CCSet;
class CCCallFunc;
class CCNotificationCenter;
class CCAcceleration;

// Script type codes. The engine only tests for "none" and for an engine
// that wants to hear about the destruction of every object.
enum {
    kScriptTypeNone = 0,
    kScriptTypeTracksAllObjects = 2,
};

// Node events passed to CCScriptEngine::sendNodeEvent.
enum {
    kScriptNodeEventEnter = 0,
    kScriptNodeEventExit = 1,
    kScriptNodeEventEnterTransitionDidFinish = 2,
    kScriptNodeEventExitTransitionDidStart = 3,
    kScriptNodeEventCleanup = 4,
};

// Key messages passed to CCScriptEngine::sendLayerKeypadEvent.
enum {
    kScriptKeypadBackClicked = 1,
    kScriptKeypadMenuClicked = 2,
};

// What a script engine implements. The engine ignores the int results of
// the send... operations except sendLayerTouchEvent's (non-zero claims the
// touch).
class CCScriptEngine {
public:
    virtual ~CCScriptEngine() {}

    // 0 for none; see the kScriptType... codes.
    virtual int scriptType() = 0;
    // The object is being destroyed.
    virtual void dropScriptObject(CCObject* pObject) = 0;
    virtual void dropScriptHandler(int nHandler) = 0;
    // The handler id to use in a copy of an object holding nHandler.
    virtual int copyScriptHandler(int nHandler) = 0;
    // nEvent: one of the kScriptNodeEvent... codes.
    virtual int sendNodeEvent(CCNode* pNode, int nEvent) = 0;
    virtual int sendNotificationEvent(CCNotificationCenter* pCenter, const char* pszName) = 0;
    virtual int sendCallFuncEvent(CCCallFunc* pAction, CCNode* pTarget) = 0;
    // pNode is null for a scheduler timer.
    virtual int sendScheduleEvent(int nHandler, float fElapsed, CCNode* pNode) = 0;
    // nPhase: 0 began, 1 moved, 2 ended, 3 cancelled.
    virtual int sendLayerTouchesEvent(CCLayer* pLayer, int nPhase, CCSet* pTouches) = 0;
    // Non-zero claims the touch.
    virtual int sendLayerTouchEvent(CCLayer* pLayer, int nPhase, CCTouch* pTouch) = 0;
    // nMessage: kScriptKeypadBackClicked or kScriptKeypadMenuClicked.
    virtual int sendLayerKeypadEvent(CCLayer* pLayer, int nMessage) = 0;
    virtual int sendAccelerometerEvent(CCLayer* pLayer, CCAcceleration* pSample) = 0;
    // True when the script engine has dealt with the assertion.
    virtual bool offerAssertMessage(const char* pszMessage) = 0;
};

// Holds the one script engine (owned), null unless one is installed.
class CCScriptEngineManager {
public:
    ~CCScriptEngineManager();

    CCScriptEngine* getScriptEngine() { return m_pScriptEngine; }
    // Deletes the current engine and installs the given one (owned from now
    // on). Installing the engine that is already installed changes nothing.
    void setScriptEngine(CCScriptEngine* pEngine);
    void removeScriptEngine();

    static CCScriptEngineManager* sharedManager();
    static void purgeSharedManager();

private:
    CCScriptEngineManager() : m_pScriptEngine(nullptr) {}

    CCScriptEngine* m_pScriptEngine;
};

// True when a script engine is installed and has dealt with the message.
bool cc_assert_script_compatible(const char* pszMessage);

} // namespace engine2d
