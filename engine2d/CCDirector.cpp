/*
 * Runs the game's frame loop and owns the objects it needs: the scheduler, the action manager, the
 * input dispatchers, the GL view and the stack of scenes. The platform calls mainLoop; each pass
 * measures the elapsed time, updates the scheduler, puts a waiting scene in place, draws and swaps
 * buffers. Scene requests only edit the stack and note the next scene, and setNextScene performs
 * the exit and enter calls during the following frame. Shutdown is deferred in the same way: end
 * raises a flag, and the next mainLoop pass tears everything down and destroys the director. A
 * view has to be installed before statistics labels and projection matrices can be of use, since
 * both depend on its GL context and design size.
 */
#include "CCDirector.h"

#include "CCConfiguration.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "CCStatsImage.h"
#include "label_nodes/CCLabelAtlas.h"
#include "label_nodes/CCLabelBMFont.h"
#include "layers_scenes/CCScene.h"
#include "layers_scenes/CCTransition.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "math/kmVec.h"
#include "platform/CCAccelerometer.h"
#include "platform/CCEGLViewProtocol.h"
#include "platform/CCFileUtils.h"
#include "platform/CCTime.h"
#include "platform/linux/CCApplication.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCNotificationCenter.h"
#include "support/user_default/CCUserDefault.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

namespace engine2d {

// showStats prints this count and sets it back to 0, and drawScene calls showStats only while
// statistics are displayed; with them off the count is not reset.
unsigned int ccDrawCallCount = 0;

namespace {

// Set by sharedDirector and cleared by the destructor, so a request after shutdown builds a new
// director.
CCDirector* s_SharedDirector = nullptr;

// Seconds from one time to a later one. The seconds are subtracted as
// integers before the conversion: epoch seconds do not fit a float.
float secondsBetween(const cc_timeval& from, const cc_timeval& to)
{
    const std::int64_t seconds = static_cast<std::int64_t>(to.tv_sec) - static_cast<std::int64_t>(from.tv_sec);
    const std::int64_t micros = static_cast<std::int64_t>(to.tv_usec) - static_cast<std::int64_t>(from.tv_usec);
    // The microsecond part may be negative and is made good by the seconds: from 10 s 900000 us to
    // 12 s 100000 us gives 2 - 0.8 = 1.2.
    return static_cast<float>(static_cast<double>(seconds) + static_cast<double>(micros) / 1000000.0);
}

// Time of the GL programs' built-in time uniforms: frames drawn times the
// animation interval.
double directorTime()
{
    // The GL programs keep this function as their time source, so it may be asked for the time
    // when no director exists.
    if (!s_SharedDirector) {
        return 0.0;
    }
    // 120 frames at an interval of 1/60 give 2.0 seconds, however long those frames really took.
    return s_SharedDirector->getTotalFrames() * s_SharedDirector->getAnimationInterval();
}

} // namespace

// Creates none of the owned objects: they are null until init runs, and most methods use them
// without a test.
CCDirector::CCDirector()
    : m_pScheduler(nullptr), m_pActionManager(nullptr), m_pTouchDispatcher(nullptr), m_pKeypadDispatcher(nullptr),
      m_pAccelerometer(nullptr), m_fDeltaTime(0.0f), m_bPurgeDirectorInNextLoop(false), m_pobOpenGLView(nullptr),
      m_dAnimationInterval(1.0 / 60), m_dOldAnimationInterval(1.0 / 60), m_bDisplayStats(false), m_fAccumDt(0.0f),
      m_fFrameRate(0.0f), m_pFPSLabel(nullptr), m_pSPFLabel(nullptr), m_pDrawsLabel(nullptr), m_bPaused(false),
      m_uTotalFrames(0), m_uFrames(0), m_fSecondsPerFrame(0.0f), m_pRunningScene(nullptr), m_pNextScene(nullptr),
      m_bSendCleanupToScene(false), m_pobScenesStack(nullptr), m_pLastUpdate(nullptr), m_bNextDeltaTimeZero(false),
      m_eProjection(kCCDirectorProjectionDefault), m_fContentScaleFactor(1.0f), m_pszFPS(nullptr),
      m_pNotificationNode(nullptr), m_pProjectionDelegate(nullptr)
{
}

CCDirector* CCDirector::sharedDirector()
{
    if (!s_SharedDirector) {
        // The pointer is stored before init runs, so a sharedDirector call made during init finds
        // this instance instead of building a second one.
        s_SharedDirector = new CCDisplayLinkDirector();
        s_SharedDirector->init();
    }
    return s_SharedDirector;
}

// Starts from the configured defaults, then creates the owned objects. No scene and no view exist
// yet, so nothing that needs a GL context happens here.
bool CCDirector::init()
{
    setDefaultValues();

    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pNotificationNode = nullptr;
    m_pobScenesStack = new CCArray();
    m_pobScenesStack->init();
    m_pProjectionDelegate = nullptr;
    m_fAccumDt = 0.0f;
    m_fFrameRate = 0.0f;
    m_pFPSLabel = m_pSPFLabel = m_pDrawsLabel = nullptr;
    m_uTotalFrames = m_uFrames = 0;
    m_pszFPS = new char[10];
    std::memset(m_pszFPS, 0, 10);
    m_pLastUpdate = new cc_timeval;
    // A zero time is only a placeholder: startAnimation writes the real start time, without which
    // the first delta would span all the time since the clock's epoch.
    std::memset(m_pLastUpdate, 0, sizeof(*m_pLastUpdate));
    m_fSecondsPerFrame = 0.0f;
    m_bPaused = false;
    m_bPurgeDirectorInNextLoop = false;
    m_bNextDeltaTimeZero = false;
    m_bSendCleanupToScene = false;
    m_obWinSizeInPoints = CCSizeZero;
    m_pobOpenGLView = nullptr;
    m_fContentScaleFactor = 1.0f;

    m_pScheduler = new CCScheduler();
    m_pActionManager = new CCActionManager();
    // Actions advance because the scheduler updates the action manager, registered here as not
    // paused. They therefore stand still whenever drawScene skips the scheduler.
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);

