/*
 * Nodes sized to the window that receive touches, key presses and accelerometer data, with
 * variants that add a colour or gradient fill or show one layer out of several. Input settings are
 * flags: a setter stores its flag and contacts the director's dispatcher or accelerometer only
 * while the layer is running, and onEnter and onExit register and remove what the flags ask for.
 * Events that arrive are handed to the script engine when the layer belongs to a script. For the
 * coloured layers a change runs from the real value to the displayed value, then through
 * updateColor into four corner colours, which draw passes to OpenGL. Objects are built in two
 * steps, a constructor and then an init function, and the create functions join the two.
 */
#include "layers_scenes/CCLayer.h"

#include "base_nodes/CCRGBACascade.h"
#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "script_support/CCScriptHandlerEntry.h"
#include "script_support/CCScriptSupport.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCPointExtension.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

#include <cmath>

namespace engine2d {

namespace {

// Null when no script engine is set, so each caller tests the result before using it.
CCScriptEngine* scriptEngine()
{
    return CCScriptEngineManager::sharedManager()->getScriptEngine();
}


} // namespace

// ---------------------------------------------------------------- CCLayer

CCLayer::CCLayer()
    : m_bTouchEnabled(false), m_bAccelerometerEnabled(false), m_bKeypadEnabled(false),
      m_pScriptTouchHandlerEntry(nullptr), m_pScriptKeypadHandlerEntry(nullptr),
      m_pScriptAccelerateHandlerEntry(nullptr), m_nTouchPriority(0), m_eTouchMode(kCCTouchesAllAtOnce)
{
    // The position refers to the layer's lower left corner, while scaling and rotation still use
    // the anchor point in the middle.
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

// The script entries are retained by the register functions, so the layer gives them back here.
// Entries that were never set are null and are skipped.
CCLayer::~CCLayer()
{
    unregisterScriptTouchHandler();
    unregisterScriptKeypadHandler();
    unregisterScriptAccelerateHandler();
}

// The new layer is handed to the autorelease pool, so a caller that wants to keep it must retain
// it or add it to a parent. A layer whose init fails is deleted at once and never reaches the
// pool.
CCLayer* CCLayer::create()
{
    CCLayer* layer = new CCLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// Fails without a director, since the size comes from its window. The flags are written directly
// and not through the setters, so nothing is removed from a dispatcher here: call it before the
// layer enters a scene.
bool CCLayer::init()
{
    CCDirector* director = CCDirector::sharedDirector();
    if (!director) {
        return false;
    }
    setContentSize(director->getWinSize());
    m_bTouchEnabled = false;
    m_bAccelerometerEnabled = false;
    return true;
}

// Chooses how the dispatcher delivers touches. A script entry takes precedence over the layer's
// own touch mode and priority. Standard delegates get touches in sets through the ccTouches
// functions, targeted ones get them singly through the ccTouch functions.
void CCLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    if (m_pScriptTouchHandlerEntry) {
        if (m_pScriptTouchHandlerEntry->isMultiTouches()) {
            dispatcher->addStandardDelegate(this, 0);
        } else {
            dispatcher->addTargetedDelegate(this, m_pScriptTouchHandlerEntry->getPriority(),
                                            m_pScriptTouchHandlerEntry->getSwallowsTouches());
        }
    } else if (m_eTouchMode == kCCTouchesAllAtOnce) {
        // Standard registration uses priority 0, so m_nTouchPriority counts only in the targeted
        // case below.
        dispatcher->addStandardDelegate(this, 0);
    } else {
        // The last argument makes the layer swallow the touches it claims: once ccTouchBegan
        // returns true, delegates later in the order do not get that touch.
        dispatcher->addTargetedDelegate(this, m_nTouchPriority, true);
    }
}

// Only stores the entry. It is read when registerWithTouchDispatcher runs, so register the handler
// before touches are enabled on a running layer or before the layer enters.
void CCLayer::registerScriptTouchHandler(int nHandler, bool bIsMultiTouches, int nPriority, bool bSwallowsTouches)
{
    // Drops the previous entry first; overwriting the pointer would lose the reference held on it.
    unregisterScriptTouchHandler();
    m_pScriptTouchHandlerEntry =
        CCTouchScriptHandlerEntry::create(nHandler, bIsMultiTouches, nPriority, bSwallowsTouches);
    // Keeps the entry beyond the current autorelease pool; unregisterScriptTouchHandler gives this
    // reference back.
    m_pScriptTouchHandlerEntry->retain();
}

void CCLayer::unregisterScriptTouchHandler()
{
    // The macro also sets the pointer to null, so a second call does nothing and
    // registerWithTouchDispatcher goes back to the layer's own mode.
    CC_SAFE_RELEASE_NULL(m_pScriptTouchHandlerEntry);
}

// Ownership works as for the touch handler. The entry's presence is also what lets keyMenuClicked,
// and in most cases keyBackClicked, reach the script.
void CCLayer::registerScriptKeypadHandler(int nHandler)
{
    unregisterScriptKeypadHandler();
    m_pScriptKeypadHandlerEntry = CCScriptHandlerEntry::create(nHandler);
    m_pScriptKeypadHandlerEntry->retain();
}

void CCLayer::unregisterScriptKeypadHandler()
{
    CC_SAFE_RELEASE_NULL(m_pScriptKeypadHandlerEntry);
}

void CCLayer::registerScriptAccelerateHandler(int nHandler)
{
    unregisterScriptAccelerateHandler();
    m_pScriptAccelerateHandlerEntry = CCScriptHandlerEntry::create(nHandler);
    m_pScriptAccelerateHandlerEntry->retain();
}

void CCLayer::unregisterScriptAccelerateHandler()
{
    CC_SAFE_RELEASE_NULL(m_pScriptAccelerateHandlerEntry);
}

// Returns the script's answer, or 0 without an engine, which ccTouchBegan reads as a touch not
// claimed.
int CCLayer::executeScriptTouchHandler(int nEventType, CCTouch* pTouch)
{
    CCScriptEngine* engine = scriptEngine();
    return engine ? engine->sendLayerTouchEvent(this, nEventType, pTouch) : 0;
}

int CCLayer::executeScriptTouchHandler(int nEventType, CCSet* pTouches)
{
    CCScriptEngine* engine = scriptEngine();
    return engine ? engine->sendLayerTouchesEvent(this, nEventType, pTouches) : 0;
}

bool CCLayer::isTouchEnabled()
{
    return m_bTouchEnabled;
}

// On a layer that is not running only the flag changes, and onEnter registers later. The early
// return keeps a repeated call from adding the same delegate twice.
void CCLayer::setTouchEnabled(bool enabled)
{
    if (m_bTouchEnabled == enabled) {
        return;
    }
    m_bTouchEnabled = enabled;
    if (m_bRunning) {
        if (enabled) {
            registerWithTouchDispatcher();
        } else {
            CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
        }
    }
}

// The dispatcher learns the mode only at registration, so a change has to register the layer
// again. The new mode is stored first because registerWithTouchDispatcher reads it.
void CCLayer::setTouchMode(int mode)
{
    if (m_eTouchMode == mode) {
        return;
    }
    m_eTouchMode = mode;
    if (m_bTouchEnabled) {
        // Off and then on: setTouchEnabled(true) alone would return early, as the flag is already
        // set. On a layer that is not running the pair changes nothing but the flag, which ends as
        // it began.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int CCLayer::getTouchMode()
{
    return m_eTouchMode;
}

void CCLayer::setTouchPriority(int priority)
{
    if (m_nTouchPriority == priority) {
        return;
    }
    m_nTouchPriority = priority;
    // Registers again for the same reason as in setTouchMode, so that the dispatcher sorts the
    // layer by its new priority.
    if (m_bTouchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int CCLayer::getTouchPriority()
{
    return m_nTouchPriority;
}

bool CCLayer::isAccelerometerEnabled()
{
    return m_bAccelerometerEnabled;
}

// A running layer becomes the accelerometer's delegate at once, or clears the delegate with null.
// Otherwise the flag waits for onEnter.
void CCLayer::setAccelerometerEnabled(bool enabled)
{
    if (enabled == m_bAccelerometerEnabled) {
        return;
    }
    m_bAccelerometerEnabled = enabled;
    if (m_bRunning) {
        CCDirector::sharedDirector()->getAccelerometer()->setDelegate(enabled ? this : nullptr);
    }
}

// The interval is passed on and not stored. A call made while the layer is not running or the
// accelerometer is disabled has no effect, so set the interval after both hold.
void CCLayer::setAccelerometerInterval(double interval)
{
    if (m_bAccelerometerEnabled && m_bRunning) {
        CCDirector::sharedDirector()->getAccelerometer()->setAccelerometerInterval(static_cast<float>(interval));
    }
}

void CCLayer::didAccelerate(CCAcceleration* pAccelerationValue)
{
    CCScriptEngine* engine = scriptEngine();
    // Needs a layer created from script as well as an engine. The stored accelerate entry is not
    // tested here.
    if (m_eScriptType != kScriptTypeNone && engine) {
        engine->sendAccelerometerEvent(this, pAccelerationValue);
    }
}

bool CCLayer::isKeypadEnabled()
{
    return m_bKeypadEnabled;
}

// Follows the same pattern as touches: the dispatcher is told only while the layer runs, and
// onEnter and onExit cover the rest.
void CCLayer::setKeypadEnabled(bool enabled)
{
    if (enabled == m_bKeypadEnabled) {
        return;
    }
    m_bKeypadEnabled = enabled;
    if (m_bRunning) {
        CCKeypadDispatcher* dispatcher = CCDirector::sharedDirector()->getKeypadDispatcher();
        if (enabled) {
            dispatcher->addDelegate(this);
        } else {
            dispatcher->removeDelegate(this);
        }
    }
}

void CCLayer::keyBackClicked()
{
    CCScriptEngine* engine = scriptEngine();
    // The back key also reaches layers without a keypad entry if their script type is
    // kScriptTypeTracksAllObjects; the menu key below requires an entry.
    if ((m_pScriptKeypadHandlerEntry || m_eScriptType == kScriptTypeTracksAllObjects) && engine) {
        engine->sendLayerKeypadEvent(this, kScriptKeypadBackClicked);
    }
}

void CCLayer::keyMenuClicked()
{
    CCScriptEngine* engine = scriptEngine();
    if (m_pScriptKeypadHandlerEntry && engine) {
        engine->sendLayerKeypadEvent(this, kScriptKeypadMenuClicked);
    }
}

void CCLayer::onEnter()
{
    CCDirector* director = CCDirector::sharedDirector();
    // Registered before the children enter, so they find it running.
    if (m_bTouchEnabled) {
        // Called directly because setTouchEnabled(true) would return early: the flag was set
        // before the layer was running.
        registerWithTouchDispatcher();
    }
    CCNode::onEnter();
    if (m_bAccelerometerEnabled) {
        director->getAccelerometer()->setDelegate(this);
    }
    if (m_bKeypadEnabled) {
        director->getKeypadDispatcher()->addDelegate(this);
    }
}

// Takes the layer out of whatever onEnter put it into, so that no events arrive after it has left.
// The enabled flags stay as they are, and entering again restores the same registrations.
void CCLayer::onExit()
{
    CCDirector* director = CCDirector::sharedDirector();
    if (m_bTouchEnabled) {
        director->getTouchDispatcher()->removeDelegate(this);
    }
    if (m_bAccelerometerEnabled) {
        director->getAccelerometer()->setDelegate(nullptr);
    }
    if (m_bKeypadEnabled) {
        director->getKeypadDispatcher()->removeDelegate(this);
    }
    CCNode::onExit();
}

// Sets the delegate a second time. During a transition the old scene leaves after the new one has
// entered, and the onExit of a layer there may have set the delegate to null in between.
void CCLayer::onEnterTransitionDidFinish()
{
    if (m_bAccelerometerEnabled) {
        CCDirector::sharedDirector()->getAccelerometer()->setDelegate(this);
    }
    CCNode::onEnterTransitionDidFinish();
}

// The result decides whether a targeted layer claims the touch and gets its later moved, ended or
// cancelled events. A script layer claims it when the script returns a value other than 0.
bool CCLayer::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    (void)pEvent;
    if (m_eScriptType != kScriptTypeNone) {
        return executeScriptTouchHandler(CCTOUCHBEGAN, pTouch) != 0;
    }
    // Without a script the layer claims each touch offered to it, and with the swallowing
    // registration above it hides that touch from later delegates. Override this to be selective.
    return true;
}

void CCLayer::ccTouchMoved(CCTouch* pTouch, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHMOVED, pTouch);
    }
}

void CCLayer::ccTouchEnded(CCTouch* pTouch, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHENDED, pTouch);
    }
}

void CCLayer::ccTouchCancelled(CCTouch* pTouch, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHCANCELLED, pTouch);
    }
}

