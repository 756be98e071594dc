#include "layers_scenes/CCLayer.h"

#include "base_nodes/CCRGBACascade.h"
#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "script_support/CCScriptHandlerEntry.h"
#include "script_support/CCScriptSupport.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace engine2d {

namespace {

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
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCLayer::~CCLayer()
{
    unregisterScriptTouchHandler();
    unregisterScriptKeypadHandler();
    unregisterScriptAccelerateHandler();
}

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
        dispatcher->addStandardDelegate(this, 0);
    } else {
        dispatcher->addTargetedDelegate(this, m_nTouchPriority, true);
    }
}

void CCLayer::registerScriptTouchHandler(int nHandler, bool bIsMultiTouches, int nPriority, bool bSwallowsTouches)
{
    unregisterScriptTouchHandler();
    m_pScriptTouchHandlerEntry =
        CCTouchScriptHandlerEntry::create(nHandler, bIsMultiTouches, nPriority, bSwallowsTouches);
    m_pScriptTouchHandlerEntry->retain();
}

void CCLayer::unregisterScriptTouchHandler()
{
    CC_SAFE_RELEASE_NULL(m_pScriptTouchHandlerEntry);
}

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

void CCLayer::setTouchMode(int mode)
{
    if (m_eTouchMode == mode) {
        return;
    }
    m_eTouchMode = mode;
    if (m_bTouchEnabled) {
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

void CCLayer::setAccelerometerInterval(double interval)
{
    if (m_bAccelerometerEnabled && m_bRunning) {
        CCDirector::sharedDirector()->getAccelerometer()->setAccelerometerInterval(static_cast<float>(interval));
    }
}

void CCLayer::didAccelerate(CCAcceleration* pAccelerationValue)
{
    CCScriptEngine* engine = scriptEngine();
    if (m_eScriptType != kScriptTypeNone && engine) {
        engine->sendAccelerometerEvent(this, pAccelerationValue);
    }
}

bool CCLayer::isKeypadEnabled()
{
    return m_bKeypadEnabled;
}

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

void CCLayer::onEnterTransitionDidFinish()
{
    if (m_bAccelerometerEnabled) {
        CCDirector::sharedDirector()->getAccelerometer()->setDelegate(this);
    }
    CCNode::onEnterTransitionDidFinish();
}

bool CCLayer::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    (void)pEvent;
    if (m_eScriptType != kScriptTypeNone) {
        return executeScriptTouchHandler(CCTOUCHBEGAN, pTouch) != 0;
    }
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

std::uint8_t CCLayerRGBA::getOpacity() { return _realOpacity; }
std::uint8_t CCLayerRGBA::getDisplayedOpacity() { return _displayedOpacity; }

void CCLayerRGBA::setOpacity(std::uint8_t opacity)
{
    _displayedOpacity = _realOpacity = opacity;
    if (_cascadeOpacityEnabled)
        updateDisplayedOpacity(rgba::parentOpacity(m_pParent));
}

void CCLayerRGBA::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    _displayedOpacity = rgba::scaled(_realOpacity, parentOpacity);
    if (_cascadeOpacityEnabled)
        rgba::passOpacity(m_pChildren, _displayedOpacity);
}

bool CCLayerRGBA::isCascadeOpacityEnabled() { return _cascadeOpacityEnabled; }
void CCLayerRGBA::setCascadeOpacityEnabled(bool enabled) { _cascadeOpacityEnabled = enabled; }

const ccColor3B& CCLayerRGBA::getColor() { return _realColor; }
const ccColor3B& CCLayerRGBA::getDisplayedColor() { return _displayedColor; }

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

void CCLayerRGBA::setOpacityModifyRGB(bool bValue)
{
    (void)bValue;
}

bool CCLayerRGBA::isOpacityModifyRGB()
{
    return false;
}

// ------------------------------------------------------- CCLayerMultiplex

CCLayerMultiplex::CCLayerMultiplex() : m_nEnabledLayer(0), m_pLayers(nullptr) {}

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
    if (!CCLayer::init() || !layer) {
        return false;
    }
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
    if (!CCLayer::init() || !arrayOfLayers || arrayOfLayers->count() == 0) {
        return false;
    }
    m_pLayers = new CCArray(arrayOfLayers->count());
    m_pLayers->addObjectsFromArray(arrayOfLayers);
    m_nEnabledLayer = 0;
    if (CCLayer* first = layerAt(0)) {
        addChild(first);
    }
    return true;
}

void CCLayerMultiplex::addLayer(CCLayer* layer)
{
    if (!m_pLayers) {
        m_pLayers = new CCArray(5);
    }
    m_pLayers->addObject(layer);
}

CCLayer* CCLayerMultiplex::layerAt(unsigned int n)
{
    if (!m_pLayers || n >= m_pLayers->count()) {
        return nullptr;
    }
    return dynamic_cast<CCLayer*>(m_pLayers->objectAtIndex(n));
}

void CCLayerMultiplex::switchTo(unsigned int n)
{
    CCLayer* next = layerAt(n);
    if (!next) {
        return;
    }
    if (CCLayer* shown = layerAt(m_nEnabledLayer)) {
        removeChild(shown, true);
    }
    m_nEnabledLayer = n;
    addChild(next);
}

void CCLayerMultiplex::switchToAndReleaseMe(unsigned int n)
{
    CCLayer* next = layerAt(n);
    if (!next || n == m_nEnabledLayer) {
        return;
    }
    if (CCLayer* shown = layerAt(m_nEnabledLayer)) {
        removeChild(shown, true);
        // An empty place: a plain object that is not a layer.
        CCObject* empty = new CCObject();
        m_pLayers->replaceObjectAtIndex(m_nEnabledLayer, empty);
        empty->release();
    }
    m_nEnabledLayer = n;
    addChild(next);
}

} // namespace engine2d
