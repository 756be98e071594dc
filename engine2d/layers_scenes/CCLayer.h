// Layers: nodes that fill the window and receive input while they run.
// CCLayer registers with the director's touch dispatcher (standard style at
// priority 0 in touch mode 0, targeted and swallowing at its touch priority
// in mode 1) and with the keypad dispatcher when enabled, from onEnter until
// onExit. CCLayerRGBA adds cascading colour and opacity; CCLayerColor and
// CCLayerGradient fill their area with a colour or a gradient;
// CCLayerMultiplex shows one of several layers. Main thread only.
#pragma once

#include "base_nodes/CCNode.h"
#include "base_nodes/CCProtocols.h"
#include "keypad_dispatcher/CCKeypadDelegate.h"
#include "platform/CCAccelerometer.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

#include <cstdarg>
#include <cstdint>

namespace engine2d {

class CCArray;
class CCScriptHandlerEntry;
class CCTouchScriptHandlerEntry;

enum {
    kCCTouchesAllAtOnce = 0,
    kCCTouchesOneByOne = 1,
};

class CCLayer : public CCNode, public CCTouchDelegate, public CCAccelerometerDelegate, public CCKeypadDelegate {
public:
    CCLayer();
    ~CCLayer() override;

    // A new autoreleased layer of the window size; null when init fails.
    static CCLayer* create();
    bool init() override;

    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;

    // Targeted callbacks: a layer claims every touch offered.
    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent) override;
    void ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent) override;
    void ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent) override;
    void ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent) override;
    void didAccelerate(CCAcceleration* pAccelerationValue) override;

    // Registers in the style of the touch mode (or of the script entry).
    virtual void registerWithTouchDispatcher();
    virtual void registerScriptTouchHandler(int nHandler, bool bIsMultiTouches = false, int nPriority = 0,
                                            bool bSwallowsTouches = false);
    virtual void unregisterScriptTouchHandler();

    virtual bool isTouchEnabled();
    virtual void setTouchEnabled(bool value);
    virtual void setTouchMode(int mode);
    virtual int getTouchMode();
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority();
    virtual bool isAccelerometerEnabled();
    virtual void setAccelerometerEnabled(bool value);
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeypadEnabled();
    virtual void setKeypadEnabled(bool value);

    void keyBackClicked() override;
    void keyMenuClicked() override;

    void registerScriptKeypadHandler(int nHandler);
    void unregisterScriptKeypadHandler();
    void registerScriptAccelerateHandler(int nHandler);
    void unregisterScriptAccelerateHandler();
    CCTouchScriptHandlerEntry* getScriptTouchHandlerEntry() { return m_pScriptTouchHandlerEntry; }
    CCScriptHandlerEntry* getScriptKeypadHandlerEntry() { return m_pScriptKeypadHandlerEntry; }
    CCScriptHandlerEntry* getScriptAccelerateHandlerEntry() { return m_pScriptAccelerateHandlerEntry; }

protected:
    // Touch events for the script engine: 0 began, 1 moved, 2 ended,
    // 3 cancelled.
    int executeScriptTouchHandler(int nEventType, CCTouch* pTouch);
    int executeScriptTouchHandler(int nEventType, CCSet* pTouches);

    bool m_bTouchEnabled;
    bool m_bAccelerometerEnabled;
    bool m_bKeypadEnabled;

private:
    CCTouchScriptHandlerEntry* m_pScriptTouchHandlerEntry;
    CCScriptHandlerEntry* m_pScriptKeypadHandlerEntry;
    CCScriptHandlerEntry* m_pScriptAccelerateHandlerEntry;
    int m_nTouchPriority;
    int m_eTouchMode;
};

class CCLayerRGBA : public CCLayer, public CCRGBAProtocol {
public:
    CCLayerRGBA();
    ~CCLayerRGBA() override;

    static CCLayerRGBA* create();
    bool init() override;

    std::uint8_t getOpacity() override;
    std::uint8_t getDisplayedOpacity() override;
    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    bool isCascadeOpacityEnabled() override;
    void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) override;
    const ccColor3B& getColor() override;
    const ccColor3B& getDisplayedColor() override;
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    bool isCascadeColorEnabled() override;
    void setCascadeColorEnabled(bool cascadeColorEnabled) override;
    // Layers never premultiply: does nothing, and the query is false.
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override;

protected:
    std::uint8_t _displayedOpacity;
    std::uint8_t _realOpacity;
    ccColor3B _displayedColor;
    ccColor3B _realColor;
    bool _cascadeOpacityEnabled;
    bool _cascadeColorEnabled;
};

