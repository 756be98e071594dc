#pragma once
// One byte of text as a list entry.

#include "WrenfieldObject.h"

#include <cstdint>

class KLByte : public WrenfieldObject {
public:
    explicit KLByte(int32_t value) : value(value) {}
    ~KLByte() override = default;
    int32_t getValue() const { return value; }

private:
    int32_t value;
};
