// The director: the engine's singleton conductor. It owns the scheduler, the
// action manager (registered as the first per-frame update of every frame)
// and the keypad dispatcher, pushes the first autorelease pool, and keeps the
// window size in points that layout code reads.
//
// CCDirector holds the shared state; CCDisplayLinkDirector is the concrete
// class CCDirector::sharedDirector creates, with the animation state and the
// main-loop pass. The scene stack, projection, GL view, statistics and the
// purge are built on top of this. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "support/TypeInfo.h"

#include <sys/time.h>

namespace engine2d {

class CCActionManager;
class CCArray;
class CCKeypadDispatcher;
class CCNode;
class CCScheduler;

// Projections of the director.
typedef enum {
    kCCDirectorProjection2D = 0,
    kCCDirectorProjection3D = 1,
    kCCDirectorProjectionCustom = 2,
    kCCDirectorProjectionDefault = kCCDirectorProjection3D,
} ccDirectorProjection;

class CCDirector : public CCObject, public TypeInfo {
public:
    CCDirector();
    // Releases what the director holds, pops the current autorelease pool,
    // destroys the pool manager and forgets the singleton.
    ~CCDirector() override;

    // The singleton, created on first use. It is stored before init runs, so
    // code run by init may already reach it.
    static CCDirector* sharedDirector();

    // Creates the scheduler, the action manager (registered with the
    // scheduler at kCCPrioritySystem, unpaused), the keypad dispatcher and
    // the first autorelease pool; installs the GL programs' time source.
    virtual bool init();
    // A 32-bit hash of the class's run-time type name, computed once.
    long getClassTypeInfo() override;

    virtual void setAnimationInterval(double dValue) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;

    // Setters retain the new object, release the old one and store it; the
    // object already held changes nothing.
    virtual CCScheduler* getScheduler();
    virtual void setScheduler(CCScheduler* pScheduler);
    virtual CCActionManager* getActionManager();
    virtual void setActionManager(CCActionManager* pActionManager);
    virtual CCKeypadDispatcher* getKeypadDispatcher();
    virtual void setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher);
    // Seconds between the last two frames.
    virtual float getDeltaTime();

    // Animation interval and projection defaults (60 frames per second, the
    // three-dimensional projection).
    void setDefaultValues();

    double getAnimationInterval() const { return m_dAnimationInterval; }
    // Frames drawn since creation.
    unsigned int getTotalFrames() const { return m_uTotalFrames; }
    void setNextDeltaTimeZero(bool bNextDeltaTimeZero) { m_bNextDeltaTimeZero = bNextDeltaTimeZero; }
    bool isPaused() const { return m_bPaused; }
    ccDirectorProjection getProjection() const { return m_eProjection; }

    // The size of the world in points (the design resolution).
    const CCSize& getWinSize() const { return m_obWinSizeInPoints; }
    // The window size times the content scale factor.
    CCSize getWinSizeInPixels() const;
    // Set by the GL view when the design resolution changes.
    void setWinSize(const CCSize& size) { m_obWinSizeInPoints = size; }
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);

    // Window coordinates (origin top left, y down) to GL coordinates and
    // back, through the current projection and model-view matrices and the
    // window size in points.
    CCPoint convertToGL(const CCPoint& uiPoint);
    CCPoint convertToUI(const CCPoint& glPoint);

    // A node visited after the running scene; retained.
    CCNode* getNotificationNode() { return m_pNotificationNode; }
    void setNotificationNode(CCNode* node);

protected:
    // Measures the time since the last frame into the delta time.
    void calculateDeltaTime();

    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    CCKeypadDispatcher* m_pKeypadDispatcher;
    float m_fDeltaTime;
    bool m_bPurgeDirectorInNextLoop;
    double m_dAnimationInterval;
    double m_dOldAnimationInterval;
    bool m_bDisplayStats;
    float m_fAccumDt;
    float m_fFrameRate;
    bool m_bPaused;
    unsigned int m_uTotalFrames;
    unsigned int m_uFrames;
    float m_fSecondsPerFrame;
    CCArray* m_pobScenesStack;
    struct timeval* m_pLastUpdate;
    bool m_bNextDeltaTimeZero;
    ccDirectorProjection m_eProjection;
    CCSize m_obWinSizeInPoints;
    float m_fContentScaleFactor;
    char* m_pszFPS;
    CCNode* m_pNotificationNode;
};

// The director that is actually created: adds the animation state.
class CCDisplayLinkDirector : public CCDirector {
public:
    CCDisplayLinkDirector() : m_bInvalid(false) {}

    // Stores the interval; a running animation is restarted with it.
    void setAnimationInterval(double dValue) override;
    void stopAnimation() override;
    void startAnimation() override;
    // One main-loop pass: nothing while the animation is stopped, otherwise
    // one frame (scheduler update, notification node) and the pool popped.
    void mainLoop() override;

    bool isAnimationStopped() const { return m_bInvalid; }

protected:
    void drawScene();

    bool m_bInvalid;
};

} // namespace engine2d
