// The "textures" page: six textures in a grid of 3 x 2 cells, each with its
// caption (itself a text texture): a PNG, a JPEG, a TIFF, a WebP and a PVR
// file that the page writes into a scratch folder and loads through the
// texture cache, and a text texture. The PVR file holds a mipmap chain and
// is drawn at half its size, so its second level shows. The scratch folder
// is removed once the textures are made. A texture that cannot be made
// leaves its cell captioned "(not loaded)" and says so on stderr.
#include "PageFiles.h"
#include "RenderPages.h"

#include "base_nodes/CCNode.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine2d;

namespace renderdemo {
namespace {

constexpr unsigned kImageWidth = 96;
constexpr unsigned kImageHeight = 72;
constexpr float kCellWidth = kFrameWidth / 3.0f;
constexpr float kCellHeight = kFrameHeight / 2.0f;

bool writeTiff(const std::string& path, unsigned width, unsigned height, const Pixels& rgba)
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    bool ok = true;
    for (unsigned y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgba.data() + size_t(y) * width * 4), y, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

bool writeWebp(const std::string& path, unsigned width, unsigned height, const Pixels& rgba)
{
    std::uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                               static_cast<int>(width) * 4, &encoded);
    const bool ok = size > 0 && writeBytes(path, encoded, size);
    WebPFree(encoded);
    return ok;
}

void putLE32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A version 2 PVR file of RGB565 pixels with every level down to 1 x 1;
// each level is the picture at its size.
template <class Colour>
bool writePvr(const std::string& path, unsigned width, unsigned height, Colour f)
{
    std::string levels;
    for (unsigned w = width, h = height;; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) {
        const double scale = double(width) / w;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const auto c = f(static_cast<unsigned>((x + 0.5) * scale), static_cast<unsigned>((y + 0.5) * scale));
                const std::uint16_t packed =
                    static_cast<std::uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
                levels.push_back(static_cast<char>(packed & 0xFF));
                levels.push_back(static_cast<char>(packed >> 8));
            }
        }
        if (w == 1 && h == 1)
            break;
    }
    std::string file;
    putLE32(file, 52);
    putLE32(file, height);
    putLE32(file, width);
    putLE32(file, 0);    // levels (counted from the data)
    putLE32(file, 0x13); // RGB565
    putLE32(file, static_cast<std::uint32_t>(levels.size()));
    putLE32(file, 16);
    putLE32(file, 0xF800);
    putLE32(file, 0x07E0);
    putLE32(file, 0x001F);
    putLE32(file, 0); // no alpha
    file += "PVR!";
    putLE32(file, 1);
    file += levels;
    return writeBytes(path, file.data(), file.size());
}

// Draws its texture into its content size (a text texture at its own
// size), blended as the texture's alpha says.
class TextureNode : public CCNode {
public:
    static TextureNode* create(CCTexture2D* texture, const CCPoint& position, const CCSize& size)
    {
        auto* node = new TextureNode();
        node->init();
        node->m_pTexture = texture;
        texture->retain();
        node->setPosition(position);
        node->setContentSize(size);
        node->autorelease();
        return node;
    }
    ~TextureNode() override
    {
        if (m_pTexture)
            m_pTexture->release();
    }
    void draw() override
    {
        ccGLBlendFunc(m_pTexture->hasPremultipliedAlpha() ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const CCSize& size = getContentSize();
        m_pTexture->drawInRect(CCRect(0, 0, size.width, size.height));
    }

private:
    CCTexture2D* m_pTexture = nullptr;
};

void addCell(CCScene* scene, int index, CCTexture2D* texture, const char* caption, float scale)
{
    const float left = (index % 3) * kCellWidth;
    const float bottom = (1 - index / 3) * kCellHeight;
    auto* backdrop = CCLayerColor::create(index % 2 ? ccc4(52, 56, 64, 255) : ccc4(40, 44, 52, 255), kCellWidth,
                                          kCellHeight);
    backdrop->setPosition(CCPoint(left, bottom));
    scene->addChild(backdrop);
    if (texture) {
        const CCSize size = texture->getContentSize();
        const float width = size.width * scale;
        const float height = size.height * scale;
        scene->addChild(TextureNode::create(texture,
                                            CCPoint(left + (kCellWidth - width) / 2, bottom + 30 + (82 - height) / 2),
                                            CCSize(width, height)));
    }
    auto* label = new CCTexture2D();
    if (label->initWithString(texture ? caption : "(not loaded)", "Arial", 14)) {
        const CCSize size = label->getContentSize();
        scene->addChild(TextureNode::create(label, CCPoint(left + (kCellWidth - size.width) / 2, bottom + 8), size));
    }
    label->release();
}

} // namespace