// Standard delegates have nothing to claim, so the script's return value is dropped. The set goes
// to the script in one call, not touch by touch.
void CCLayer::ccTouchesBegan(CCSet* pTouches, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHBEGAN, pTouches);
    }
}

void CCLayer::ccTouchesMoved(CCSet* pTouches, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHMOVED, pTouches);
    }
}

void CCLayer::ccTouchesEnded(CCSet* pTouches, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHENDED, pTouches);
    }
}

void CCLayer::ccTouchesCancelled(CCSet* pTouches, CCEvent*)
{
    if (m_eScriptType != kScriptTypeNone) {
        executeScriptTouchHandler(CCTOUCHCANCELLED, pTouches);
    }
}

// ------------------------------------------------------------ CCLayerRGBA

CCLayerRGBA::CCLayerRGBA()
    : _displayedOpacity(255), _realOpacity(255), _displayedColor(ccWHITE), _realColor(ccWHITE),
      _cascadeOpacityEnabled(false), _cascadeColorEnabled(false)
{
}

CCLayerRGBA::~CCLayerRGBA() = default;

CCLayerRGBA* CCLayerRGBA::create()
{
    CCLayerRGBA* layer = new CCLayerRGBA();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// Restores full opacity and white and turns both cascades off, so a new layer neither passes its
// values to children nor asks its parent for theirs when they are set.
bool CCLayerRGBA::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    _displayedOpacity = _realOpacity = 255;
    _displayedColor = _realColor = ccWHITE;
    setCascadeOpacityEnabled(false);
    setCascadeColorEnabled(false);
    return true;
}

