#include "layers_scenes/CCTransition.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionTransform.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace engine2d {

CCTransitionScene::CCTransitionScene() = default;

CCTransitionScene::~CCTransitionScene()
{
    CC_SAFE_RELEASE(m_pInScene);
    CC_SAFE_RELEASE(m_pOutScene);
}

CCTransitionScene* CCTransitionScene::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionScene>(t, scene);
}

bool CCTransitionScene::initWithDuration(float t, CCScene* scene)
{
    if (!CCScene::init()) {
        return false;
    }
    m_fDuration = t;
    m_pInScene = scene;
    CC_SAFE_RETAIN(m_pInScene);
    m_pOutScene = CCDirector::sharedDirector()->getRunningScene();
    if (!m_pOutScene) {
        // The first scene of the application: animate from an empty one.
        m_pOutScene = CCScene::create();
        m_pOutScene->init();
    }
    m_pOutScene->retain();
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder()
{
    m_bIsInSceneOnTop = true;
}

void CCTransitionScene::draw()
{
    CCScene::draw();
    CCScene* first = m_bIsInSceneOnTop ? m_pOutScene : m_pInScene;
    CCScene* second = m_bIsInSceneOnTop ? m_pInScene : m_pOutScene;
    if (first) {
        first->visit();
    }
    if (second) {
        second->visit();
    }
}

void CCTransitionScene::onEnter()
{
    CCScene::onEnter();
    // Touches that arrive until onExit are dropped, not queued.
    CCDirector::sharedDirector()->getTouchDispatcher()->setDispatchEvents(false);
    m_pOutScene->onExitTransitionDidStart();
    if (m_pInScene) {
        m_pInScene->onEnter();
    }
}

void CCTransitionScene::onExit()
{
    CCScene::onExit();
    CCDirector::sharedDirector()->getTouchDispatcher()->setDispatchEvents(true);
    m_pOutScene->onExit();
    if (m_pInScene) {
        m_pInScene->onEnterTransitionDidFinish();
    }
}

void CCTransitionScene::cleanup()
{
    CCScene::cleanup();
    if (m_bIsSendCleanupToScene) {
        m_pOutScene->cleanup();
    }
}

static void resetScene(CCScene* scene, bool visible)
{
    scene->setVisible(visible);
    scene->setPosition(CCPoint(0.0f, 0.0f));
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->getCamera()->restore();
}

void CCTransitionScene::finish()
{
    if (m_pInScene) {
        resetScene(m_pInScene, true);
    }
    resetScene(m_pOutScene, false);
    // The hand-over runs at a later scheduler update, outside the action
    // that called finish.
    schedule(schedule_selector(CCTransitionScene::setNewScene), 0.0f);
}

void CCTransitionScene::setNewScene(float)
{
    unschedule(schedule_selector(CCTransitionScene::setNewScene));
    CCDirector* director = CCDirector::sharedDirector();
    // Still the flag set when this transition became the next scene: true
    // after replaceScene, false after pushScene.
    m_bIsSendCleanupToScene = director->isSendCleanupToScene();
    director->replaceScene(m_pInScene);
    // A scene pushed back later must show.
    m_pOutScene->setVisible(true);
}

void CCTransitionScene::hideOutShowIn()
{
    if (m_pInScene) {
        m_pInScene->setVisible(true);
    }
    m_pOutScene->setVisible(false);
}

// ------------------------------------------------------------- oriented

CCTransitionSceneOriented::CCTransitionSceneOriented() = default;
CCTransitionSceneOriented::~CCTransitionSceneOriented() = default;

CCTransitionSceneOriented* CCTransitionSceneOriented::create(float t, CCScene* scene, tOrientation orientation)
{
    auto* transition = new CCTransitionSceneOriented();
    transition->initWithDuration(t, scene, orientation);
    transition->autorelease();
    return transition;
}

bool CCTransitionSceneOriented::initWithDuration(float t, CCScene* scene, tOrientation orientation)
{
    if (CCTransitionScene::initWithDuration(t, scene)) {
        m_eOrientation = orientation;
    }
    return true;
}

// ------------------------------------------------ moves, slides and zooms

namespace {

// The action that ends every transition: the call of finish.
CCCallFunc* finishCall(CCTransitionScene* transition)
{
    return CCCallFunc::create(transition, callfunc_selector(CCTransitionScene::finish));
}

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

} // namespace

CCTransitionRotoZoom* CCTransitionRotoZoom::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionRotoZoom>(t, scene);
}

void CCTransitionRotoZoom::onEnter()
{
    CCTransitionScene::onEnter();
    m_pInScene->setScale(0.001f);
    m_pOutScene->setScale(1.0f);
    m_pInScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_pOutScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    const float half = m_fDuration / 2;
    CCActionInterval* rotozoom = CCSequence::create(
        CCSpawn::create(CCScaleBy::create(half, 0.001f), CCRotateBy::create(half, 360 * 2), nullptr),
        CCDelayTime::create(half), nullptr);
    m_pOutScene->runAction(rotozoom);
    m_pInScene->runAction(CCSequence::create(rotozoom->reverse(), finishCall(this), nullptr));
}

CCTransitionJumpZoom* CCTransitionJumpZoom::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionJumpZoom>(t, scene);
}

void CCTransitionJumpZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const CCSize s = winSize();
    m_pInScene->setScale(0.5f);
    m_pInScene->setPosition(CCPoint(s.width, 0.0f));
    m_pInScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_pOutScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    const float quarter = m_fDuration / 4;
    CCActionInterval* jump = CCJumpBy::create(quarter, CCPoint(-s.width, 0.0f), s.width / 4, 2);
    CCActionInterval* scaleIn = CCScaleTo::create(quarter, 1.0f);
    CCActionInterval* scaleOut = CCScaleTo::create(quarter, 0.5f);
    // One jump serves both scenes; its two runs do not overlap in time.
    m_pOutScene->runAction(CCSequence::create(scaleOut, jump, nullptr));
    m_pInScene->runAction(CCSequence::create(CCDelayTime::create(m_fDuration / 2),
                                             CCSequence::create(jump, scaleIn, nullptr), finishCall(this),
                                             nullptr));
}

CCTransitionMoveInL* CCTransitionMoveInL::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionMoveInL>(t, scene);
}

void CCTransitionMoveInL::onEnter()
{
    CCTransitionScene::onEnter();
    placeInScene();
    CCActionInterval* a = moveAction();
    m_pInScene->runAction(CCSequence::create(easeActionWithAction(a), finishCall(this), nullptr));
}

void CCTransitionMoveInL::placeInScene()
{
    m_pInScene->setPosition(CCPoint(-winSize().width, 0.0f));
}

CCActionInterval* CCTransitionMoveInL::moveAction()
{
    return CCMoveTo::create(m_fDuration, CCPoint(0.0f, 0.0f));
}

CCActionInterval* CCTransitionMoveInL::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseOut::create(action, 2.0f);
}

CCTransitionMoveInR* CCTransitionMoveInR::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionMoveInR>(t, scene);
}

void CCTransitionMoveInR::placeInScene()
{
    m_pInScene->setPosition(CCPoint(winSize().width, 0.0f));
}

CCTransitionMoveInT* CCTransitionMoveInT::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionMoveInT>(t, scene);
}

void CCTransitionMoveInT::placeInScene()
{
    m_pInScene->setPosition(CCPoint(0.0f, winSize().height));
}

CCTransitionMoveInB* CCTransitionMoveInB::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionMoveInB>(t, scene);
}

void CCTransitionMoveInB::placeInScene()
{
    m_pInScene->setPosition(CCPoint(0.0f, -winSize().height));
}

// The two slid scenes overlap by this much.
static constexpr float kSlideOverlap = 0.5f;

CCTransitionSlideInL* CCTransitionSlideInL::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSlideInL>(t, scene);
}

void CCTransitionSlideInL::onEnter()
{
    CCTransitionScene::onEnter();
    placeInScene();
    CCActionInterval* in = moveAction();
    CCActionInterval* out = moveAction();
    m_pInScene->runAction(easeActionWithAction(in));
    m_pOutScene->runAction(CCSequence::create(easeActionWithAction(out), finishCall(this), nullptr));
}

void CCTransitionSlideInL::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionSlideInL::placeInScene()
{
    m_pInScene->setPosition(CCPoint(-(winSize().width - kSlideOverlap), 0.0f));
}

CCActionInterval* CCTransitionSlideInL::moveAction()
{
    return CCMoveBy::create(m_fDuration, CCPoint(winSize().width - kSlideOverlap, 0.0f));
}

CCActionInterval* CCTransitionSlideInL::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseOut::create(action, 2.0f);
}

CCTransitionSlideInR* CCTransitionSlideInR::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSlideInR>(t, scene);
}

void CCTransitionSlideInR::sceneOrder()
{
    m_bIsInSceneOnTop = true;
}

void CCTransitionSlideInR::placeInScene()
{
    m_pInScene->setPosition(CCPoint(winSize().width - kSlideOverlap, 0.0f));
}

CCActionInterval* CCTransitionSlideInR::moveAction()
{
    return CCMoveBy::create(m_fDuration, CCPoint(-(winSize().width - kSlideOverlap), 0.0f));
}

CCTransitionSlideInT* CCTransitionSlideInT::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSlideInT>(t, scene);
}

void CCTransitionSlideInT::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionSlideInT::placeInScene()
{
    m_pInScene->setPosition(CCPoint(0.0f, winSize().height - kSlideOverlap));
}

CCActionInterval* CCTransitionSlideInT::moveAction()
{
    return CCMoveBy::create(m_fDuration, CCPoint(0.0f, -(winSize().height - kSlideOverlap)));
}

CCTransitionSlideInB* CCTransitionSlideInB::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSlideInB>(t, scene);
}

void CCTransitionSlideInB::sceneOrder()
{
    m_bIsInSceneOnTop = true;
}

void CCTransitionSlideInB::placeInScene()
{
    m_pInScene->setPosition(CCPoint(0.0f, -(winSize().height - kSlideOverlap)));
}

CCActionInterval* CCTransitionSlideInB::moveAction()
{
    return CCMoveBy::create(m_fDuration, CCPoint(0.0f, winSize().height - kSlideOverlap));
}

CCTransitionShrinkGrow* CCTransitionShrinkGrow::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionShrinkGrow>(t, scene);
}

void CCTransitionShrinkGrow::onEnter()
{
    CCTransitionScene::onEnter();
    m_pInScene->setScale(0.001f);
    m_pOutScene->setScale(1.0f);
    m_pInScene->setAnchorPoint(CCPoint(2 / 3.0f, 0.5f));
    m_pOutScene->setAnchorPoint(CCPoint(1 / 3.0f, 0.5f));
    CCActionInterval* scaleOut = CCScaleTo::create(m_fDuration, 0.01f);
    CCActionInterval* scaleIn = CCScaleTo::create(m_fDuration, 1.0f);
    m_pInScene->runAction(easeActionWithAction(scaleIn));
    m_pOutScene->runAction(CCSequence::create(easeActionWithAction(scaleOut), finishCall(this), nullptr));
}

CCActionInterval* CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseOut::create(action, 2.0f);
}

} // namespace engine2d
