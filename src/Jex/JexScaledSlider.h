// The toolkit's value slider: a bar-shaped track using 0.95 of the widget's
// length (centred), tick marks at every step inside the range, and a
// rectangular thumb, all drawn with primitives. Dragging the thumb sets the
// value (clamped and, when asked, snapped to the step) and reports it to a
// value listener on every move. A display value, when set, is shown and
// returned by getValue in place of the stored value, which drags still
// start from.
//
// Geometry, with bounds (x, y, w, h): the track starts at
// x0 = x + w * (1 - 0.95) / 2 and is L = w * 0.95 long; its centre line is
// at y + h / 2 and its half thickness t = h * 0.1. The thumb is 2t wide and
// 4t high. A vertical slider exchanges the axes, the value growing
// downward.
//
// Ranges that cannot be drawn as such stay usable: with the maximum equal
// to the minimum the thumb sits at the start of the track and every
// position means the minimum; a step of 0 or less (or not a number) draws
// no tick marks and snaps nothing; a snapped value is clamped into the
// range again. Main thread only.
#pragma once

#include "JexComponent.h"

#include <vector>

class JexValueListener;

class JexScaledSlider : public JexComponent {
public:
    JexScaledSlider();

    void draw() override;
    // The bounds widened by 20 left and right and by 5 above and below,
    // strict on all sides.
    bool containsPoint(float x, float y) override;
    // A press near the stored value's thumb (within the slider's thickness
    // along the track) starts a drag.
    bool touchDown(float x, float y) override;
    // While dragging: the value from the point, then the listener.
    bool touchMoved(float x, float y) override;
    // Ends the drag when shown; never takes the release.
    bool touchUp(float x, float y) override;
    // Ends the drag.
    bool touchFinished(float x, float y) override;
    // Ends the drag too.
    void clearPressed() override;
    virtual void endDrag();

    // Stores the range and sets the value to the minimum as it is.
    void setRange(float minimum, float maximum, float step);
    // Clamps, snaps when asked, clamps again, stores; tells nobody.
    void setValue(float value);
    // The display value while one is set, else the value.
    float getValue() const { return m_displayFlag ? m_displayValue : m_value; }
    float getStoredValue() const { return m_value; }
    void setDisplayValue(float value)
    {
        m_displayValue = value;
        m_displayFlag = true;
    }
    void clearDisplayValue() { m_displayFlag = false; }
    bool hasDisplayValue() const { return m_displayFlag; }
    void setSnapToStep(bool snap) { m_snapToStep = snap; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    void setHorizontal(bool horizontal) { m_horizontal = horizontal; }
    void setValueListener(JexValueListener* listener) { m_valueListener = listener; }
    bool isDragging() const { return m_dragging; }
    float getMinimum() const { return m_minimum; }
    float getMaximum() const { return m_maximum; }
    float getStep() const { return m_step; }

    // Along the track (x, or y for a vertical slider), in widget space.
    float valueToPosition(float value) const;
    float positionToValue(float position) const;
    // Where the tick marks go along the track: one per step strictly
    // inside the range, none at either end.
    std::vector<float> tickPositions() const;

private:
    // Start and length of the track along its axis.
    float trackStart() const;
    float trackLength() const;

    float m_minimum;
    float m_maximum;
    float m_step;
    float m_value;
    float m_displayValue;
    bool m_displayFlag;
    bool m_snapToStep;
    bool m_dragging;
    float m_trackScale;
    bool m_highlighted;
    JexValueListener* m_valueListener;
    bool m_horizontal;
};