// Reports the layer's own setting; the value after a parent's share is applied comes from
// getDisplayedOpacity.
std::uint8_t CCLayerRGBA::getOpacity() { return _realOpacity; }
std::uint8_t CCLayerRGBA::getDisplayedOpacity() { return _displayedOpacity; }

// Without cascading the displayed value is simply the new one and the children are left alone.
// With it, the value is scaled by the parent's opacity and passed on to the children.
void CCLayerRGBA::setOpacity(std::uint8_t opacity)
{
    _displayedOpacity = _realOpacity = opacity;
    if (_cascadeOpacityEnabled)
        updateDisplayedOpacity(rgba::parentOpacity(m_pParent));
}

// Starts from _realOpacity each time, not from the last displayed value, so repeated calls do not
// fade the layer further. The cascade flag decides only whether the children are told; the layer
// itself takes the parent's share either way.
void CCLayerRGBA::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    _displayedOpacity = rgba::scaled(_realOpacity, parentOpacity);
    if (_cascadeOpacityEnabled)
        rgba::passOpacity(m_pChildren, _displayedOpacity);
}

bool CCLayerRGBA::isCascadeOpacityEnabled() { return _cascadeOpacityEnabled; }
// Only stores the flag. Children see the effect at the next setOpacity or updateDisplayedOpacity.
void CCLayerRGBA::setCascadeOpacityEnabled(bool enabled) { _cascadeOpacityEnabled = enabled; }