    m_pTouchDispatcher = new CCTouchDispatcher();
    m_pTouchDispatcher->init();
    m_pKeypadDispatcher = new CCKeypadDispatcher();
    m_pAccelerometer = new CCAccelerometer();

    // Gives autoreleased objects a pool to go into; mainLoop drains it after each frame it draws.
    CCPoolManager::sharedPoolManager()->push();

    CCGLProgram::setTimeSource(&directorTime);
    return true;
}

CCDirector::~CCDirector()
{
    // The macro passes over null, so the labels and the running scene that purgeDirector has
    // already released and nulled are not released twice.
    CC_SAFE_RELEASE(m_pFPSLabel);
    CC_SAFE_RELEASE(m_pSPFLabel);
    CC_SAFE_RELEASE(m_pDrawsLabel);
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNotificationNode);
    CC_SAFE_RELEASE(m_pobScenesStack);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    CC_SAFE_RELEASE(m_pTouchDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    delete m_pAccelerometer;

    // The pool is popped after the members are released and before its manager is purged, so
    // objects still waiting in it are let go while the manager exists.
    CCPoolManager::sharedPoolManager()->pop();
    CCPoolManager::purgePoolManager();

    delete m_pLastUpdate;
    delete[] m_pszFPS;
    if (s_SharedDirector == this) {
        s_SharedDirector = nullptr;
    }
}

long CCDirector::getClassTypeInfo()
{
    // Hashed from the type's name on the first call and kept, so later calls return the same
    // number without hashing again.
    static const long id = static_cast<long>(getHashCodeByString(typeid(CCDirector).name()));
    return id;
}

// Reads the settings into the director and the texture defaults. It runs at init and again after a
// configuration file has been loaded, so it must stay repeatable.
void CCDirector::setDefaultValues()
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();

    // A rate that is not a positive number keeps the interval as it was.
    const double fps = conf->getNumber("engine2d.fps", 60);
    if (std::isfinite(fps) && fps > 0.0) {
        // Both intervals are set so that resume also brings back the configured rate; 30 frames a
        // second gives 1/30. Only the fields change: the platform timer learns the value at the
        // next startAnimation.
        m_dAnimationInterval = m_dOldAnimationInterval = 1.0 / fps;
    }
    m_bDisplayStats = conf->getBool("engine2d.display_fps", false);

    // A missing key or a value that is not a string yields the default text, so the string is
    // never built from null. An unknown word leaves the projection as it was. The matrices are not
    // touched here; setProjection loads them.
    const std::string projection = conf->getCString("engine2d.gl.projection", "3d");
    if (projection == "3d") {
        m_eProjection = kCCDirectorProjection3D;
    } else if (projection == "2d") {
        m_eProjection = kCCDirectorProjection2D;
    } else if (projection == "custom") {
        m_eProjection = kCCDirectorProjectionCustom;
    }

    const std::string pixelFormat = conf->getCString("engine2d.texture.pixel_format_for_png", "rgba8888");
    if (pixelFormat == "rgba8888") {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    } else if (pixelFormat == "rgba4444") {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    } else if (pixelFormat == "rgba5551") {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB5A1);
    }

    CCTexture2D::PVRImagesHavePremultipliedAlpha(
        conf->getBool("engine2d.texture.pvrv2_has_alpha_premultiplied", false));
}

