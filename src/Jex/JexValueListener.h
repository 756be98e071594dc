// Told when a widget's value changes (a slider moved). Implemented by the
// hosts beside their own bases; widgets keep a pointer they do not own.
// Main thread only.
#pragma once

class JexComponent;

class JexValueListener {
public:
    virtual ~JexValueListener() = default;

    // source: the widget whose value changed; value: the new value.
    virtual void valueChanged(JexComponent* source, double value) = 0;
};
