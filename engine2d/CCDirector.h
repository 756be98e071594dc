// The director: the engine's singleton conductor. It owns the scheduler, the
// action manager (registered as the first per-frame update of every frame),
// the touch and keypad dispatchers, the accelerometer placeholder, the GL
// view and the stack of scenes; it sets up the projection, converts between
// window and GL coordinates and draws one frame per main-loop pass: measure
// the time since the last frame, run the scheduler, clear, switch to a
// pending scene, draw the scene tree, show the statistics, present.
//
// Scene changes are requests that take effect at the start of the next drawn
// frame; CCDirector::end asks for the purge at the next main-loop pass, which
// destroys the director (a later sharedDirector creates a new one).
//
// CCDirector holds the shared state; CCDisplayLinkDirector is the concrete
// class CCDirector::sharedDirector creates, with the animation state and the
// main-loop pass. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "support/TypeInfo.h"


namespace engine2d {

class CCAccelerometer;
class CCActionManager;
class CCArray;
class CCEGLViewProtocol;
class CCKeypadDispatcher;
class CCLabelAtlas;
class CCNode;
class CCScene;
class CCScheduler;
class CCTouchDispatcher;
struct cc_timeval;

// GL draw calls made since the statistics last showed them.
extern unsigned int ccDrawCallCount;

// Applies a custom projection (kCCDirectorProjectionCustom).
class CCProjectionDelegate {
public:
    virtual ~CCProjectionDelegate() {}
    virtual void applyProjection() = 0;
};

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
    virtual CCTouchDispatcher* getTouchDispatcher();
    virtual void setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher);
    virtual CCKeypadDispatcher* getKeypadDispatcher();
    virtual void setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher);
    virtual CCAccelerometer* getAccelerometer();
    // Deletes the old accelerometer when given another one.
    virtual void setAccelerometer(CCAccelerometer* pAccelerometer);
    // Seconds between the last two frames.
    virtual float getDeltaTime();

    // Reads the configuration: animation interval (kept when "engine2d.fps"
    // is not a positive number), statistics, projection and the default
    // texture format.
    void setDefaultValues();

    // Installs the GL view (owned by the director from now on; the view set
    // before is deleted): the window size becomes its design resolution
    // size, the GL defaults are applied and the touch dispatcher receives
    // its touches. A null view is refused.
    void setOpenGLView(CCEGLViewProtocol* pobOpenGLView);
    CCEGLViewProtocol* getOpenGLView() { return m_pobOpenGLView; }
    void setDisplayStats(bool bDisplayStats) { m_bDisplayStats = bDisplayStats; }
    bool isDisplayStats() const { return m_bDisplayStats; }

    // Scenes. The switch happens at the start of the next drawn frame and
    // only the last request before it counts.
    void runWithScene(CCScene* pScene);
    void pushScene(CCScene* pScene);
    // Replaces the top of the stack; on an empty stack it acts as a push.
    void replaceScene(CCScene* pScene);
    // An empty stack afterwards ends the director.
    void popScene();
    void popToRootScene();
    // Level 0 ends the director; a level at or above the stack's size does
    // nothing.
    void popToSceneStackLevel(int level);
    CCScene* getRunningScene() { return m_pRunningScene; }
    CCScene* getNextScene() { return m_pNextScene; }
    unsigned int getSceneStackSize() const;
    bool isSendCleanupToScene() const { return m_bSendCleanupToScene; }

    // Draws one frame (the main-loop pass and the view's reshape call it).
    void drawScene();
    // While paused frames are drawn at four per second without running the
    // scheduler.
    void pause();
    void resume();
    // Asks for the purge at the next main-loop pass.
    void end();
    bool isPurgePending() const { return m_bPurgeDirectorInNextLoop; }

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

    // The GL view's visible area, or zero without a view.
    CCSize getVisibleSize();
    CCPoint getVisibleOrigin();

    // Window coordinates (origin top left, y down) to GL coordinates and
    // back, through the current projection and model-view matrices and the
    // GL view's design resolution size (the window size until a view is
    // installed).
    CCPoint convertToGL(const CCPoint& uiPoint);
    CCPoint convertToUI(const CCPoint& glPoint);

    // Sets the viewport and loads the projection and model-view matrices.
    void setProjection(ccDirectorProjection kProjection);
    void setViewport();
    // Distance of the eye from the plane z = 0 in the 3-D projection.
    float getZEye() const;
    void reshapeProjection(const CCSize& newWindowSize);
    // Alpha blending on, depth test off, the projection, black clear colour,
    // point sizes taken from the shader (GL_PROGRAM_POINT_SIZE).
    void setGLDefaultValues();
    void setAlphaBlending(bool bOn);
    void setDepthTest(bool bOn);
    CCProjectionDelegate* getDelegate() const { return m_pProjectionDelegate; }
    void setDelegate(CCProjectionDelegate* pDelegate) { m_pProjectionDelegate = pDelegate; }

    // Statistics labels; without a decodable image there are none.
    void createStatsLabel();
    // The built-in statistics image (a PNG); null and 0 when there is none.
    static void getFPSImageData(unsigned char** datapointer, unsigned int* length);
    float getSecondsPerFrame() const { return m_fSecondsPerFrame; }
    float getFrameRate() const { return m_fFrameRate; }
    // The statistics labels (null while there are none), for tests.
    CCLabelAtlas* getFPSLabel() const { return m_pFPSLabel; }
    CCLabelAtlas* getSPFLabel() const { return m_pSPFLabel; }
    CCLabelAtlas* getDrawsLabel() const { return m_pDrawsLabel; }
    // Drops cached data that can be rebuilt.
    void purgeCachedData();

    // A node visited after the running scene; retained.
    CCNode* getNotificationNode() { return m_pNotificationNode; }
    void setNotificationNode(CCNode* node);