// A layer filled with one colour and opacity: a quad of four coloured
// vertices over its content rectangle, drawn with its blend function
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA after initWithColor). The vertex
// colours follow the displayed colour and opacity, including what a
// cascading parent hands down.
class CCLayerColor : public CCLayerRGBA, public CCBlendProtocol {
public:
    CCLayerColor();
    ~CCLayerColor() override;

    // Transparent black over the window; null when the init fails.
    static CCLayerColor* create();
    // The colour over width x height points / over the window.
    static CCLayerColor* create(const ccColor4B& color, float width, float height);
    static CCLayerColor* create(const ccColor4B& color);

    // initWithColor with transparent black and the window size.
    bool init() override;
    // Fails when the layer cannot be initialised (no director).
    virtual bool initWithColor(const ccColor4B& color, float width, float height);
    virtual bool initWithColor(const ccColor4B& color);

    ccBlendFunc getBlendFunc() override;
    void setBlendFunc(ccBlendFunc blendFunc) override;

    // The quad follows the content size.
    void setContentSize(const CCSize& size) override;
    void changeWidthAndHeight(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    void draw() override;

    void setColor(const ccColor3B& color) override;
    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;

    // The quad's corners (0, 0), (w, 0), (0, h), (w, h) and their colours.
    const ccVertex2F* getSquareVertices() const { return m_pSquareVertices; }
    const ccColor4F* getSquareColors() const { return m_pSquareColors; }

protected:
    // Recomputes the vertex colours from the displayed colour and opacity.
    virtual void updateColor();

    ccVertex2F m_pSquareVertices[4];
    ccColor4F m_pSquareColors[4];
    ccBlendFunc m_tBlendFunc;
};

// A colour layer with a linear gradient from the start colour and opacity
// (the layer's colour) to the end colour and opacity along a vector. With
// compressed interpolation (the default) the corner facing against the
// vector takes exactly the start values and the opposite corner the end
// values, whatever the direction.
class CCLayerGradient : public CCLayerColor {
public:
    CCLayerGradient();
    ~CCLayerGradient() override;

    // Opaque black to opaque black downwards; null when the init fails.
    static CCLayerGradient* create();
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end);
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end, const CCPoint& v);

    bool init() override;
    // The vector (0, -1): from top to bottom.
    virtual bool initWithColor(const ccColor4B& start, const ccColor4B& end);
    virtual bool initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& v);
    using CCLayerColor::initWithColor;

    virtual const ccColor3B& getStartColor();
    virtual void setStartColor(const ccColor3B& color);
    virtual const ccColor3B& getEndColor();
    virtual void setEndColor(const ccColor3B& color);
    virtual std::uint8_t getStartOpacity();
    virtual void setStartOpacity(std::uint8_t opacity);
    virtual std::uint8_t getEndOpacity();
    virtual void setEndOpacity(std::uint8_t opacity);
    virtual const CCPoint& getVector();
    virtual void setVector(const CCPoint& vector);
    virtual void setCompressedInterpolation(bool compress);
    virtual bool isCompressedInterpolation();

protected:
    void updateColor() override;

    ccColor3B m_endColor;
    std::uint8_t m_cStartOpacity;
    std::uint8_t m_cEndOpacity;
    CCPoint m_AlongVector;
    bool m_bCompressedInterpolation;
};

class CCLayerMultiplex : public CCLayer {
public:
    CCLayerMultiplex();
    ~CCLayerMultiplex() override;

    // No layers: it cannot switch.
    static CCLayerMultiplex* create();
    // The layers up to the terminating null; layer 0 is shown.
    static CCLayerMultiplex* create(CCLayer* layer, ...) __attribute__((sentinel));
    static CCLayerMultiplex* createWithLayer(CCLayer* layer);
    static CCLayerMultiplex* createWithArray(CCArray* arrayOfLayers);

    bool initWithLayers(CCLayer* layer, va_list params);
    bool initWithArray(CCArray* arrayOfLayers);

    // Appends a layer to the list without showing it.
    void addLayer(CCLayer* layer);
    // Shows layer n in place of the shown one (which is cleaned up). An
    // index outside the list, or a place emptied by switchToAndReleaseMe,
    // is refused.
    void switchTo(unsigned int n);
    // The same, and the shown layer's place in the list is emptied (the
    // layer released) while the list keeps its length.
    void switchToAndReleaseMe(unsigned int n);

    unsigned int getEnabledLayer() const { return m_nEnabledLayer; }
    CCArray* getLayers() { return m_pLayers; }

protected:
    // The layer at n, or null when n is outside the list or the place is
    // empty.
    CCLayer* layerAt(unsigned int n);

    unsigned int m_nEnabledLayer;
    CCArray* m_pLayers;
};

} // namespace engine2d