CCScheduler* CCDirector::getScheduler()
{
    return m_pScheduler;
}

void CCDirector::setScheduler(CCScheduler* pScheduler)
{
    // The new object is retained before the old one is released, and the caller keeps its own
    // reference. drawScene and purgeDirector use the scheduler without a test, so it must not be
    // null.
    if (m_pScheduler != pScheduler) {
        CC_SAFE_RETAIN(pScheduler);
        CC_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = pScheduler;
    }
}

CCActionManager* CCDirector::getActionManager()
{
    return m_pActionManager;
}

void CCDirector::setActionManager(CCActionManager* pActionManager)
{
    if (m_pActionManager != pActionManager) {
        CC_SAFE_RETAIN(pActionManager);
        CC_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = pActionManager;
    }
}

CCTouchDispatcher* CCDirector::getTouchDispatcher()
{
    return m_pTouchDispatcher;
}

void CCDirector::setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher)
{
    // setOpenGLView is the place where the dispatcher is handed to the view as touch delegate and
    // switched on, so a replacement belongs before that call.
    if (m_pTouchDispatcher != pTouchDispatcher) {
        CC_SAFE_RETAIN(pTouchDispatcher);
        CC_SAFE_RELEASE(m_pTouchDispatcher);
        m_pTouchDispatcher = pTouchDispatcher;
    }
}

CCAccelerometer* CCDirector::getAccelerometer()
{
    return m_pAccelerometer;
}

void CCDirector::setAccelerometer(CCAccelerometer* pAccelerometer)
{
    // The accelerometer is not reference counted: the director takes it over and deletes the one
    // it held. Giving the object already held must do nothing, or it would be deleted while still
    // in use.
    if (m_pAccelerometer != pAccelerometer) {
        delete m_pAccelerometer;
        m_pAccelerometer = pAccelerometer;
    }
}

CCKeypadDispatcher* CCDirector::getKeypadDispatcher()
{
    return m_pKeypadDispatcher;
}

void CCDirector::setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher)
{
    // Retain first: giving the object already held changes nothing.
    CC_SAFE_RETAIN(pKeypadDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    m_pKeypadDispatcher = pKeypadDispatcher;
}

float CCDirector::getDeltaTime()
{
    return m_fDeltaTime;
}

CCSize CCDirector::getWinSizeInPixels() const
{
    // A window of 480 x 320 points at factor 2 measures 960 x 640 pixels.
    return CCSize(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                  m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

void CCDirector::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != m_fContentScaleFactor) {
        m_fContentScaleFactor = scaleFactor;
        createStatsLabel();
    }
}

// The node is retained and drawn after the running scene, hence on top of it. It gets no enter or
// exit calls here, and null takes the current one away.
void CCDirector::setNotificationNode(CCNode* node)
{
    if (node == m_pNotificationNode) {
        return;
    }
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pNotificationNode);
    m_pNotificationNode = node;
}

namespace {

// projection x model-view of the current matrix stacks.
kmMat4 combinedTransform()
{
    kmMat4 projection, modelview, transform;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelview);
    kmMat4Multiply(&transform, &projection, &modelview);
    return transform;
}

} // namespace

