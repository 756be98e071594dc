// A decoded bitmap.
//
// For now a placeholder: no decoder is wired in, so initWithImageData fails
// for every format and callers take their no-image paths (the director then
// shows no statistics labels). Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCImage : public CCObject {
public:
    // Formats of initWithImageData.
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng = 1,
        kFmtTiff = 2,
        kFmtWebp = 3,
        kFmtRawData = 4,
        kFmtUnKnown = 5,
    };

    CCImage() = default;

    // Decodes the data; false when it cannot (for now: always).
    bool initWithImageData(void* pData, int nDataLen, EImageFormat eFmt = kFmtUnKnown, int nWidth = 0,
                           int nHeight = 0, int nBitsPerComponent = 8);

    unsigned short getWidth() const { return 0; }
    unsigned short getHeight() const { return 0; }
    unsigned char* getData() const { return nullptr; }
};

} // namespace engine2d
