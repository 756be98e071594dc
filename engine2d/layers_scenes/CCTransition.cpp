/*
 * Animates the change from the running scene to another by acting as a scene that holds both.
 * initWithDuration retains the two scenes and fixes their drawing order; onEnter of an effect
 * calls the base onEnter and then starts the actions, whose sequence calls finish once the
 * animation is over. finish resets both scenes and schedules setNewScene, which hands the incoming
 * scene to the director; the transition's onExit and cleanup then close the outgoing one. Effects
 * vary through overridden steps such as sceneOrder, placeInScene, moveAction and tileAction.
 */
#include "layers_scenes/CCTransition.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionAppearance.h"
#include "actions/CCActionCamera.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionGrid.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionTiledGrid.h"
#include "actions/CCActionTransform.h"
#include "layers_scenes/CCLayer.h"
#include "misc_nodes/CCRenderTexture.h"
#include "sprite_nodes/CCSprite.h"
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

// Takes the director's running scene as the outgoing one, so it has to be called while that scene
// still runs. Both scenes are retained here and released in the destructor. The incoming scene may
// be null at this level; the outgoing one is replaced by an empty scene when nothing runs, and the
// methods below use it without a check.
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
    // A virtual call: the object is fully constructed by now, so an override such as the one in
    // CCTransitionSlideInL decides the order.
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder()
{
    m_bIsInSceneOnTop = true;
}

// The scenes are visited by hand because they are held as members, not added as children. The one
// visited second covers the other.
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

// The incoming scene is entered now and so runs during the whole effect. The outgoing one is only
// told that its exit has begun; its onExit waits for the transition's own onExit. Effects call
// this first and then start their actions.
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

// Counterpart of onEnter: touches are let through again, the outgoing scene leaves, and the
// incoming one, entered long before, learns that the transition is over.
void CCTransitionScene::onExit()
{
    CCScene::onExit();
    CCDirector::sharedDirector()->getTouchDispatcher()->setDispatchEvents(true);
    m_pOutScene->onExit();
    if (m_pInScene) {
        m_pInScene->onEnterTransitionDidFinish();
    }
}

// The incoming scene is left out because it goes on running. The outgoing one is cleaned up only
// when it was replaced; after pushScene it must keep its actions and schedules for its return.
void CCTransitionScene::cleanup()
{
    CCScene::cleanup();
    if (m_bIsSendCleanupToScene) {
        m_pOutScene->cleanup();
    }
}

// Undoes what the effects do to a scene's camera, position, scale and rotation. Without it a jump
// zoom, for one, would leave the outgoing scene at scale 0.5 and one window width to the left.
static void resetScene(CCScene* scene, bool visible)
{
    scene->setVisible(visible);
    scene->setPosition(CCPoint(0.0f, 0.0f));
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->getCamera()->restore();
}

// Called from the action sequence of an effect when the animation is over. Hiding the outgoing
// scene leaves just the incoming one visible until the director switches.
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
    // An interval of 0 means a call at each update, so the selector is removed first and the
    // hand-over happens once.
    unschedule(schedule_selector(CCTransitionScene::setNewScene));
    CCDirector* director = CCDirector::sharedDirector();
    // Still the flag set when this transition became the next scene: true
    // after replaceScene, false after pushScene.
    m_bIsSendCleanupToScene = director->isSendCleanupToScene();
    director->replaceScene(m_pInScene);
    // A scene pushed back later must show.
    m_pOutScene->setVisible(true);
}

// Called at the middle of the fade and the splits and at the end of the cross-fade. Only the
// visible flags change; both scenes stay entered.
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

// With a duration of 2 the outgoing scene shrinks to 0.001 and turns 720 degrees in the first
// second, then waits. The reversed sequence waits for the first second and then grows the incoming
// scene while turning it the other way.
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
    // The reversed CCScaleBy multiplies by 1000, which is why the incoming scene has to start at
    // 0.001: it then ends at exactly full size.
    m_pInScene->runAction(CCSequence::create(rotozoom->reverse(), finishCall(this), nullptr));
}

