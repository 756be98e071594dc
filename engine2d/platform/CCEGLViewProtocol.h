// The platform-neutral half of the GL view: the frame size the platform
// reports, the design resolution the game draws in and the policy fitting
// one onto the other (scale factors and GL viewport), the visible area, and
// the table of active touches. The platform half derives from it, implements
// the pure operations and feeds it presses, drags and releases, which come
// out as sets of CCTouch objects in design points handed to the touch
// delegate (the director's touch dispatcher).
//
// The touch bookkeeping (five slots, the used-slot mask, platform id to
// slot) is shared by all views. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"

namespace engine2d {

class CCSet;
class EGLTouchDelegate;

enum ResolutionPolicy {
    kResolutionExactFit = 0,
    kResolutionNoBorder = 1,
    kResolutionShowAll = 2,
    kResolutionFixedHeight = 3,
    kResolutionFixedWidth = 4,
    kResolutionUnKnown = 5,
};

class CCEGLViewProtocol {
public:
    CCEGLViewProtocol();
    virtual ~CCEGLViewProtocol();

    // Releases the view and stops the main loop.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool bOpen) = 0;

    virtual const CCSize& getFrameSize() const;
    // Stores the size as the frame size and as the design resolution size.
    virtual void setFrameSize(float width, float height);
    // The platform's view took a new size: it becomes the frame size, and a
    // design resolution already set is fitted onto it again by its policy,
    // so the picture and the touches follow the view. The director hears of
    // it only when the design size itself changes (the fixed-side
    // policies); a zero width or height changes nothing.
    void resizeFrame(float width, float height);
    // The part of the design area on screen.
    virtual CCSize getVisibleSize() const;
    virtual CCPoint getVisibleOrigin() const;
    // Fits the design area onto the frame by the policy and tells the
    // director its new window size. A zero width or height changes nothing.
    virtual void setDesignResolutionSize(float width, float height, int resolutionPolicy);
    virtual const CCSize& getDesignResolutionSize() const;
    virtual void setTouchDelegate(EGLTouchDelegate* pDelegate);
    // A rectangle in design points mapped onto the frame (truncated to
    // integers) and given to glViewport or glScissor.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    // The current GL scissor box in design points.
    virtual CCRect getScissorRect();
    // A null or empty name changes nothing; at most 49 characters are kept.
    virtual void setViewName(const char* pszViewName);

    // The platform's touches: ids and locations in frame units, origin at
    // the top left.
    virtual void handleTouchesBegin(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, int ids[], float xs[], float ys[]);

    const char* getViewName() const { return m_szViewName; }
    const CCRect& getViewPortRect() const { return m_obViewPortRect; }
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }
    int getResolutionPolicy() const { return m_eResolutionPolicy; }

    // Number of touch slots.
    static constexpr int kMaxTouches = 5;

protected:
    // The scale factors, the design size (fixed-side policies) and the
    // viewport of the design resolution on the frame, by the policy.
    void fitDesignResolution(int resolutionPolicy);
    // Collects the ending touches into the set and frees their slots.
    void getSetOfTouchesEndOrCancel(CCSet& set, int num, int ids[], float xs[], float ys[]);

    EGLTouchDelegate* m_pDelegate;
    CCSize m_obScreenSize;
    CCSize m_obDesignResolutionSize;
    CCRect m_obViewPortRect;
    char m_szViewName[50];
    float m_fScaleX;
    float m_fScaleY;
    int m_eResolutionPolicy;
};

} // namespace engine2d