CCPoint CCDirector::convertToGL(const CCPoint& uiPoint)
{
    // Undoes the projection: the point is turned into clip coordinates and sent back through the
    // inverse matrix. The answer depends on the matrices current at the time of the call, so a
    // node's own transform on the stack would be undone too.
    kmMat4 transform = combinedTransform();
    kmMat4 inverse;
    kmMat4Inverse(&inverse, &transform);

    // Where the plane z = 0 lies in clip space.
    const float zClip = transform.mat[14] / transform.mat[15];
    const CCSize size = m_pobOpenGLView ? m_pobOpenGLView->getDesignResolutionSize() : m_obWinSizeInPoints;
    kmVec3 clip;
    // UI points count down from the top left and clip space runs from -1 to 1 with y up. On a 480
    // x 320 view (0, 0) becomes (-1, 1), which the 2D projection maps back to (0, 320).
    kmVec3Fill(&clip, 2.0f * uiPoint.x / size.width - 1.0f, 1.0f - 2.0f * uiPoint.y / size.height, zClip);
    kmVec3 glCoord;
    kmVec3TransformCoord(&glCoord, &clip, &inverse);
    return CCPoint(glCoord.x, glCoord.y);
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint)
{
    kmMat4 transform = combinedTransform();
    kmVec3 position;
    kmVec3Fill(&position, glPoint.x, glPoint.y, 0.0f);
    kmVec3 clip;
    kmVec3TransformCoord(&clip, &position, &transform);
    const CCSize size = m_pobOpenGLView ? m_pobOpenGLView->getDesignResolutionSize() : m_obWinSizeInPoints;
    // The reverse mapping, with y flipped: clip (-1, 1) gives (0, 0), the top left corner, and
    // clip (0, 0) gives the middle of the view.
    return CCPoint(size.width * (clip.x * 0.5f + 0.5f), size.height * (0.5f - clip.y * 0.5f));
}

CCSize CCDirector::getVisibleSize()
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleSize() : CCSizeZero;
}

CCPoint CCDirector::getVisibleOrigin()
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleOrigin() : CCPointZero;
}

// Takes ownership of the view, whose GL context must already be current because the driver is
// queried at once. A null view or the one already installed changes nothing.
void CCDirector::setOpenGLView(CCEGLViewProtocol* pobOpenGLView)
{
    CCAssert(pobOpenGLView != nullptr, "setOpenGLView needs a view");
    if (!pobOpenGLView || m_pobOpenGLView == pobOpenGLView) {
        return;
    }
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // Comes before the labels are built, since their texture cannot be made until the maximum
    // texture size is known.
    conf->gatherGPUInfo();
    conf->dumpInfo();

    delete m_pobOpenGLView;
    m_pobOpenGLView = pobOpenGLView;
    // Must be set before setGLDefaultValues, whose projection and viewport are computed from this
    // size.
    m_obWinSizeInPoints = m_pobOpenGLView->getDesignResolutionSize();

    createStatsLabel();
    setGLDefaultValues();

    m_pobOpenGLView->setTouchDelegate(m_pTouchDispatcher);
    m_pTouchDispatcher->setDispatchEvents(true);
}

// ------------------------------------------------------------------ scenes

unsigned int CCDirector::getSceneStackSize() const
{
    return m_pobScenesStack->count();
}

void CCDirector::runWithScene(CCScene* pScene)
{
    CCAssert(pScene != nullptr, "runWithScene needs a scene");
    if (!pScene) {
        return;
    }
    pushScene(pScene);
    // Starts the loop only; the scene is entered when the first frame finds it waiting.
    startAnimation();
}

void CCDirector::pushScene(CCScene* pScene)
{
    CCAssert(pScene != nullptr, "pushScene needs a scene");
    if (!pScene) {
        return;
    }
    // The covered scene stays on the stack to be returned to, so it gets its exit calls but no
    // cleanup.
    m_bSendCleanupToScene = false;
    m_pobScenesStack->addObject(pScene);
    // Not retained: the stack's reference keeps the scene alive until setNextScene takes one. Of
    // several pushes before a frame only the last scene is entered; the others wait on the stack.
    m_pNextScene = pScene;
}

void CCDirector::replaceScene(CCScene* pScene)
{
    CCAssert(pScene != nullptr, "replaceScene needs a scene");
    if (!pScene) {
        return;
    }
    const unsigned int count = m_pobScenesStack->count();
    if (count == 0) {
        // Nothing to replace: the scene simply becomes the only one.
        pushScene(pScene);
        return;
    }
    m_bSendCleanupToScene = true;
    // This drops the stack's reference to the old scene, but m_pRunningScene still holds one if
    // that scene is running, so it lives until setNextScene has sent its exit and cleanup.
    m_pobScenesStack->replaceObjectAtIndex(count - 1, pScene);
    m_pNextScene = pScene;
}

// Popping the last scene ends the director instead of leaving it with nothing to show. That scene
// keeps running until the next mainLoop pass purges it.
void CCDirector::popScene()
{
    if (m_pobScenesStack->count() > 0) {
        m_pobScenesStack->removeLastObject();
    }
    const unsigned int count = m_pobScenesStack->count();
    if (count == 0) {
        end();
    } else {
        m_bSendCleanupToScene = true;
        m_pNextScene = static_cast<CCScene*>(m_pobScenesStack->objectAtIndex(count - 1));
    }
}

void CCDirector::popToRootScene()
{
    popToSceneStackLevel(1);
}

