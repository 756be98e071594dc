// Feeds arbitrary bytes to the PVR reader (CCTexturePVR::unpackPVRv2Data
// and unpackPVRv3Data, which issue no GL call), as they are and, when they
// start like a CCZ wrapper or gzip data, once inflated. Each input is read
// with and without the driver's non-power-of-two and BGRA8888 support.
// Checks on every result:
//   - an accepted file has 1 to 16 levels, a size of at least 1 x 1 and a
//     pixel format; each level lies wholly inside the bytes, right after
//     the one before, and holds exactly width x height x bits / 8 bytes of
//     its halved size (every byte is read, so the sanitizers see a level
//     that runs past the buffer);
//   - a refused file lists no level.
//
// The normal build compiles this file into engine2d_tests under another
// entry-point name, so a test can feed it the seeds.

#include "support/zip_support/ZipUtils.h"
#include "textures/CCTexturePVR.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef ENGINE_PVR_FUZZ_ENTRY
#define ENGINE_PVR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

using namespace engine2d;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLevels(const CCTexturePVR& pvr, const unsigned char* data, size_t size)
{
    const unsigned int count = pvr.getNumberOfMipmaps();
    check(count >= 1 && count <= CC_PVRMIPMAP_MAX);
    check(pvr.getWidth() >= 1 && pvr.getHeight() >= 1);
    const CCPVRPixelFormatInfo* info = pvr.getPixelFormatInfo();
    check(info != nullptr && !info->compressed);
    check(pvr.getFormat() == info->ccPixelFormat);

    std::uint64_t width = pvr.getWidth();
    std::uint64_t height = pvr.getHeight();
    const unsigned char* expected = pvr.getMipmap(0).address;
    check(expected >= data + 52);
    volatile unsigned sum = 0;
    for (unsigned int i = 0; i < count; ++i) {
        const CCTexturePVRMipmap& level = pvr.getMipmap(i);
        check(level.address == expected);
        check(level.len > 0 && level.len == (unsigned __int128)width * height * info->bpp / 8);
        check(level.address >= data && level.len <= size && level.address - data <= std::ptrdiff_t(size - level.len));
        for (unsigned int b = 0; b < level.len; ++b)
            sum = sum + level.address[b];
        expected = level.address + level.len;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

void readAllWays(unsigned char* data, size_t size)
{
    const CCPVRCapabilities capabilities[] = {{true, true}, {false, false}};
    for (const CCPVRCapabilities& caps : capabilities) {
        auto* pvr = new CCTexturePVR();
        if (pvr->unpackPVRv2Data(data, size, caps))
            checkLevels(*pvr, data, size);
        else
            check(pvr->getNumberOfMipmaps() == 0);
        if (pvr->unpackPVRv3Data(data, size, caps))
            checkLevels(*pvr, data, size);
        else
            check(pvr->getNumberOfMipmaps() == 0);
        check(pvr->getName() == 0);
        pvr->release();
    }
}

} // namespace

extern "C" int ENGINE_PVR_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 20))
        return 0;
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<unsigned char> bytes(data, data + size);
    readAllWays(bytes.data(), bytes.size());

    unsigned char* inflated = nullptr;
    int length = 0;
    if (size >= 4 && std::memcmp(data, "CCZ", 3) == 0) {
        std::vector<unsigned char> wrapped(data, data + size);
        length = ZipUtils::ccInflateCCZBuffer(wrapped.data(), wrapped.size(), &inflated);
    } else if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        length = ZipUtils::ccInflateMemoryWithHint(bytes.data(), static_cast<unsigned int>(size), &inflated, 4096);
    }
    if (inflated && length > 0) {
        std::vector<unsigned char> plain(inflated, inflated + length);
        std::free(inflated);
        readAllWays(plain.data(), plain.size());
    } else {
        std::free(inflated);
    }
    return 0;
}