const ccColor3B& CCLayerRGBA::getColor() { return _realColor; }
const ccColor3B& CCLayerRGBA::getDisplayedColor() { return _displayedColor; }

// Works as setOpacity does, with the colour in place of the opacity.
void CCLayerRGBA::setColor(const ccColor3B& color)
{
    _displayedColor = _realColor = color;
    if (_cascadeColorEnabled)
        updateDisplayedColor(rgba::parentColor(m_pParent));
}

void CCLayerRGBA::updateDisplayedColor(const ccColor3B& parentColor)
{
    _displayedColor = rgba::scaled(_realColor, parentColor);
    if (_cascadeColorEnabled)
        rgba::passColor(m_pChildren, _displayedColor);
}

bool CCLayerRGBA::isCascadeColorEnabled() { return _cascadeColorEnabled; }
void CCLayerRGBA::setCascadeColorEnabled(bool enabled) { _cascadeColorEnabled = enabled; }

// The colour is not multiplied by the opacity in this class, so the request is ignored and
// isOpacityModifyRGB answers false.
void CCLayerRGBA::setOpacityModifyRGB(bool bValue)
{
    (void)bValue;
}

bool CCLayerRGBA::isOpacityModifyRGB()
{
    return false;
}

// ----------------------------------------------------------- CCLayerColor