CCTransitionJumpZoom* CCTransitionJumpZoom::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionJumpZoom>(t, scene);
}

// The duration is cut into quarters. Over 4 seconds the outgoing scene shrinks in the first and
// jumps out to the left in the second; the incoming one jumps in during the third and grows to
// full size in the fourth.
void CCTransitionJumpZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const CCSize s = winSize();
    m_pInScene->setScale(0.5f);
    m_pInScene->setPosition(CCPoint(s.width, 0.0f));
    m_pInScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_pOutScene->setAnchorPoint(CCPoint(0.5f, 0.5f));
    const float quarter = m_fDuration / 4;
    // For a window 480 wide this is two hops of height 120 covering 480 to the left. It takes the
    // outgoing scene from x 0 to -480 and the incoming one from 480 to 0.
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

// placeInScene puts the incoming scene just outside the window and moveAction brings it in over
// the outgoing one, which stays where it is.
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

// The target is absolute, so the same move works from whichever side placeInScene has chosen.
CCActionInterval* CCTransitionMoveInL::moveAction()
{
    return CCMoveTo::create(m_fDuration, CCPoint(0.0f, 0.0f));
}

// Fast at first, slow at the end: with rate 2 the progress is the square root of the elapsed
// share, so a quarter of the time covers half of the way.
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

// The y axis points up, so a positive height starts the scene above the window.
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

// Both scenes move together, the incoming one pushing the other out. Each gets its own action
// object, since one action cannot drive two targets at the same time. Both last m_fDuration, so it
// is enough that the outgoing sequence calls finish.
void CCTransitionSlideInL::onEnter()
{
    CCTransitionScene::onEnter();
    placeInScene();
    CCActionInterval* in = moveAction();
    CCActionInterval* out = moveAction();
    m_pInScene->runAction(easeActionWithAction(in));
    m_pOutScene->runAction(CCSequence::create(easeActionWithAction(out), finishCall(this), nullptr));
}

// The order matters only in the narrow strip where the scenes overlap; here the outgoing scene is
// drawn last and covers it.
void CCTransitionSlideInL::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

// This offset and the distance in moveAction must cancel out. For a width of 480 the incoming
// scene starts at -479.5 and moves by 479.5 to end at 0, while the outgoing one goes from 0 to
// 479.5.
void CCTransitionSlideInL::placeInScene()
{
    m_pInScene->setPosition(CCPoint(-(winSize().width - kSlideOverlap), 0.0f));
}

// A relative move, unlike the one of the move-in effects, because the same displacement serves two
// scenes that start at different places.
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

// Mirror of the left slide, starting at 479.5 for a width of 480. Its sign must stay opposite to
// that of moveAction, or the scene would move further away from the window.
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

// Downwards: for a height of 320 the incoming scene goes from 319.5 to 0 and the outgoing one from
// 0 to -319.5.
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

// Starts below the window by the same distance that moveAction then adds upwards, so the scene
// ends at y 0.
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

// Both scalings run at once over the whole duration. Scaling works around the anchor, so in a
// window 480 wide the outgoing scene shrinks towards x 160 while the incoming one grows out of x
// 320.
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

// ------------------------------------------------------------------ flips

