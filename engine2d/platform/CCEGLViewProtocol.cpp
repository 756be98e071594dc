/*
 * Maps a design resolution onto the window frame and turns raw platform touches into CCTouch
 * events for the delegate. fitDesignResolution works out the scales and the viewport rectangle,
 * which the viewport, scissor and touch functions use to convert between points and frame pixels.
 * A touch takes a slot in handleTouchesBegin, keeps its CCTouch object through the moves and gives
 * the slot up on end or cancel. The slot table, the bit mask and the id dictionary must change
 * together.
 */
#include "platform/CCEGLViewProtocol.h"

#include "CCDirector.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "shaders/ccGL.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine2d {

namespace {

// Active touches, shared by all views for the life of the process: the
// slots own one reference to their touch; bits 0 to 4 of the mask say which
// slots are taken; the dictionary maps a platform id to its slot.
CCTouch* s_pTouches[CCEGLViewProtocol::kMaxTouches];
unsigned int s_indexBitsUsed = 0;

CCDictionary& touchIdDict()
{
    static CCDictionary dict;
    return dict;
}

// The lowest free slot, taken; -1 when all are in use.
int getUnUsedIndex()
{
    for (int i = 0; i < CCEGLViewProtocol::kMaxTouches; ++i) {
        // With slots 0 and 2 taken (mask 00101), slot 1 is returned and the mask becomes 00111.
        if (!(s_indexBitsUsed & (1u << i))) {
            s_indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

void removeUsedIndexBit(int index)
{
    // Shifting by a negative or too large index would be undefined, so such an index is ignored.
    if (index < 0 || index >= CCEGLViewProtocol::kMaxTouches) {
        return;
    }
    s_indexBitsUsed &= ~(1u << index);
}

} // namespace

// With both scales at 1 and no policy, one point equals one frame pixel until a design resolution
// is set.
CCEGLViewProtocol::CCEGLViewProtocol()
    : m_pDelegate(nullptr), m_fScaleX(1.0f), m_fScaleY(1.0f), m_eResolutionPolicy(kResolutionUnKnown)
{
    std::memset(m_szViewName, 0, sizeof(m_szViewName));
}

CCEGLViewProtocol::~CCEGLViewProtocol() {}

const CCSize& CCEGLViewProtocol::getFrameSize() const
{
    return m_obScreenSize;
}

void CCEGLViewProtocol::setFrameSize(float width, float height)
{
    // The design size is reset along with the frame, but scales, viewport rectangle and policy
    // stay as they were; setDesignResolutionSize has to follow to recompute them. resizeFrame is
    // the way to change the frame and keep the policy.
    m_obDesignResolutionSize = m_obScreenSize = CCSize(width, height);
}

CCSize CCEGLViewProtocol::getVisibleSize() const
{
    // Here the design may overhang the frame, so only part of it shows. A 480 x 320 design on a
    // 960 x 720 frame gets the scale 2.25: 426.67 x 320 points are visible, starting at x = 26.67.
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        return CCSize(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    }
    return m_obDesignResolutionSize;
}

CCPoint CCEGLViewProtocol::getVisibleOrigin() const
{
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        return CCPoint((m_obDesignResolutionSize.width - m_obScreenSize.width / m_fScaleX) / 2,
                       (m_obDesignResolutionSize.height - m_obScreenSize.height / m_fScaleY) / 2);
    }
    return CCPointZero;
}

void CCEGLViewProtocol::setDesignResolutionSize(float width, float height, int resolutionPolicy)
{
    // A zero side would be a divisor in fitDesignResolution.
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    m_obDesignResolutionSize.setSize(width, height);
    fitDesignResolution(resolutionPolicy);

    CCDirector* director = CCDirector::sharedDirector();
    // The director is told after the fit, because the fixed-height and fixed-width policies
    // rewrite one side of the design size.
    director->setWinSize(m_obDesignResolutionSize);
    director->createStatsLabel();
    director->setGLDefaultValues();
}

void CCEGLViewProtocol::resizeFrame(float width, float height)
{
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    m_obScreenSize = CCSize(width, height);
    if (m_eResolutionPolicy == kResolutionUnKnown) {
        return;
    }
    const CCSize design = m_obDesignResolutionSize;
    fitDesignResolution(m_eResolutionPolicy);
    // Only the fixed-height and fixed-width policies can change the design size here. A 480 x 320
    // fixed-height design becomes 640 x 320 on a 1280 x 640 frame. Otherwise just the scales and
    // viewport rectangle differ, and the director is left alone.
    if (!m_obDesignResolutionSize.equals(design)) {
        CCDirector* director = CCDirector::sharedDirector();
        director->setWinSize(m_obDesignResolutionSize);
        director->setGLDefaultValues();
    }
}

void CCEGLViewProtocol::fitDesignResolution(int resolutionPolicy)
{
    m_fScaleX = m_obScreenSize.width / m_obDesignResolutionSize.width;
    m_fScaleY = m_obScreenSize.height / m_obDesignResolutionSize.height;

    // NoBorder takes the larger ratio and ShowAll the smaller. A 480 x 320 design on a 1024 x 768
    // frame has the ratios 2.133 and 2.4: NoBorder gives a viewport of 1152 x 768 starting at x =
    // -64, ShowAll one of 1024 x 682.67 starting at y = 42.67. Policies without a case keep both
    // ratios, which fills the frame but can stretch the picture.
    switch (resolutionPolicy) {
    case kResolutionNoBorder:
        m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
        break;
    case kResolutionShowAll:
        m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
        break;
    case kResolutionFixedHeight:
        m_fScaleX = m_fScaleY;
        // Rounding up keeps the design from falling short of the frame: 1000 pixels at a scale of
        // 1.5 give 667 points, a viewport 1000.5 pixels wide.
        m_obDesignResolutionSize.width = std::ceil(m_obScreenSize.width / m_fScaleX);
        break;
    case kResolutionFixedWidth:
        m_fScaleY = m_fScaleX;
        m_obDesignResolutionSize.height = std::ceil(m_obScreenSize.height / m_fScaleY);
        break;
    default:
        break;
    }

    const float viewPortW = m_obDesignResolutionSize.width * m_fScaleX;
    const float viewPortH = m_obDesignResolutionSize.height * m_fScaleY;
    m_obViewPortRect.setRect((m_obScreenSize.width - viewPortW) / 2, (m_obScreenSize.height - viewPortH) / 2,
                             viewPortW, viewPortH);
    m_eResolutionPolicy = resolutionPolicy;
}

const CCSize& CCEGLViewProtocol::getDesignResolutionSize() const
{
    return m_obDesignResolutionSize;
}

void CCEGLViewProtocol::setTouchDelegate(EGLTouchDelegate* pDelegate)
{
    m_pDelegate = pDelegate;
}

void CCEGLViewProtocol::setViewPortInPoints(float x, float y, float w, float h)
{
    // The casts drop fractions: a viewport origin of 42.67 pixels is passed to GL as 42.
    glViewport(static_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
               static_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y), static_cast<GLsizei>(w * m_fScaleX),
               static_cast<GLsizei>(h * m_fScaleY));
}

void CCEGLViewProtocol::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(static_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
              static_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y), static_cast<GLsizei>(w * m_fScaleX),
              static_cast<GLsizei>(h * m_fScaleY));
}

