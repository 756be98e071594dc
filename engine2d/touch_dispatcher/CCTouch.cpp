/*
 * Converts the stored view coordinates of a touch to GL coordinates on request and records new
 * positions as the GL view reports them.
 */
#include "touch_dispatcher/CCTouch.h"

#include "CCDirector.h"

namespace engine2d {

CCPoint CCTouch::getLocation() const
{
    return CCDirector::sharedDirector()->convertToGL(m_point);
}

CCPoint CCTouch::getPreviousLocation() const
{
    return CCDirector::sharedDirector()->convertToGL(m_prevPoint);
}

CCPoint CCTouch::getStartLocation() const
{
    return CCDirector::sharedDirector()->convertToGL(m_startPoint);
}

CCPoint CCTouch::getDelta() const
{
    // Subtracting the converted points makes an upward drag positive in y.
    const CCPoint now = getLocation();
    const CCPoint before = getPreviousLocation();
    return CCPoint(now.x - before.x, now.y - before.y);
}

void CCTouch::setTouchInfo(int id, float x, float y)
{
    m_nId = id;
    // Saved before the next line overwrites the current location.
    m_prevPoint = m_point;
    m_point = CCPoint(x, y);
    if (!m_startPointCaptured) {
        m_startPoint = m_point;
        m_startPointCaptured = true;
    }
}

} // namespace engine2d