namespace {

// The camera angles of one flip: where each scene's camera starts on the
// sphere (angle Z) and how far it turns (delta angle Z), in degrees.
struct FlipAngles {
    // Start plus delta is where the camera stops. At 0 or 360 degrees the scene faces the viewer;
    // at 90, -90 or 270 it is seen edge-on.
    float inZ, inDeltaZ, outZ, outDeltaZ;
};

// Set A turns the incoming scene from 270 to 360 degrees and the outgoing
// one from 0 to 90; set B turns them the other way.
FlipAngles flipAngles(bool setA)
{
    // In both sets the outgoing scene stops edge-on and the incoming one starts edge-on, so the
    // exchange at the middle does not show as a jump. In set B out goes from 0 to -90 and in from
    // 90 to 0.
    if (setA) {
        return {270.0f, 90.0f, 0.0f, 90.0f};
    }
    return {90.0f, -90.0f, 0.0f, -90.0f};
}

CCCallFunc* swapCall(CCTransitionScene* transition)
{
    return CCCallFunc::create(transition, callfunc_selector(CCTransitionScene::hideOutShowIn));
}

// The flips without zoom: out turns away in the first half and hides, in
// shows at the middle and turns in.
void runFlip(CCTransitionScene* transition, CCScene* in, CCScene* out, float d, bool setA, float inAngleX,
             float outAngleX)
{
    // The X angles tilt the path of the camera: 0 turns a scene about the vertical axis, 90 about
    // the horizontal one, and 45 or -45 about a diagonal.
    const FlipAngles a = flipAngles(setA);
    const float half = d / 2;
    in->setVisible(false);
    // CCShow has to come before the orbit, or the turn would run on a hidden scene. With d at 2
    // the scene appears after 1 second and finish is called after 2.
    in->runAction(CCSequence::create(CCDelayTime::create(half), CCShow::create(),
                                     CCOrbitCamera::create(half, 1, 0, a.inZ, a.inDeltaZ, inAngleX, 0),
                                     finishCall(transition), nullptr));
    // The delay at the end makes this sequence as long as the incoming one.
    out->runAction(CCSequence::create(CCOrbitCamera::create(half, 1, 0, a.outZ, a.outDeltaZ, outAngleX, 0),
                                      CCHide::create(), CCDelayTime::create(half), nullptr));
}

// The zoom flips: as the flips, with out shrinking to half size while it
// turns away and in growing back from half size while it turns in.
void runZoomFlip(CCTransitionScene* transition, CCScene* in, CCScene* out, float d, bool setA, float inAngleX,
                 float outAngleX, bool showAgain)
{
    const FlipAngles a = flipAngles(setA);
    const float half = d / 2;
    in->setVisible(false);
    // CCShow takes no time and runs as the spawn starts, so the scene is visible for the whole of
    // its turn and growth.
    CCFiniteTimeAction* grow =
        CCSpawn::create(CCOrbitCamera::create(half, 1, 0, a.inZ, a.inDeltaZ, inAngleX, 0),
                        CCScaleTo::create(half, 1.0f), CCShow::create(), nullptr);
    // With showAgain a second CCShow runs just before finish; the scene is already visible by
    // then, so the picture stays the same.
    CCActionInterval* inAction =
        showAgain ? CCSequence::create(CCDelayTime::create(half), grow, CCShow::create(), finishCall(transition),
                                       nullptr)
                  : CCSequence::create(CCDelayTime::create(half), grow, finishCall(transition), nullptr);
    CCActionInterval* outAction = CCSequence::create(
        CCSpawn::create(CCOrbitCamera::create(half, 1, 0, a.outZ, a.outDeltaZ, outAngleX, 0),
                        CCScaleTo::create(half, 0.5f), nullptr),
        CCHide::create(), CCDelayTime::create(half), nullptr);
    // Has to be set before the delayed CCScaleTo starts, because that action grows from the scale
    // it finds at its start, here from 0.5 to 1.
    in->setScale(0.5f);
    in->runAction(inAction);
    out->runAction(outAction);
}

} // namespace

CCTransitionFlipX* CCTransitionFlipX::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionFlipX>(t, s, o);
}

CCTransitionFlipX* CCTransitionFlipX::create(float t, CCScene* s)
{
    // With this default the comparison in onEnter selects angle set A.
    return create(t, s, kOrientationRightOver);
}

void CCTransitionFlipX::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // An orientation other than kOrientationRightOver selects set B, which turns the scenes the
    // opposite way.
    runFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationRightOver, 0.0f, 0.0f);
}

CCTransitionFlipY* CCTransitionFlipY::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionFlipY>(t, s, o);
}

CCTransitionFlipY* CCTransitionFlipY::create(float t, CCScene* s)
{
    return create(t, s, kOrientationUpOver);
}

void CCTransitionFlipY::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // The X angle of 90 makes this a flip about the horizontal axis, so set A belongs to the up
    // orientation here.
    runFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationUpOver, 90.0f, 90.0f);
}