CCLayerColor::CCLayerColor() : m_pSquareVertices{}, m_pSquareColors{}, m_tBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} {}

CCLayerColor::~CCLayerColor() = default;

CCLayerColor* CCLayerColor::create()
{
    CCLayerColor* layer = new CCLayerColor();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, float width, float height)
{
    CCLayerColor* layer = new CCLayerColor();
    if (layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color)
{
    CCLayerColor* layer = new CCLayerColor();
    if (layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// A layer the size of the window in transparent black, invisible until it gets an opacity.
bool CCLayerColor::init()
{
    const CCSize& winSize = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(ccc4(0, 0, 0, 0), winSize.width, winSize.height);
}

// Colour, vertices and size are set in this order because updateColor reads the displayed values
// and setContentSize fills in only part of the vertices.
bool CCLayerColor::initWithColor(const ccColor4B& color, float width, float height)
{
    if (!CCLayer::init()) {
        return false;
    }
    // The corner colours are not multiplied by their alpha, so the blend function has to do it;
    // this replaces the constructor's GL_ONE.
    m_tBlendFunc = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    _displayedColor = _realColor = ccc3(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    // setContentSize never writes vertex 0, the y of vertex 1 or the x of vertex 2; they have to
    // be 0 for the rectangle to start at the origin.
    for (ccVertex2F& vertex : m_pSquareVertices) {
        vertex = ccVertex2F{0.0f, 0.0f};
    }
    updateColor();
    setContentSize(CCSize(width, height));
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    return true;
}

bool CCLayerColor::initWithColor(const ccColor4B& color)
{
    const CCSize& winSize = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(color, winSize.width, winSize.height);
}

ccBlendFunc CCLayerColor::getBlendFunc()
{
    return m_tBlendFunc;
}

void CCLayerColor::setBlendFunc(ccBlendFunc blendFunc)
{
    m_tBlendFunc = blendFunc;
}

// Keeps the rectangle equal to the content size. The corners are in strip order: a size of 480 by
// 320 gives (0, 0), (480, 0), (0, 320), (480, 320). CCLayerGradient::updateColor relies on the
// same order.
void CCLayerColor::setContentSize(const CCSize& size)
{
    m_pSquareVertices[1].x = size.width;
    m_pSquareVertices[2].y = size.height;
    m_pSquareVertices[3] = ccVertex2F{size.width, size.height};
    CCLayerRGBA::setContentSize(size);
}

void CCLayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(CCSize(width, height));
}

void CCLayerColor::changeWidth(float width)
{
    setContentSize(CCSize(width, m_obContentSize.height));
}

void CCLayerColor::changeHeight(float height)
{
    setContentSize(CCSize(m_obContentSize.width, height));
}

// Turns the displayed bytes into floats from 0 to 1, for example 51 into 0.2, and gives the four
// corners the same colour. Call it after any change to the displayed colour or opacity, as draw
// reads only the corner array.
void CCLayerColor::updateColor()
{
    const ccColor4F color = {_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                             _displayedOpacity / 255.0f};
    for (ccColor4F& corner : m_pSquareColors) {
        corner = color;
    }
}

void CCLayerColor::draw()
{
    CCGLProgram* program = getShaderProgram();
    // Nothing can be drawn without a shader, which initWithColor sets.
    if (!program) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();
    ccGLEnableVertexAttribs(ccAttribFlagPosition | ccAttribFlagColor);
    // Client-memory vertices: no buffer object may be bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The pointers lead straight into this object's arrays, and a stride of 0 means tightly
    // packed. OpenGL reads them during glDrawArrays, so they need to stay valid only until then.
    glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, m_pSquareVertices);
    glVertexAttribPointer(ccAttribColor, 4, GL_FLOAT, GL_FALSE, 0, m_pSquareColors);
    ccGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    // Four strip vertices make two triangles that share the diagonal from (w, 0) to (0, h).
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++ccDrawCallCount;
}

void CCLayerColor::setColor(const ccColor3B& color)
{
    // The base call must come first, as updateColor copies the displayed colour that it computes.
    CCLayerRGBA::setColor(color);
    updateColor();
}

void CCLayerColor::setOpacity(std::uint8_t opacity)
{
    CCLayerRGBA::setOpacity(opacity);
    updateColor();
}

// A cascading parent's colour and opacity reach the quad at once.
void CCLayerColor::updateDisplayedColor(const ccColor3B& parentColor)
{
    CCLayerRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCLayerColor::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    CCLayerRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

// -------------------------------------------------------- CCLayerGradient

CCLayerGradient::CCLayerGradient()
    : m_endColor{0, 0, 0}, m_cStartOpacity(0), m_cEndOpacity(0), m_AlongVector(0.0f, 0.0f),
      m_bCompressedInterpolation(false)
{
}

CCLayerGradient::~CCLayerGradient() = default;

CCLayerGradient* CCLayerGradient::create()
{
    CCLayerGradient* layer = new CCLayerGradient();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end)
{
    CCLayerGradient* layer = new CCLayerGradient();
    if (layer->initWithColor(start, end)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end, const CCPoint& v)
{
    CCLayerGradient* layer = new CCLayerGradient();
    if (layer->initWithColor(start, end, v)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool CCLayerGradient::init()
{
    return initWithColor(ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255));
}

// The default direction points down: the start colour is at the top edge and the end colour at the
// bottom.
bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end)
{
    return initWithColor(start, end, CCPoint(0.0f, -1.0f));
}

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& v)
{
    // The gradient's own fields are set before the base initialiser, because that calls
    // updateColor, which reads them.
    m_endColor = ccc3(end.r, end.g, end.b);
    m_cEndOpacity = end.a;
    m_cStartOpacity = start.a;
    m_AlongVector = v;
    m_bCompressedInterpolation = true;
    // The layer's own colour is the start colour, at full opacity: the two
    // gradient opacities carry the transparency.
    return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

const ccColor3B& CCLayerGradient::getStartColor() { return _realColor; }
// The start colour is the layer's own colour, so setColor and setStartColor are the same
// operation.
void CCLayerGradient::setStartColor(const ccColor3B& color) { setColor(color); }
const ccColor3B& CCLayerGradient::getEndColor() { return m_endColor; }

void CCLayerGradient::setEndColor(const ccColor3B& color)
{
    m_endColor = color;
    updateColor();
}

std::uint8_t CCLayerGradient::getStartOpacity() { return m_cStartOpacity; }

// Separate from the layer's opacity: updateColor multiplies the two, so setOpacity fades the whole
// gradient while this changes only its start.
void CCLayerGradient::setStartOpacity(std::uint8_t opacity)
{
    m_cStartOpacity = opacity;
    updateColor();
}

std::uint8_t CCLayerGradient::getEndOpacity() { return m_cEndOpacity; }

void CCLayerGradient::setEndOpacity(std::uint8_t opacity)
{
    m_cEndOpacity = opacity;
    updateColor();
}

const CCPoint& CCLayerGradient::getVector() { return m_AlongVector; }

// The vector points from the start colour towards the end colour. Only its direction matters, as
// updateColor divides by its length.
void CCLayerGradient::setVector(const CCPoint& vector)
{
    m_AlongVector = vector;
    updateColor();
}

void CCLayerGradient::setCompressedInterpolation(bool compress)
{
    m_bCompressedInterpolation = compress;
    updateColor();
}

bool CCLayerGradient::isCompressedInterpolation() { return m_bCompressedInterpolation; }

// Computes for each corner how much of the start colour it gets, by its place along the vector,
// and mixes the two ends accordingly. OpenGL interpolates between the corners.
void CCLayerGradient::updateColor()
{
    CCLayerColor::updateColor();

    const float h = ccpLength(m_AlongVector);
    // A vector of length 0 has no direction and would divide by zero. The corners then keep the
    // flat colour that the base call has just written.
    if (h == 0.0f) {
        return;
    }
    const float c = std::sqrt(2.0f);
    CCPoint u(m_AlongVector.x / h, m_AlongVector.y / h);
    // Stretched so that |u.x| + |u.y| = sqrt(2): the corners then take the
    // pure start and end values whatever the direction.
    if (m_bCompressedInterpolation) {
        // For the vector (0, -1), u becomes (0, -1.414), and the shares are 0 at the bottom and 1
        // at the top. Without this step they would be about 0.15 and 0.85, so the pure colours
        // would not appear.
        const float h2 = 1.0f / (std::fabs(u.x) + std::fabs(u.y));
        u = CCPoint(u.x * h2 * c, u.y * h2 * c);
    }

    const float opacity = _displayedOpacity / 255.0f;
    // The displayed opacity scales both ends: at 51 of 255 a start opacity of 255 gives an alpha
    // of 0.2. A parent's colour affects only the start colour, since the end colour is taken as
    // stored.
    const ccColor4F S = {_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                         m_cStartOpacity * opacity / 255.0f};
    const ccColor4F E = {m_endColor.r / 255.0f, m_endColor.g / 255.0f, m_endColor.b / 255.0f,
                         m_cEndOpacity * opacity / 255.0f};

    // Share of the start colour at each corner: (0, 0), (w, 0), (0, h), (w, h).
    const float t[4] = {c + u.x + u.y, c - u.x + u.y, c + u.x - u.y, c - u.x - u.y};
    for (int i = 0; i < 4; ++i) {
        // Dividing by 2c brings the share into the range 0 to 1. For the compressed vector (1, 1),
        // u is (0.707, 0.707) and the shares are 1 at (0, 0), 0.5 at the two side corners and 0 at
        // (w, h).
        const float share = t[i] / (2.0f * c);
        m_pSquareColors[i] = ccColor4F{E.r + (S.r - E.r) * share, E.g + (S.g - E.g) * share,
                                       E.b + (S.b - E.b) * share, E.a + (S.a - E.a) * share};
    }
}

// ------------------------------------------------------- CCLayerMultiplex

CCLayerMultiplex::CCLayerMultiplex() : m_nEnabledLayer(0), m_pLayers(nullptr) {}

// The array exists only after a successful initialisation with layers or a call of addLayer, so it
// may be null here.
CCLayerMultiplex::~CCLayerMultiplex()
{
    CC_SAFE_RELEASE(m_pLayers);
}

CCLayerMultiplex* CCLayerMultiplex::create()
{
    CCLayerMultiplex* multiplex = new CCLayerMultiplex();
    if (multiplex->init()) {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

// The argument list must end with a null pointer, since initWithLayers reads on until it finds
// one.
CCLayerMultiplex* CCLayerMultiplex::create(CCLayer* layer, ...)
{
    va_list args;
    va_start(args, layer);
    CCLayerMultiplex* multiplex = new CCLayerMultiplex();
    const bool ok = multiplex->initWithLayers(layer, args);
    va_end(args);
    if (ok) {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

CCLayerMultiplex* CCLayerMultiplex::createWithLayer(CCLayer* layer)
{
    return CCLayerMultiplex::create(layer, nullptr);
}

CCLayerMultiplex* CCLayerMultiplex::createWithArray(CCArray* arrayOfLayers)
{
    CCLayerMultiplex* multiplex = new CCLayerMultiplex();
    if (multiplex->initWithArray(arrayOfLayers)) {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

bool CCLayerMultiplex::initWithLayers(CCLayer* layer, va_list params)
{
    // A null first layer fails before any further argument is read.
    if (!CCLayer::init() || !layer) {
        return false;
    }
    // The array holds its own reference to each layer, which keeps the hidden ones alive while
    // they are not children. Only the first is added as a child.
    m_pLayers = new CCArray(5);
    m_pLayers->addObject(layer);
    while (CCLayer* next = va_arg(params, CCLayer*)) {
        m_pLayers->addObject(next);
    }
    m_nEnabledLayer = 0;
    addChild(layer);
    return true;
}

bool CCLayerMultiplex::initWithArray(CCArray* arrayOfLayers)
{
    // An empty array is refused, as there would be no layer to show.
    if (!CCLayer::init() || !arrayOfLayers || arrayOfLayers->count() == 0) {
        return false;
    }
    m_pLayers = new CCArray(arrayOfLayers->count());
    m_pLayers->addObjectsFromArray(arrayOfLayers);
    m_nEnabledLayer = 0;
    // If the first element is not a layer, nothing is shown, yet the initialisation succeeds.
    if (CCLayer* first = layerAt(0)) {
        addChild(first);
    }
    return true;
}

// Only appends the layer; it becomes visible through switchTo. The array is made on demand for a
// multiplex created without layers.
void CCLayerMultiplex::addLayer(CCLayer* layer)
{
    if (!m_pLayers) {
        m_pLayers = new CCArray(5);
    }
    m_pLayers->addObject(layer);
}

// Null for an index out of range and also for a place emptied by switchToAndReleaseMe, since the
// plain object there fails the cast.
CCLayer* CCLayerMultiplex::layerAt(unsigned int n)
{
    if (!m_pLayers || n >= m_pLayers->count()) {
        return nullptr;
    }
    return dynamic_cast<CCLayer*>(m_pLayers->objectAtIndex(n));
}

// The new layer is looked up before anything is removed, so a bad index leaves the current one on
// screen.
void CCLayerMultiplex::switchTo(unsigned int n)
{
    CCLayer* next = layerAt(n);
    if (!next) {
        return;
    }
    if (CCLayer* shown = layerAt(m_nEnabledLayer)) {
        // Removal with cleanup stops the layer's actions and scheduled calls; the array still owns
        // it, so it can be shown again.
        removeChild(shown, true);
    }
    m_nEnabledLayer = n;
    addChild(next);
}

void CCLayerMultiplex::switchToAndReleaseMe(unsigned int n)
{
    CCLayer* next = layerAt(n);
    // The current index is refused because its place is about to be emptied, and the layer to show
    // would be the one given up.
    if (!next || n == m_nEnabledLayer) {
        return;
    }
    if (CCLayer* shown = layerAt(m_nEnabledLayer)) {
        removeChild(shown, true);
        // An empty place: a plain object that is not a layer.
        CCObject* empty = new CCObject();
        // Replacing the layer, rather than removing its place, keeps the other indices unchanged.
        // With layers 0, 1 and 2, going from 0 to 2 leaves 1 and 2 where they were, and a later
        // switch to 0 does nothing.
        m_pLayers->replaceObjectAtIndex(m_nEnabledLayer, empty);
        // The array now holds the placeholder, so the reference from new is given back.
        empty->release();
    }
    m_nEnabledLayer = n;
    addChild(next);
}

} // namespace engine2d
