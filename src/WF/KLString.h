#pragma once
// A string as a list entry; shares the text it is given.

#include "WFString.h"
#include "WrenfieldObject.h"

class KLString : public WrenfieldObject {
public:
    explicit KLString(const WFString& text) : text(text) {}
    ~KLString() override = default;
    WFString getString() const { return text; }

private:
    WFString text;
};