CCTransitionFlipAngular* CCTransitionFlipAngular::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionFlipAngular>(t, s, o);
}

CCTransitionFlipAngular* CCTransitionFlipAngular::create(float t, CCScene* s)
{
    return create(t, s, kOrientationRightOver);
}

void CCTransitionFlipAngular::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // The angles of opposite sign send the two cameras along different diagonals, one for each
    // half of the flip.
    runFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationRightOver, -45.0f, 45.0f);
}

CCTransitionZoomFlipX* CCTransitionZoomFlipX::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionZoomFlipX>(t, s, o);
}

CCTransitionZoomFlipX* CCTransitionZoomFlipX::create(float t, CCScene* s)
{
    return create(t, s, kOrientationRightOver);
}

void CCTransitionZoomFlipX::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // Same angles as the plain X flip; the zoom comes from runZoomFlip.
    runZoomFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationRightOver, 0.0f, 0.0f,
                false);
}

CCTransitionZoomFlipY* CCTransitionZoomFlipY::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionZoomFlipY>(t, s, o);
}

CCTransitionZoomFlipY* CCTransitionZoomFlipY::create(float t, CCScene* s)
{
    return create(t, s, kOrientationUpOver);
}

void CCTransitionZoomFlipY::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    runZoomFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationUpOver, 90.0f, 90.0f,
                false);
}

CCTransitionZoomFlipAngular* CCTransitionZoomFlipAngular::create(float t, CCScene* s, tOrientation o)
{
    return createOriented<CCTransitionZoomFlipAngular>(t, s, o);
}

CCTransitionZoomFlipAngular* CCTransitionZoomFlipAngular::create(float t, CCScene* s)
{
    return create(t, s, kOrientationRightOver);
}

void CCTransitionZoomFlipAngular::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // The diagonal angles of the angular flip combined with the zoom; of the zoom flips this one
    // passes true for showAgain.
    runZoomFlip(this, m_pInScene, m_pOutScene, m_fDuration, m_eOrientation == kOrientationRightOver, -45.0f,
                45.0f, true);
}

// ------------------------------------------------------------------- fade

CCTransitionFade::CCTransitionFade() = default;
CCTransitionFade::~CCTransitionFade() = default;

CCTransitionFade* CCTransitionFade::create(float duration, CCScene* scene)
{
    return create(duration, scene, ccBLACK);
}

CCTransitionFade* CCTransitionFade::create(float duration, CCScene* scene, const ccColor3B& color)
{
    auto* transition = new CCTransitionFade();
    transition->initWithDuration(duration, scene, color);
    transition->autorelease();
    return transition;
}

// Keeps the form without a colour working by passing black to the version below.
bool CCTransitionFade::initWithDuration(float t, CCScene* scene)
{
    initWithDuration(t, scene, ccBLACK);
    return true;
}

bool CCTransitionFade::initWithDuration(float t, CCScene* scene, const ccColor3B& color)
{
    // The qualified name calls the base method directly. An unqualified call with two arguments
    // would reach the override above, which calls this method again without end.
    if (CCTransitionScene::initWithDuration(t, scene)) {
        m_tColor.r = color.r;
        m_tColor.g = color.g;
        m_tColor.b = color.b;
        // The covering layer starts fully transparent; CCFadeIn then raises its opacity to 255.
        m_tColor.a = 0;
    }
    return true;
}

void CCTransitionFade::onEnter()
{
    CCTransitionScene::onEnter();
    CCLayerColor* layer = CCLayerColor::create(m_tColor);
    // The base order draws the incoming scene on top, so it has to stay hidden until swapCall
    // shows it at the middle.
    m_pInScene->setVisible(false);
    // A positive z-order places the layer after the transition's own draw, so it covers both
    // scenes.
    addChild(layer, 2, kTransitionFadeTag);
    CCNode* f = getChildByTag(kTransitionFadeTag);
    // Opaque at the middle, when the scenes swap behind it.
    f->runAction(CCSequence::create(CCFadeIn::create(m_fDuration / 2), swapCall(this),
                                    CCFadeOut::create(m_fDuration / 2), finishCall(this), nullptr));
}