CCScene* buildTexturesPage()
{
    CCScene* scene = CCScene::create();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();

    std::string folder = (std::filesystem::temp_directory_path() / "render-demo-XXXXXX").string();
    const bool haveFolder = mkdtemp(folder.data()) != nullptr;
    auto file = [&](const char* name) { return folder + "/" + name; };

    const unsigned w = kImageWidth;
    const unsigned h = kImageHeight;
    // PNG: a disc fading out at its edge over a gradient (alpha shows).
    const Pixels png = picture(w, h, [](unsigned x, unsigned y) {
        const double dx = (x - 47.5) / 36.0, dy = (y - 35.5) / 36.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        auto c = rgb(1.0, 0.55 + 0.4 * dy, 0.2);
        c[3] = static_cast<std::uint8_t>(std::lround(255 * std::fmin(1.0, std::fmax(0.0, (1.05 - r) * 4))));
        return c;
    });
    // JPEG: colour bars over a grey ramp.
    const Pixels jpeg = picture(w, h, [](unsigned x, unsigned y) {
        static const double bars[6][3] = {{1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
        if (y >= 54)
            return rgb(x / 95.0, x / 95.0, x / 95.0);
        const double* c = bars[x / 16];
        return rgb(c[0] * 0.85, c[1] * 0.85, c[2] * 0.85);
    });
    // TIFF: a checkerboard of two blues and two greens.
    const Pixels tiff = picture(w, h, [](unsigned x, unsigned y) {
        const bool odd = ((x / 12) + (y / 12)) % 2;
        return odd ? rgb(0.15, 0.35 + 0.005 * y, 0.8) : rgb(0.2, 0.75, 0.35 + 0.005 * x);
    });
    // WebP: diagonal stripes.
    const Pixels webp = picture(w, h, [](unsigned x, unsigned y) {
        const unsigned band = ((x + y) / 10) % 3;
        return band == 0 ? rgb(0.95, 0.3, 0.3) : band == 1 ? rgb(0.95, 0.95, 0.9) : rgb(0.3, 0.3, 0.95);
    });
    // PVR: concentric rings, 128 x 128 with mipmaps, drawn at 64 x 64.
    auto rings = [](unsigned x, unsigned y) {
        const double dx = x - 63.5, dy = y - 63.5;
        const double d = std::sqrt(dx * dx + dy * dy);
        return (static_cast<int>(d / 8) % 2) ? rgb(0.9, 0.8, 0.2) : rgb(0.5, 0.2, 0.6 + d / 400);
    };

    struct Entry {
        const char* name;
        const char* caption;
        bool written;
        float scale;
    };
    const Entry entries[] = {
        {"picture.png", "PNG", haveFolder && writePng(file("picture.png"), w, h, png), 1.0f},
        {"picture.jpg", "JPEG", haveFolder && writeJpeg(file("picture.jpg"), w, h, jpeg), 1.0f},
        {"picture.tiff", "TIFF", haveFolder && writeTiff(file("picture.tiff"), w, h, tiff), 1.0f},
        {"picture.webp", "WebP", haveFolder && writeWebp(file("picture.webp"), w, h, webp), 1.0f},
        {"rings.pvr", "PVR (mipmaps)", haveFolder && writePvr(file("rings.pvr"), 128, 128, rings), 0.5f},
    };
    int index = 0;
    for (const Entry& entry : entries) {
        CCTexture2D* texture = entry.written ? cache->addImage(file(entry.name).c_str()) : nullptr;
        if (!texture)
            std::fprintf(stderr, "render-demo: textures: %s was not %s\n", entry.name,
                         entry.written ? "loaded" : "written");
        addCell(scene, index++, texture, entry.caption, entry.scale);
    }

    auto* text = new CCTexture2D();
    const bool rendered = text->initWithStringAlign("Text\ntexture", "Arial", 26, CCSize(0, 0),
                                                    kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop);
    if (!rendered)
        std::fprintf(stderr, "render-demo: textures: the text texture was not made\n");
    addCell(scene, index, rendered ? text : nullptr, "Text", 1.0f);
    text->release();

    if (haveFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return scene;
}

} // namespace renderdemo