protected:
    // Measures the time since the last frame into the delta time.
    void calculateDeltaTime();
    void setNextScene();
    void showStats();
    void calculateMPF();
    // Stops everything, purges the engine's caches, ends the GL view and
    // releases the director itself: nothing may touch it afterwards.
    void purgeDirector();

    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    CCTouchDispatcher* m_pTouchDispatcher;
    CCKeypadDispatcher* m_pKeypadDispatcher;
    CCAccelerometer* m_pAccelerometer;
    float m_fDeltaTime;
    bool m_bPurgeDirectorInNextLoop;
    CCEGLViewProtocol* m_pobOpenGLView;
    double m_dAnimationInterval;
    double m_dOldAnimationInterval;
    bool m_bDisplayStats;
    float m_fAccumDt;
    float m_fFrameRate;
    CCLabelAtlas* m_pFPSLabel;
    CCLabelAtlas* m_pSPFLabel;
    CCLabelAtlas* m_pDrawsLabel;
    bool m_bPaused;
    unsigned int m_uTotalFrames;
    unsigned int m_uFrames;
    float m_fSecondsPerFrame;
    CCScene* m_pRunningScene;
    CCScene* m_pNextScene;
    bool m_bSendCleanupToScene;
    CCArray* m_pobScenesStack;
    cc_timeval* m_pLastUpdate;
    bool m_bNextDeltaTimeZero;
    ccDirectorProjection m_eProjection;
    CCSize m_obWinSizeInPoints;
    float m_fContentScaleFactor;
    char* m_pszFPS;
    CCNode* m_pNotificationNode;
    CCProjectionDelegate* m_pProjectionDelegate;
};

// The director that is actually created: adds the animation state.
class CCDisplayLinkDirector : public CCDirector {
public:
    CCDisplayLinkDirector() : m_bInvalid(false) {}

    // Stores the interval; a running animation is restarted with it.
    void setAnimationInterval(double dValue) override;
    void stopAnimation() override;
    void startAnimation() override;
    // One main-loop pass: a pending purge (and nothing else), or nothing
    // while the animation is stopped, or one frame and the pool popped.
    void mainLoop() override;

    bool isAnimationStopped() const { return m_bInvalid; }

protected:
    bool m_bInvalid;
};

} // namespace engine2d