void CCTransitionFade::onExit()
{
    CCTransitionScene::onExit();
    // Finds the layer by the tag given in onEnter; false removes it without a cleanup.
    removeChildByTag(kTransitionFadeTag, false);
}

// ------------------------------------------------------------- cross-fade

CCTransitionCrossFade* CCTransitionCrossFade::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionCrossFade>(t, scene);
}

void CCTransitionCrossFade::draw()
{
    // The two pictures are the layer's children; the scenes are not drawn.
}

namespace {

// A window-sized render texture holding a picture of the scene, centred in
// the window; null when the texture cannot be made.
CCRenderTexture* pictureOf(CCScene* scene, const CCSize& size)
{
    CCRenderTexture* texture = CCRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!texture) {
        return nullptr;
    }
    texture->getSprite()->setAnchorPoint(CCPoint(0.5f, 0.5f));
    texture->setPosition(CCPoint(size.width / 2, size.height / 2));
    texture->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // Between begin and end the drawing goes into the texture instead of the window. The picture
    // is taken once, so movement in the scene after this point does not appear in the cross-fade.
    texture->begin();
    scene->visit();
    texture->end();
    return texture;
}

} // namespace

// Both scenes are entered by the base call before their pictures are taken. From then on the
// effect works on the two textures alone, and the scenes themselves are not drawn until the
// director has switched.
void CCTransitionCrossFade::onEnter()
{
    CCTransitionScene::onEnter();
    const CCSize size = winSize();
    CCLayerColor* layer = CCLayerColor::create(ccc4(0, 0, 0, 0));

    CCRenderTexture* inTexture = pictureOf(m_pInScene, size);
    // The second picture is tried only when the first one was made; if either is missing the plain
    // wait below takes over.
    CCRenderTexture* outTexture = inTexture ? pictureOf(m_pOutScene, size) : nullptr;
    if (!inTexture || !outTexture) {
        // No pictures: the transition shows nothing for its duration and
        // still finishes, so the scene change completes.
        layer->runAction(CCSequence::create(CCDelayTime::create(m_fDuration), swapCall(this), finishCall(this),
                                            nullptr));
        addChild(layer, 2, kTransitionFadeTag);
        return;
    }

    // The incoming picture is added underneath; the outgoing one fades away
    // over it.
    inTexture->getSprite()->setBlendFunc({GL_ONE, GL_ONE});
    // Ordinary alpha blending: at opacity 127 an opaque outgoing pixel counts for about half and
    // the incoming picture below it for the other half.
    outTexture->getSprite()->setBlendFunc({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);
    // The fade runs on the outgoing sprite and not on the layer, so the incoming picture keeps its
    // full opacity. swapCall and finish follow once the outgoing picture is gone.
    outTexture->getSprite()->runAction(
        CCSequence::create(CCFadeTo::create(m_fDuration, 0), swapCall(this), finishCall(this), nullptr));
    addChild(layer, 2, kTransitionFadeTag);
}

void CCTransitionCrossFade::onExit()
{
    removeChildByTag(kTransitionFadeTag, false);
    CCTransitionScene::onExit();
}

// ------------------------------------------------------------------ tiles

namespace {

// Twelve rows, and as many columns as keep the tiles about square.
CCSize tileGridSize()
{
    const CCSize s = winSize();
    const float aspect = s.width / s.height;
    // A window of 480 x 320 has an aspect of 1.5 and gets 18 columns; 1024 x 768 gets 16.
    // Fractions are cut off, so 568 x 320 with 21.3 gets 21.
    const int x = static_cast<int>(12 * aspect);
    return CCSize(static_cast<float>(x), 12.0f);
}

} // namespace

CCTransitionTurnOffTiles* CCTransitionTurnOffTiles::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionTurnOffTiles>(t, scene);
}