void CCDirector::popToSceneStackLevel(int level)
{
    if (level == 0) {
        end();
        return;
    }
    // Only a level below the present depth has anything to pop: with three scenes, levels 1 and 2
    // act, while 3 or more and negative levels do nothing.
    if (level < 0 || static_cast<unsigned int>(level) >= m_pobScenesStack->count()) {
        return;
    }
    // With A, B and C stacked, C running and level 1, C is exited, cleaned up and removed, then B
    // is only cleaned up and removed, and A becomes the next scene.
    while (m_pobScenesStack->count() > static_cast<unsigned int>(level)) {
        CCScene* current = static_cast<CCScene*>(m_pobScenesStack->lastObject());
        if (current->isRunning()) {
            current->onExitTransitionDidStart();
            current->onExit();
        }
        current->cleanup();
        m_pobScenesStack->removeLastObject();
    }
    m_pNextScene = static_cast<CCScene*>(m_pobScenesStack->lastObject());
    // The removed scenes have had their cleanup above; a set flag would make setNextScene clean up
    // the old running scene a second time.
    m_bSendCleanupToScene = false;
}

void CCDirector::setNextScene()
{
    // The running scene is kept alive until the new one is in place, so
    // its exit calls may change the stack.
    CCScene* previous = m_pRunningScene;
    CCScene* next = m_pNextScene;
    // Cleared before any scene is called, so that a scene change requested from an exit or enter
    // call survives and is carried out in the next frame.
    m_pNextScene = nullptr;
    // A transition calls the exit of the scene it leaves and the enter of
    // the scene it hands over to itself.
    const bool runningIsTransition = dynamic_cast<CCTransitionScene*>(previous) != nullptr;
    const bool nextIsTransition = dynamic_cast<CCTransitionScene*>(next) != nullptr;
    if (previous && !nextIsTransition) {
        // A scene that popToSceneStackLevel already took out has exited.
        if (previous->isRunning()) {
            previous->onExitTransitionDidStart();
            previous->onExit();
        }
        if (m_bSendCleanupToScene) {
            previous->cleanup();
        }
    }
    // Retained before the old scene is released, because both may be the same object, as when the
    // running scene is pushed again.
    CC_SAFE_RETAIN(next);
    m_pRunningScene = next;
    CC_SAFE_RELEASE(previous);
    if (m_pRunningScene && !runningIsTransition) {
        m_pRunningScene->onEnter();
        m_pRunningScene->onEnterTransitionDidFinish();
    }
}

// --------------------------------------------------------------- frames

void CCDirector::calculateDeltaTime()
{
    cc_timeval now;
    // A failed clock read counts as no time passed and leaves the last update alone, so the next
    // good reading covers the gap.
    if (CCTime::gettimeofdayEngine2d(&now, nullptr) != 0) {
        m_fDeltaTime = 0.0f;
        return;
    }
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0.0f;
        m_bNextDeltaTimeZero = false;
    } else {
        // No upper clamp: a frame after a stall receives the whole stall.
        m_fDeltaTime = secondsBetween(*m_pLastUpdate, now);
        // The clock may be set back between two frames; scheduled code must not be given negative
        // time.
        if (m_fDeltaTime < 0.0f) {
            m_fDeltaTime = 0.0f;
        }
    }
    *m_pLastUpdate = now;
}

// Draws one frame. The order matters: the scheduler runs before the scene switch, so a change
// requested by a scheduled callback shows in this same frame.
void CCDirector::drawScene()
{
    calculateDeltaTime();
    // A paused director goes on drawing and measuring time, but scheduled callbacks and actions
    // get no updates.
    if (!m_bPaused) {
        m_pScheduler->update(m_fDeltaTime);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_pNextScene) {
        setNextScene();
    }
    // Restored after drawing, so whatever the visits leave on top of the model-view stack does not
    // carry over into the next frame.
    kmGLPushMatrix();
    if (m_pRunningScene) {
        m_pRunningScene->visit();
    }
    if (m_pNotificationNode) {
        m_pNotificationNode->visit();
    }
    if (m_bDisplayStats) {
        showStats();
    }
    kmGLPopMatrix();
    ++m_uTotalFrames;
    if (m_pobOpenGLView) {
        m_pobOpenGLView->swapBuffers();
    }
    if (m_bDisplayStats) {
        // Follows the buffer swap, so the measured time includes it.
        calculateMPF();
    }
}

