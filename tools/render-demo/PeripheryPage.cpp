// The "periphery" page: a bitmap-font label (descriptor and page image the
// page writes into a scratch folder), a label atlas on a digit sheet it
// writes too, and a render texture drawn into once and shown as a sprite.
// A part that cannot be made is named on stderr.
#include "PageFiles.h"
#include "RenderPages.h"

#include "label_nodes/CCLabelAtlas.h"
#include "label_nodes/CCLabelBMFont.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "misc_nodes/CCRenderTexture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace engine2d;

namespace renderdemo {
namespace {

// 3 x 5 bitmaps of the digits and ':', rows from the top.
const char* const kGlyphs[11][5] = {
    {"111", "101", "101", "101", "111"}, {"010", "110", "010", "010", "111"}, {"111", "001", "111", "100", "111"},
    {"111", "001", "111", "001", "111"}, {"101", "101", "111", "001", "001"}, {"111", "100", "111", "001", "111"},
    {"111", "100", "111", "101", "111"}, {"111", "001", "001", "001", "001"}, {"111", "101", "111", "101", "111"},
    {"111", "101", "111", "001", "111"}, {"000", "010", "000", "010", "000"},
};

// Whether pixel (x, y) of a cell of 3 x 5 blocks of `block` pixels, placed
// at (1, 1) of the cell, is lit for glyph g.
bool lit(int g, unsigned x, unsigned y, unsigned block)
{
    if (x < 1 || y < 1)
        return false;
    const unsigned bx = (x - 1) / block, by = (y - 1) / block;
    return bx < 3 && by < 5 && kGlyphs[g][by][bx] == '1';
}

void missing(const char* what)
{
    std::fprintf(stderr, "render-demo: periphery: the %s was not made\n", what);
}

} // namespace

CCScene* buildPeripheryPage()
{
    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccc4(24, 28, 36, 255), kFrameWidth, kFrameHeight), -1);
    std::string folder = (std::filesystem::temp_directory_path() / "render-demo-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        missing("scratch folder");
        return scene;
    }

    // Bitmap font: cells of 12 x 18 pixels (blocks of 3), glyphs '0'-':'.
    const Pixels page = picture(132, 18, [](unsigned x, unsigned y) {
        return lit(static_cast<int>(x / 12), x % 12, y, 3) ? rgb(1, 1, 1) : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
    std::string fnt = "info face=\"Blocks\" size=18 padding=0,0,0,0\ncommon lineHeight=22 base=18 scaleW=132 "
                      "scaleH=18 pages=1\npage id=0 file=\"blocks.png\"\nchars count=12\n";
    for (int g = 0; g < 11; ++g)
        fnt += "char id=" + std::to_string('0' + g) + " x=" + std::to_string(g * 12) +
               " y=0 width=12 height=18 xoffset=0 yoffset=2 xadvance=13 page=0 chnl=15\n";
    fnt += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";
    if (!writePng(folder + "/blocks.png", 132, 18, page) || !writeBytes(folder + "/blocks.fnt", fnt.data(), fnt.size()))
        missing("font files");
    CCLabelBMFont* clock = CCLabelBMFont::createWithWidthAndAlignment("12:30\n7:05 0:59", (folder + "/blocks.fnt").c_str(),
                                                                      -1, 1);
    if (clock && clock->getContentSize().width > 0) {
        clock->setPosition(CCPoint(80, 180));
        clock->setColor({255, 210, 120});
        scene->addChild(clock);
    } else {
        missing("bitmap-font label");
    }

    // Label atlas: a sheet of ten digit cells of 12 x 18 on coloured tiles.
    const Pixels sheet = picture(120, 18, [](unsigned x, unsigned y) {
        const unsigned d = x / 12;
        if (lit(static_cast<int>(d), x % 12, y, 3))
            return rgb(1, 1, 1);
        return rgb(0.2 + 0.06 * d, 0.3, 0.6 - 0.04 * d);
    });
    if (!writePng(folder + "/digits.png", 120, 18, sheet))
        missing("digit sheet");
    CCLabelAtlas* counter = CCLabelAtlas::create("0123456789", (folder + "/digits.png").c_str(), 12, 18, '0');
    if (counter) {
        counter->setPosition(CCPoint(170, 190));
        scene->addChild(counter);
    } else {
        missing("label atlas");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    // Render texture: boxes and a gradient drawn into it once, shown through
    // its sprite (turned a little).
    CCRenderTexture* target = CCRenderTexture::create(140, 100);
    if (target) {
        target->beginWithClear(0.1f, 0.12f, 0.2f, 1.f);
        CCLayerGradient* gradient = CCLayerGradient::create(ccc4(40, 160, 220, 255), ccc4(220, 60, 120, 255));
        gradient->changeWidthAndHeight(140, 40);
        gradient->visit();
        for (int i = 0; i < 5; ++i) {
            CCLayerColor* box = CCLayerColor::create(ccc4(255, 200 - 30 * i, 60 + 35 * i, 255), 18, 18 + 8 * i);
            box->setPosition(CCPoint(10 + 26 * i, 45));
            box->visit();
        }
        target->end();
        target->setPosition(CCPoint(230, 80));
        target->setRotation(-8);
        scene->addChild(target);
    } else {
        missing("render texture");
    }
    return scene;
}

} // namespace renderdemo