// The outgoing scene must be on top, because its vanishing tiles are what uncovers the incoming
// one.
void CCTransitionTurnOffTiles::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionTurnOffTiles::onEnter()
{
    CCTransitionScene::onEnter();
    CCTurnOffTiles* toff = CCTurnOffTiles::create(m_fDuration, tileGridSize());
    CCActionInterval* action = easeActionWithAction(toff);
    // finish only schedules the hand-over, so CCStopGrid after it is still reached and takes the
    // grid effect off the outgoing scene.
    m_pOutScene->runAction(CCSequence::create(action, finishCall(this), CCStopGrid::create(), nullptr));
}

CCActionInterval* CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* action)
{
    return action;
}

CCTransitionSplitCols* CCTransitionSplitCols::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSplitCols>(t, scene);
}

// The split runs on the transition itself and not on one scene, so it applies to whichever scene
// draw shows: the outgoing one while the strips move apart, the incoming one while they come back
// together.
void CCTransitionSplitCols::onEnter()
{
    CCTransitionScene::onEnter();
    m_pInScene->setVisible(false);
    CCActionInterval* split = splitAction();
    // One split object serves both halves, one after the other.
    CCActionInterval* seq = CCSequence::create(split, swapCall(this), split->reverse(), nullptr);
    // The easing spans the whole sequence. It is symmetric, so the swap still falls at half time;
    // with rate 3 a quarter of the time covers only 1/16 of the way.
    runAction(CCSequence::create(easeActionWithAction(seq), finishCall(this), CCStopGrid::create(), nullptr));
}

// Half the duration, because onEnter plays the split forwards and then reversed: a transition of 2
// seconds spends 1 on each. The window is cut into 3 columns.
CCActionInterval* CCTransitionSplitCols::splitAction()
{
    return CCSplitCols::create(m_fDuration / 2.0f, 3);
}

CCActionInterval* CCTransitionSplitCols::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseInOut::create(action, 3.0f);
}

CCTransitionSplitRows* CCTransitionSplitRows::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionSplitRows>(t, scene);
}

// The same half-duration split, with the window cut into 3 rows that move sideways.
CCActionInterval* CCTransitionSplitRows::splitAction()
{
    return CCSplitRows::create(m_fDuration / 2.0f, 3);
}

CCTransitionFadeTR* CCTransitionFadeTR::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionFadeTR>(t, scene);
}

// As in the turn-off effect, the outgoing scene lies on top and its tiles fade to uncover the
// incoming one.
void CCTransitionFadeTR::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

// The effect is chosen by tileAction, so a variant with another direction needs only its own
// version of that method.
void CCTransitionFadeTR::onEnter()
{
    CCTransitionScene::onEnter();
    CCActionInterval* action = tileAction(tileGridSize());
    m_pOutScene->runAction(
        CCSequence::create(easeActionWithAction(action), finishCall(this), CCStopGrid::create(), nullptr));
}

// The tiles vanish from the bottom left corner towards the top right one.
CCActionInterval* CCTransitionFadeTR::tileAction(const CCSize& size)
{
    return CCFadeOutTRTiles::create(m_fDuration, size);
}

// Returns the action as it came, so the tiles fade at an even pace.
CCActionInterval* CCTransitionFadeTR::easeActionWithAction(CCActionInterval* action)
{
    return action;
}

CCTransitionFadeBL* CCTransitionFadeBL::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionFadeBL>(t, scene);
}

// The opposite direction: the tiles at the top right go first and those at the bottom left last.
CCActionInterval* CCTransitionFadeBL::tileAction(const CCSize& size)
{
    return CCFadeOutBLTiles::create(m_fDuration, size);
}

CCTransitionFadeUp* CCTransitionFadeUp::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionFadeUp>(t, scene);
}

// The tiles vanish row by row from the bottom to the top.
CCActionInterval* CCTransitionFadeUp::tileAction(const CCSize& size)
{
    return CCFadeOutUpTiles::create(m_fDuration, size);
}

CCTransitionFadeDown* CCTransitionFadeDown::create(float t, CCScene* scene)
{
    return createTransition<CCTransitionFadeDown>(t, scene);
}

// The tiles vanish row by row from the top to the bottom.
CCActionInterval* CCTransitionFadeDown::tileAction(const CCSize& size)
{
    return CCFadeOutDownTiles::create(m_fDuration, size);
}

} // namespace engine2d