void CCDirector::pause()
{
    // A second pause would save the slow paused interval as the one to return to.
    if (m_bPaused) {
        return;
    }
    m_dOldAnimationInterval = m_dAnimationInterval;
    // Four frames a second are enough to keep a still picture on screen.
    setAnimationInterval(1 / 4.0);
    m_bPaused = true;
}

void CCDirector::resume()
{
    if (!m_bPaused) {
        return;
    }
    setAnimationInterval(m_dOldAnimationInterval);
    // Time is measured anew from here, so the pause is not handed to the scheduler as one long
    // step.
    if (CCTime::gettimeofdayEngine2d(m_pLastUpdate, nullptr) != 0) {
        // Keep the last update: the next frame measures from it.
    }
    m_bPaused = false;
    m_fDeltaTime = 0.0f;
}

void CCDirector::end()
{
    // Only a request, so the code calling it, often a scene in the middle of a frame, can finish
    // while the director still exists.
    m_bPurgeDirectorInNextLoop = true;
}

// Takes things down from the users to what they use: callbacks and scenes first, then the shared
// caches, the view last. The director itself is gone when this returns.
void CCDirector::purgeDirector()
{
    getScheduler()->unscheduleAll();
    m_pTouchDispatcher->removeAllDelegates();

    if (CCScene* running = m_pRunningScene) {
        // Cleared first, so code reached from the exit calls no longer finds a running scene.
        m_pRunningScene = nullptr;
        running->onExitTransitionDidStart();
        running->onExit();
        running->cleanup();
        running->release();
    }
    // Done after the exit calls, so a scene change they ask for is dropped as well.
    m_pNextScene = nullptr;
    m_pobScenesStack->removeAllObjects();

    stopAnimation();

    CC_SAFE_RELEASE_NULL(m_pFPSLabel);
    CC_SAFE_RELEASE_NULL(m_pSPFLabel);
    CC_SAFE_RELEASE_NULL(m_pDrawsLabel);

    // The caches go once the scenes that used them have been released, and before the view ends,
    // while there is still a GL context to delete textures and programs in.
    CCLabelBMFont::purgeCachedData();
    ccDrawFree();
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCShaderCache::purgeSharedShaderCache();
    CCFileUtils::purgeFileUtils();
    CCConfiguration::purgeConfiguration();
    CCUserDefault::purgeSharedUserDefault();
    CCNotificationCenter::purgeNotificationCenter();
    ccGLInvalidateStateCache();

    if (CCEGLViewProtocol* view = m_pobOpenGLView) {
        // The pointer is dropped before the call, so nothing reached from the view's end can use
        // the view through the director.
        m_pobOpenGLView = nullptr;
        view->end();
    }

    // The last reference: the director is destroyed here.
    release();
}

// ---------------------------------------------------- projection and GL

void CCDirector::setViewport()
{
    if (m_pobOpenGLView) {
        m_pobOpenGLView->setViewPortInPoints(0, 0, m_obWinSizeInPoints.width, m_obWinSizeInPoints.height);
    }
}

float CCDirector::getZEye() const
{
    // The distance at which a 60 degree field of view just spans the window height on the plane z
    // = 0. A height of 320 gives about 276.7, and 2 x 276.7 x tan 30 is again about 320.
    return m_obWinSizeInPoints.height / 1.1566f;
}

void CCDirector::setProjection(ccDirectorProjection kProjection)
{
    const CCSize size = m_obWinSizeInPoints;
    // The viewport is set for every kind of projection, a custom one included.
    setViewport();

    switch (kProjection) {
    case kCCDirectorProjection2D: {
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        kmMat4 orthoMatrix;
        // One unit is one point with the origin at the bottom left; content with z outside -1024
        // to 1024 is cut off.
        kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1024, 1024);
        kmGLMultMatrix(&orthoMatrix);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        break;
    }
    case kCCDirectorProjection3D: {
        const float zeye = getZEye();
        kmMat4 matrixPerspective, matrixLookup;
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        // For 480 x 320 the aspect is 1.5 and the far plane lies at about 553, twice the eye's
        // distance, so a node can move back from z = 0 by as much as the eye stands in front of
        // it.
        kmMat4PerspectiveProjection(&matrixPerspective, 60, size.width / size.height, 0.1f, zeye * 2);
        kmGLMultMatrix(&matrixPerspective);
        // Model-view stays selected at the end, because drawScene pushes and pops whichever stack
        // is current.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        kmVec3 eye, center, up;
        kmVec3Fill(&eye, size.width / 2, size.height / 2, zeye);
        kmVec3Fill(&center, size.width / 2, size.height / 2, 0.0f);
        kmVec3Fill(&up, 0.0f, 1.0f, 0.0f);
        kmMat4LookAt(&matrixLookup, &eye, &center, &up);
        kmGLMultMatrix(&matrixLookup);
        break;
    }
    case kCCDirectorProjectionCustom:
        // The delegate loads its own matrices; without one the stacks keep what they held.
        if (m_pProjectionDelegate) {
            m_pProjectionDelegate->applyProjection();
        }
        break;
    default:
        break;
    }
    m_eProjection = kProjection;
    // Announces that the projection changed, so values derived from the old matrix are not used
    // further.
    ccSetProjectionMatrixDirty();
}

