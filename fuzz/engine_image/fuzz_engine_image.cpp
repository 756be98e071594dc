// Feeds arbitrary bytes to CCImage::initWithImageData under each of the six
// type codes (raw pixels take their width and height from the first two
// bytes). Checks on every result:
//   - a success hands out width x height x 4 readable bytes, flags has-alpha,
//     and sets the premultiplied flag as the type code says; premultiplied
//     colours never exceed their alpha;
//   - a failure leaves no pixels;
//   - straight pixels (the JPEG code) survive a PNG round trip byte for byte.
// The decoders' byte limit is lowered so that declared sizes stay cheap.

#include "platform/linux/CCImageDecoder.h"
#include "textures/CCImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

constexpr size_t kFuzzMaxImageBytes = size_t(16) << 20;
constexpr size_t kRoundTripMaxPixels = 64 * 64;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkDecoded(const CCImage* image, CCImage::EImageFormat format)
{
    const size_t count = size_t(image->getWidth()) * image->getHeight();
    check(image->getData() != nullptr && count > 0);
    check(image->hasAlpha());
    const unsigned char* pixels = image->getData();
    if (format == CCImage::kFmtJpg || format == CCImage::kFmtWebp || format == CCImage::kFmtRawData)
        check(!image->isPremultipliedAlpha());
    else
        check(image->isPremultipliedAlpha());
    volatile unsigned sum = 0; // every byte read: the sanitizers see a short buffer
    for (size_t i = 0; i < count * 4; i += 4) {
        sum = sum + pixels[i] + pixels[i + 1] + pixels[i + 2] + pixels[i + 3];
        if (image->isPremultipliedAlpha())
            check(pixels[i] <= pixels[i + 3] && pixels[i + 1] <= pixels[i + 3] && pixels[i + 2] <= pixels[i + 3]);
    }
}

void checkRoundTrip(const CCImage* image)
{
    const size_t count = size_t(image->getWidth()) * image->getHeight();
    if (count > kRoundTripMaxPixels)
        return;
    std::string png;
    check(ccEncodePng(image->getData(), image->getWidth(), image->getHeight(), false, false, png));
    auto* again = new CCImage();
    check(again->initWithImageData(png.data(), static_cast<int>(png.size()), CCImage::kFmtJpg, 0, 0, 8));
    check(again->getWidth() == image->getWidth() && again->getHeight() == image->getHeight());
    check(std::memcmp(again->getData(), image->getData(), count * 4) == 0);
    again->release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ccSetImageMaxBytes(kFuzzMaxImageBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 20))
        return 0;
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<unsigned char> bytes(data, data + size);
    const int rawWidth = 1 + data[0] % 16;
    const int rawHeight = 1 + (size > 1 ? data[1] % 16 : 0);
    for (int code = CCImage::kFmtJpg; code <= CCImage::kFmtUnKnown; ++code) {
        const auto format = static_cast<CCImage::EImageFormat>(code);
        auto* image = new CCImage();
        const bool ok =
            image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), format, rawWidth, rawHeight, 8);
        if (ok) {
            checkDecoded(image, format);
            if (format == CCImage::kFmtJpg)
                checkRoundTrip(image);
        } else {
            check(image->getData() == nullptr);
        }
        image->release();
    }
    return 0;
}
