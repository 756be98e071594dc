// Told when a widget is activated (a button clicked). Implemented by the
// hosts beside their own bases; widgets keep a pointer they do not own.
// Main thread only.
#pragma once

class JexComponent;

class JexActionListener {
public:
    virtual ~JexActionListener() = default;

    // source: the widget that was activated.
    virtual void actionPerformed(JexComponent* source) = 0;
};
