#include "CCDirector.h"

#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "math/kmVec.h"
#include "shaders/CCGLProgram.h"

#include <cstring>
#include <typeinfo>

namespace engine2d {

namespace {

CCDirector* s_SharedDirector = nullptr;

// Time of the GL programs' built-in time uniforms: frames drawn times the
// animation interval.
double directorTime()
{
    if (!s_SharedDirector) {
        return 0.0;
    }
    return s_SharedDirector->getTotalFrames() * s_SharedDirector->getAnimationInterval();
}

} // namespace

CCDirector::CCDirector()
    : m_pScheduler(nullptr), m_pActionManager(nullptr), m_pKeypadDispatcher(nullptr), m_fDeltaTime(0.0f),
      m_bPurgeDirectorInNextLoop(false), m_dAnimationInterval(1.0 / 60), m_dOldAnimationInterval(1.0 / 60),
      m_bDisplayStats(false), m_fAccumDt(0.0f), m_fFrameRate(0.0f), m_bPaused(false), m_uTotalFrames(0),
      m_uFrames(0), m_fSecondsPerFrame(0.0f), m_pobScenesStack(nullptr), m_pLastUpdate(nullptr),
      m_bNextDeltaTimeZero(false), m_eProjection(kCCDirectorProjectionDefault), m_fContentScaleFactor(1.0f),
      m_pszFPS(nullptr), m_pNotificationNode(nullptr)
{
}

CCDirector* CCDirector::sharedDirector()
{
    if (!s_SharedDirector) {
        s_SharedDirector = new CCDisplayLinkDirector();
        s_SharedDirector->init();
    }
    return s_SharedDirector;
}

bool CCDirector::init()
{
    setDefaultValues();

    m_pNotificationNode = nullptr;
    m_pobScenesStack = new CCArray();
    m_pobScenesStack->init();
    m_fAccumDt = 0.0f;
    m_fFrameRate = 0.0f;
    m_uTotalFrames = m_uFrames = 0;
    m_pszFPS = new char[10];
    std::memset(m_pszFPS, 0, 10);
    m_pLastUpdate = new struct timeval;
    std::memset(m_pLastUpdate, 0, sizeof(*m_pLastUpdate));
    m_fSecondsPerFrame = 0.0f;
    m_bPaused = false;
    m_bPurgeDirectorInNextLoop = false;
    m_bNextDeltaTimeZero = false;
    m_obWinSizeInPoints = CCSizeZero;
    m_fContentScaleFactor = 1.0f;

    m_pScheduler = new CCScheduler();
    m_pActionManager = new CCActionManager();
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);

    m_pKeypadDispatcher = new CCKeypadDispatcher();

    CCPoolManager::sharedPoolManager()->push();

    CCGLProgram::setTimeSource(&directorTime);
    return true;
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pNotificationNode);
    CC_SAFE_RELEASE(m_pobScenesStack);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);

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
    static const long id = static_cast<long>(getHashCodeByString(typeid(CCDirector).name()));
    return id;
}

void CCDirector::setDefaultValues()
{
    m_dAnimationInterval = m_dOldAnimationInterval = 1.0 / 60;
    m_bDisplayStats = false;
    m_eProjection = kCCDirectorProjection3D;
}

CCScheduler* CCDirector::getScheduler()
{
    return m_pScheduler;
}

void CCDirector::setScheduler(CCScheduler* pScheduler)
{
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
    return CCSize(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                  m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

void CCDirector::setContentScaleFactor(float scaleFactor)
{
    m_fContentScaleFactor = scaleFactor;
}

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
    kmMat4 transform = combinedTransform();
    kmMat4 inverse;
    kmMat4Inverse(&inverse, &transform);

    // Where the plane z = 0 lies in clip space.
    const float zClip = transform.mat[14] / transform.mat[15];
    const CCSize& size = m_obWinSizeInPoints;
    kmVec3 clip;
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
    const CCSize& size = m_obWinSizeInPoints;
    return CCPoint(size.width * (clip.x * 0.5f + 0.5f), size.height * (0.5f - clip.y * 0.5f));
}

void CCDirector::calculateDeltaTime()
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        m_fDeltaTime = 0.0f;
        return;
    }
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0.0f;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = static_cast<float>(now.tv_sec - m_pLastUpdate->tv_sec) +
                       static_cast<float>(now.tv_usec - m_pLastUpdate->tv_usec) / 1000000.0f;
        if (m_fDeltaTime < 0.0f) {
            m_fDeltaTime = 0.0f;
        }
    }
    *m_pLastUpdate = now;
}

void CCDisplayLinkDirector::setAnimationInterval(double dValue)
{
    m_dAnimationInterval = dValue;
    if (!m_bInvalid) {
        stopAnimation();
        startAnimation();
    }
}

void CCDisplayLinkDirector::stopAnimation()
{
    m_bInvalid = true;
}

void CCDisplayLinkDirector::startAnimation()
{
    // The first frame after a start measures from the start.
    gettimeofday(m_pLastUpdate, nullptr);
    m_bInvalid = false;
}

void CCDisplayLinkDirector::mainLoop()
{
    if (m_bInvalid) {
        return;
    }
    drawScene();
    CCPoolManager::sharedPoolManager()->pop();
}

void CCDisplayLinkDirector::drawScene()
{
    calculateDeltaTime();
    if (!m_bPaused) {
        m_pScheduler->update(m_fDeltaTime);
    }
    kmGLPushMatrix();
    if (m_pNotificationNode) {
        m_pNotificationNode->visit();
    }
    kmGLPopMatrix();
    ++m_uTotalFrames;
}

} // namespace engine2d
