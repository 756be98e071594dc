/*
 * Turns touches along a track into a value and draws the track, ticks and thumb from that same
 * value. The trackStart and trackLength pair is the base of both conversions and of the ticks, so
 * drawing and dragging agree on the geometry. A touch-down near the thumb only sets m_dragging;
 * each later move goes through positionToValue and setValue, then to the listener. The drag flag
 * is cleared by a release, a finish notification, clearPressed or endDrag.
 */
#include "JexScaledSlider.h"

#include "JexDrawing.h"
#include "JexLayer.h"
#include "JexValueListener.h"

#include "draw_nodes/CCDrawingPrimitives.h"

#include <cmath>

using engine2d::ccColor4F;
using engine2d::CCPoint;

JexScaledSlider::JexScaledSlider()
    : m_minimum(0.f), m_maximum(0.f), m_step(0.f), m_value(0.f), m_displayValue(0.f), m_displayFlag(false),
      m_snapToStep(false), m_dragging(false), m_trackScale(0.95f), m_highlighted(false), m_valueListener(nullptr),
      m_horizontal(true)
{
}

float JexScaledSlider::trackStart() const
{
    // Half of the unused length lies before the track: x 100 and width 200 give a start of 105 and
    // a length of 190.
    return m_horizontal ? m_bounds.origin.x + m_bounds.size.width * (1.f - m_trackScale) / 2.f
                        : m_bounds.origin.y + m_bounds.size.height * (1.f - m_trackScale) / 2.f;
}

float JexScaledSlider::trackLength() const
{
    return (m_horizontal ? m_bounds.size.width : m_bounds.size.height) * m_trackScale;
}

float JexScaledSlider::valueToPosition(float value) const
{
    const float range = m_maximum - m_minimum;
    if (range == 0.f) {
        // Nothing to scale: the start of the track.
        return trackStart();
    }
    // With the track from 105 to 295 and a range of 0 to 100, value 25 lands at 152.5. A value
    // outside the range lands outside the track.
    return trackStart() + trackLength() * (value - m_minimum) / range;
}

float JexScaledSlider::positionToValue(float position) const
{
    const float length = trackLength();
    if (m_maximum == m_minimum || length == 0.f) {
        return m_minimum;
    }
    // This is the inverse of valueToPosition and does not clamp either; touchMoved relies on
    // setValue for that.
    return (position - trackStart()) / length * (m_maximum - m_minimum) + m_minimum;
}

std::vector<float> JexScaledSlider::tickPositions() const
{
    std::vector<float> ticks;
    const float range = m_maximum - m_minimum;
    // The negated comparisons also turn away NaN, which a plain "<= 0" test would let through.
    if (!(m_step > 0.f) || !(range > 0.f)) {
        return ticks;
    }
    const float x0 = trackStart();
    const float length = trackLength();
    // A step too small to move the float sum ends the marks.
    for (float s = m_step; s < range && s + m_step > s; s += m_step) {
        // Here s is the distance from the minimum, not a value: a range of 5 to 15 with step 3
        // puts marks at values 8, 11 and 14.
        ticks.push_back(length * s / range + x0);
    }
    return ticks;
}

void JexScaledSlider::setRange(float minimum, float maximum, float step)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_value = minimum;
}

void JexScaledSlider::setValue(float value)
{
    const auto clamp = [this](float v) {
        if (v < m_minimum) {
            v = m_minimum;
        }
        if (v > m_maximum) {
            v = m_maximum;
        }
        return v;
    };
    float v = clamp(value);
    if (m_snapToStep && m_step > 0.f) {
        const float steps = v / m_step;
        // For v of 0 or more this picks the nearest multiple of the step, counted from 0, with
        // halves going up. With a range of 0 to 10 and step 4, v 10 gives 2.5 + 0.5 = 3 steps, so
        // 12, which the second clamp brings back to 10.
        v = m_step * static_cast<float>(std::trunc(static_cast<double>(steps) + 0.5));
        // A multiple of the step beyond an end of the range is not a value
        // of the slider.
        v = clamp(v);
    }
    m_value = v;
}

bool JexScaledSlider::containsPoint(float x, float y)
{
    return m_bounds.origin.x - 20.f < x && x < m_bounds.getMaxX() + 20.f && m_bounds.origin.y - 5.f < y &&
           y < m_bounds.getMaxY() + 5.f;
}