bool CCEGLViewProtocol::isScissorEnabled()
{
    return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

CCRect CCEGLViewProtocol::getScissorRect()
{
    GLfloat params[4] = {0, 0, 0, 0};
    glGetFloatv(GL_SCISSOR_BOX, params);
    // This reverses setScissorInPoints, apart from the fractions lost in its casts.
    return CCRect((params[0] - m_obViewPortRect.origin.x) / m_fScaleX,
                  (params[1] - m_obViewPortRect.origin.y) / m_fScaleY, params[2] / m_fScaleX, params[3] / m_fScaleY);
}

void CCEGLViewProtocol::setViewName(const char* pszViewName)
{
    // A null or empty name leaves the previous one in place.
    if (pszViewName && pszViewName[0] != '\0') {
        std::strncpy(m_szViewName, pszViewName, sizeof(m_szViewName) - 1);
        // strncpy writes no terminator when the name fills the buffer, so a longer name is cut and
        // closed here.
        m_szViewName[sizeof(m_szViewName) - 1] = '\0';
    }
}

void CCEGLViewProtocol::handleTouchesBegin(int num, int ids[], float xs[], float ys[])
{
    CCSet set;
    CCDictionary& dict = touchIdDict();
    for (int i = 0; i < num; ++i) {
        if (dict.objectForKey(static_cast<intptr_t>(ids[i]))) {
            continue; // already active: not begun again
        }
        const int slot = getUnUsedIndex();
        if (slot == -1) {
            continue; // all slots taken
        }
        // The reference from new belongs to the slot and is released when the touch ends.
        CCTouch* touch = s_pTouches[slot] = new CCTouch();
        // Frame pixels become design points: with the ShowAll viewport of 1024 x 682.67 at y =
        // 42.67, the pixel (512, 384) becomes (240, 160).
        touch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        CCInteger* index = new CCInteger(slot);
        dict.setObject(index, static_cast<intptr_t>(ids[i]));
        index->release();
        set.addObject(touch);
    }
    // Touches are recorded even without a delegate, so their later moves and ends still find a
    // slot.
    if (set.count() == 0 || !m_pDelegate) {
        return;
    }
    m_pDelegate->touchesBegan(&set, nullptr);
}

void CCEGLViewProtocol::handleTouchesMove(int num, int ids[], float xs[], float ys[])
{
    CCSet set;
    CCDictionary& dict = touchIdDict();
    for (int i = 0; i < num; ++i) {
        CCInteger* index = static_cast<CCInteger*>(dict.objectForKey(static_cast<intptr_t>(ids[i])));
        // An id without an entry was never begun or was dropped for want of a slot, so its moves
        // are skipped.
        if (!index) {
            continue;
        }
        CCTouch* touch = s_pTouches[index->getValue()];
        if (!touch) {
            return; // inconsistent slot: nothing is dispatched
        }
        touch->setTouchInfo(index->getValue(), (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        set.addObject(touch);
    }
    if (set.count() == 0 || !m_pDelegate) {
        return;
    }
    m_pDelegate->touchesMoved(&set, nullptr);
}

void CCEGLViewProtocol::getSetOfTouchesEndOrCancel(CCSet& set, int num, int ids[], float xs[], float ys[])
{
    CCDictionary& dict = touchIdDict();
    for (int i = 0; i < num; ++i) {
        const intptr_t id = ids[i];
        CCInteger* index = static_cast<CCInteger*>(dict.objectForKey(id));
        if (!index) {
            continue;
        }
        // The number is copied out because removing the dictionary entry below may destroy the
        // CCInteger.
        const int slot = index->getValue();
        CCTouch* touch = s_pTouches[slot];
        if (!touch) {
            return;
        }
        touch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        // The set has to take the touch before the slot lets go of it, since the delegate still
        // reads it afterwards. An id repeated in the same call finds no entry the second time and
        // is skipped.
        set.addObject(touch);
        s_pTouches[slot]->release();
        s_pTouches[slot] = nullptr;
        removeUsedIndexBit(slot);
        dict.removeObjectForKey(id);
    }
}

void CCEGLViewProtocol::handleTouchesEnd(int num, int ids[], float xs[], float ys[])
{
    CCSet set;
    getSetOfTouchesEndOrCancel(set, num, ids, xs, ys);
    // Unlike begin and move, this calls the delegate even when the set is empty; cancel does the
    // same.
    if (m_pDelegate) {
        m_pDelegate->touchesEnded(&set, nullptr);
    }
}

void CCEGLViewProtocol::handleTouchesCancel(int num, int ids[], float xs[], float ys[])
{
    CCSet set;
    getSetOfTouchesEndOrCancel(set, num, ids, xs, ys);
    if (m_pDelegate) {
        m_pDelegate->touchesCancelled(&set, nullptr);
    }
}

} // namespace engine2d
