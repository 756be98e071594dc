#include "textures/CCImage.h"

namespace engine2d {

bool CCImage::initWithImageData(void* pData, int nDataLen, EImageFormat eFmt, int nWidth, int nHeight,
                                int nBitsPerComponent)
{
    (void)pData;
    (void)nDataLen;
    (void)eFmt;
    (void)nWidth;
    (void)nHeight;
    (void)nBitsPerComponent;
    return false;
}

} // namespace engine2d