bool JexScaledSlider::touchDown(float x, float y)
{
    if (!isShown() || !containsPoint(x, y)) {
        return false;
    }
    const float pos = valueToPosition(m_value);
    const float c = m_horizontal ? x : y;
    const float reach = m_horizontal ? m_bounds.size.height : m_bounds.size.width;
    // The grab zone is much wider than the thumb: at thickness 40 it reaches 40 to each side of
    // the centre, while the drawn thumb reaches 4. The value stays as it is until the first move.
    if (pos - reach <= c && c <= pos + reach) {
        m_dragging = true;
        return true;
    }
    return false;
}

bool JexScaledSlider::touchMoved(float x, float y)
{
    if (!isShown() || !m_dragging) {
        return false;
    }
    // The point itself becomes the thumb's centre, with no grab offset kept, so a thumb caught off
    // centre jumps to the point. Points beyond the track give an end of the range.
    setValue(positionToValue(m_horizontal ? x : y));
    if (m_valueListener) {
        m_valueListener->valueChanged(this, static_cast<double>(m_value));
    }
    return true;
}

bool JexScaledSlider::touchUp(float, float)
{
    if (isShown()) {
        m_dragging = false;
    }
    return false;
}

bool JexScaledSlider::touchFinished(float, float)
{
    m_dragging = false;
    return true;
}

void JexScaledSlider::clearPressed()
{
    JexComponent::clearPressed();
    m_dragging = false;
}

void JexScaledSlider::endDrag()
{
    m_dragging = false;
}

void JexScaledSlider::draw()
{
    if (!m_topLayer) {
        return;
    }
    const float H = m_topLayer->getLayoutSize().height;
    const float x0 = trackStart();
    const float L = trackLength();
    const float thickness = m_horizontal ? m_bounds.size.height : m_bounds.size.width;
    // All cross sizes derive from t: at thickness 40 it is 4, so the track is 8 across, the thumb
    // 16 and the centre mark 12.
    const float t = static_cast<float>(static_cast<double>(thickness) * 0.1);
    const float t15 = static_cast<float>(1.5 * static_cast<double>(t));
    const float centre = m_horizontal ? m_bounds.origin.y + m_bounds.size.height / 2.f
                                      : m_bounds.origin.x + m_bounds.size.width / 2.f;

    const ccColor4F k = m_highlighted ? ccColor4F{0.3f, 0.3f, 0.3f, 1.f} : ccColor4F{0.f, 0.f, 0.f, 1.f};
    engine2d::ccDrawColor4F(k.r, k.g, k.b, k.a);

    // Corners of a rectangle given along the track (a0..a1) and across it
    // (c0..c1), in engine coordinates.
    const auto corner = [&](float along, float across) {
        return m_horizontal ? CCPoint(along, H - across) : CCPoint(across, H - along);
    };

    const CCPoint track1 = corner(x0, centre - t);
    const CCPoint track2 = corner(x0 + L, centre + t);
    engine2d::ccDrawSolidRect(track1, track2, ccColor4F{0.12f, 0.35f, 0.58f, 0.8f});
    drawRectOutline(track1, track2, k);

    engine2d::ccDrawColor4F(0.f, 0.f, 0.f, 0.6f);
    for (float tick : tickPositions()) {
        engine2d::ccDrawSolidRect(corner(tick, centre - t), corner(tick + 1.f, centre + t), k);
    }

    engine2d::ccDrawColor4F(0.f, 0.f, 0.f, 1.f);
    // This takes the display value when one is set, so the thumb may be drawn away from where
    // touchDown looks for it.
    const float p = valueToPosition(getValue());
    const ccColor4F thumb = (!m_highlighted && m_dragging) ? ccColor4F{0.6f, 0.9f, 0.6f, 0.8f}
                                                           : ccColor4F{0.6f, 0.6f, 0.6f, 0.3f};
    const CCPoint thumb1 = corner(p - t, centre - 2.f * t);
    const CCPoint thumb2 = corner(p + t, centre + 2.f * t);
    engine2d::ccDrawSolidRect(thumb1, thumb2, thumb);
    drawRectOutline(thumb1, thumb2, k);
    engine2d::ccDrawSolidRect(corner(p, centre - t15), corner(p + 1.f, centre + t15), k);
}