void CCDirector::reshapeProjection(const CCSize& newWindowSize)
{
    if (m_pobOpenGLView) {
        m_obWinSizeInPoints = CCSize(newWindowSize.width * m_fContentScaleFactor,
                                     newWindowSize.height * m_fContentScaleFactor);
        // Applies the present kind of projection again, since its matrices and the viewport were
        // computed from the old size.
        setProjection(m_eProjection);
    }
}

void CCDirector::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(m_eProjection);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Desktop GL takes the point size a shader writes only when asked to;
    // the drawing primitives size their points that way.
    glEnable(GL_PROGRAM_POINT_SIZE);
}

void CCDirector::setAlphaBlending(bool bOn)
{
    if (bOn) {
        // Fits colours already multiplied by their alpha: white at half alpha is stored as 0.5,
        // and over a background of 0.2 gives 0.5 + 0.2 x 0.5 = 0.6.
        ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        ccGLBlendFunc(GL_ONE, GL_ZERO);
    }
}

void CCDirector::setDepthTest(bool bOn)
{
    if (bOn) {
        glClearDepth(1.0f);
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so nodes on the same plane still cover each other in drawing order.
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

// ------------------------------------------------------------ statistics

void CCDirector::getFPSImageData(unsigned char** datapointer, unsigned int* length)
{
    // The built-in glyph strip (PNG bytes, read only).
    if (datapointer) {
        *datapointer = const_cast<unsigned char*>(kCCStatsImagePng);
    }
    if (length) {
        *length = kCCStatsImagePngLength;
    }
}

void CCDirector::createStatsLabel()
{
    // Builds the three labels from the glyph strip. When a set already exists, it and the cached
    // strip are dropped first, so the strip is added again under the same key.
    if (m_pFPSLabel && m_pSPFLabel) {
        CC_SAFE_RELEASE_NULL(m_pFPSLabel);
        CC_SAFE_RELEASE_NULL(m_pSPFLabel);
        CC_SAFE_RELEASE_NULL(m_pDrawsLabel);
        CCTextureCache::sharedTextureCache()->removeTextureForKey("cc_fps_images");
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }

    const CCTexture2DPixelFormat currentFormat = CCTexture2D::defaultAlphaPixelFormat();
    // The strip alone is to use this smaller format. The setting is global, so each way out of
    // this method has to put the earlier one back.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);

    unsigned char* data = nullptr;
    unsigned int dataLength = 0;
    getFPSImageData(&data, &dataLength);

    CCImage* image = new CCImage();
    if (!data || !image->initWithImageData(data, static_cast<int>(dataLength), CCImage::kFmtUnKnown, 0, 0, 8)) {
        // Without a decodable image there are no labels to build.
        image->release();
        CCTexture2D::setDefaultAlphaPixelFormat(currentFormat);
        return;
    }
    // Null while no GL view has set the maximum texture size: no labels.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addUIImage(image, "cc_fps_images");
    image->release();

    // The labels are sized for a design height of 320: a height of 640 gives factor 2, which
    // doubles the glyphs and the row spacing.
    const float factor = m_pobOpenGLView ? m_pobOpenGLView->getDesignResolutionSize().height / 320.0f : 1.0f;
    auto makeLabel = [&](const char* text) -> CCLabelAtlas* {
        auto* label = new CCLabelAtlas();
        label->setIgnoreContentScaleFactor(true);
        // Glyph cells are 12 x 32 and the strip starts at '.', so '0', two codes later, is the
        // third cell.
        if (!texture || !label->initWithStringAndTexture(text, texture, 12, 32, '.')) {
            label->release();
            return nullptr;
        }
        label->setScale(factor);
        return label;
    };
    m_pFPSLabel = makeLabel("00.0");
    m_pSPFLabel = makeLabel("0.000");
    m_pDrawsLabel = makeLabel("000");
    // All three labels or none: the positioning below tests only the first of them.
    if (!m_pFPSLabel || !m_pSPFLabel || !m_pDrawsLabel) {
        CC_SAFE_RELEASE_NULL(m_pFPSLabel);
        CC_SAFE_RELEASE_NULL(m_pSPFLabel);
        CC_SAFE_RELEASE_NULL(m_pDrawsLabel);
    }

    CCTexture2D::setDefaultAlphaPixelFormat(currentFormat);

    if (m_pFPSLabel) {
        const CCPoint origin = getVisibleOrigin();
        // The rows stack upwards from the visible corner; at factor 2 they sit at 0, 34 and 68.
        m_pDrawsLabel->setPosition(origin + CCPoint(0, 34 * factor));
        m_pSPFLabel->setPosition(origin + CCPoint(0, 17 * factor));
        m_pFPSLabel->setPosition(origin);
    }
}

void CCDirector::showStats()
{
    ++m_uFrames;
    m_fAccumDt += m_fDeltaTime;

    if (m_bDisplayStats && m_pFPSLabel && m_pSPFLabel && m_pDrawsLabel) {
        // The texts change only after more than half a second has gathered. At 0.03 s a frame that
        // takes 17 frames, and 17 / 0.51 prints as 33.3.
        if (m_fAccumDt > 0.5f) {
            // The texts are formatted into a buffer of their own: a large
            // draw count does not fit the ten characters of m_pszFPS.
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", m_fSecondsPerFrame);
            m_pSPFLabel->setString(text);

            m_fFrameRate = static_cast<float>(m_uFrames) / m_fAccumDt;
            m_uFrames = 0;
            m_fAccumDt = 0.0f;

            std::snprintf(text, sizeof text, "%.1f", m_fFrameRate);
            m_pFPSLabel->setString(text);

            // The count is read before the labels are visited, so it leaves out their own drawing.
            std::snprintf(text, sizeof text, "%4lu", static_cast<unsigned long>(ccDrawCallCount));
            m_pDrawsLabel->setString(text);
        }
        m_pDrawsLabel->visit();
        m_pFPSLabel->visit();
        m_pSPFLabel->visit();
    }
    // Reset after the labels are drawn, so the next frame starts from 0 without their share.
    ccDrawCallCount = 0;
}

void CCDirector::calculateMPF()
{
    cc_timeval now;
    if (CCTime::gettimeofdayEngine2d(&now, nullptr) != 0) {
        return;
    }
    // m_pLastUpdate was set when this frame began, so the result is the work of one frame and not
    // the interval between frames.
    m_fSecondsPerFrame = secondsBetween(*m_pLastUpdate, now);
}

void CCDirector::purgeCachedData()
{
    CCLabelBMFont::purgeCachedData();
    // Sprite frames go before the textures, because a cached frame may be what keeps a texture in
    // use. Without a view neither cache is touched.
    if (m_pobOpenGLView) {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    }
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

// ------------------------------------------------- CCDisplayLinkDirector

void CCDisplayLinkDirector::setAnimationInterval(double dValue)
{
    m_dAnimationInterval = dValue;
    // The restart passes the new interval to the platform and begins a new time measurement. A
    // stopped director stays stopped and only remembers the value.
    if (!m_bInvalid) {
        stopAnimation();
        startAnimation();
    }
}

void CCDisplayLinkDirector::stopAnimation()
{
    // Only makes mainLoop return early; the platform's timer is not told.
    m_bInvalid = true;
}

void CCDisplayLinkDirector::startAnimation()
{
    // The first frame after a start measures from the start.
    CCTime::gettimeofdayEngine2d(m_pLastUpdate, nullptr);
    m_bInvalid = false;
    // The platform's main-loop timer follows the interval.
    if (CCApplication* application = CCApplication::sharedApplication()) {
        application->setAnimationInterval(m_dAnimationInterval);
    }
}

void CCDisplayLinkDirector::mainLoop()
{
    // Tested before the stopped state, so an ended director is purged even when its animation has
    // been stopped.
    if (m_bPurgeDirectorInNextLoop) {
        m_bPurgeDirectorInNextLoop = false;
        // Destroys this director: nothing of it is used afterwards.
        purgeDirector();
        return;
    }
    if (m_bInvalid) {
        return;
    }
    drawScene();
    // Releases what was autoreleased during the frame; such an object must be retained by whoever
    // needs it in the next one.
    CCPoolManager::sharedPoolManager()->pop();
}

} // namespace engine2d
