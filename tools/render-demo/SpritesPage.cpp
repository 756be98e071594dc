// The "sprites" page: a JPEG background and a PNG with alpha that the page
// writes into a scratch folder and loads as sprites, a sprite tinted three
// ways at falling opacity, a frame of a small sheet stored turned, shown
// plain and flipped, and a batch node drawing a ring of sprites (one of
// them with a child) in one call. A sprite that cannot be made is named on
// stderr.
#include "PageFiles.h"
#include "RenderPages.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace engine2d;

namespace renderdemo {
namespace {

void caption(CCScene* scene, const char* text, float x, float y)
{
    CCLabelTTF* label = CCLabelTTF::create(text, "Helvetica", 11);
    if (!label) {
        std::fprintf(stderr, "render-demo: sprites: the caption \"%s\" was not made\n", text);
        return;
    }
    label->setPosition(CCPoint(x, y));
    scene->addChild(label, 10);
}

CCSprite* loaded(const std::string& path, const char* what)
{
    CCSprite* sprite = CCSprite::create(path.c_str());
    if (!sprite)
        std::fprintf(stderr, "render-demo: sprites: the %s was not loaded\n", what);
    return sprite;
}

} // namespace

CCScene* buildSpritesPage()
{
    CCScene* scene = CCScene::create();
    std::string folder = (std::filesystem::temp_directory_path() / "render-demo-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "render-demo: sprites: no scratch folder\n");
        return scene;
    }

    // Background: a JPEG of a dusk sky with a horizon.
    const std::string background = folder + "/background.jpg";
    const Pixels sky = picture(kFrameWidth, kFrameHeight, [](unsigned x, unsigned y) {
        const double t = y / double(kFrameHeight);
        if (y > 170 + 8 * std::sin(x / 23.0))
            return rgb(0.12, 0.22 + 0.1 * (1 - t), 0.16);
        return rgb(0.15 + 0.5 * t, 0.2 + 0.25 * t, 0.45 - 0.1 * t);
    });
    if (!writeJpeg(background, kFrameWidth, kFrameHeight, sky))
        std::fprintf(stderr, "render-demo: sprites: the JPEG was not written\n");
    if (CCSprite* sprite = loaded(background, "JPEG background")) {
        sprite->setAnchorPoint(CCPoint(0, 0));
        scene->addChild(sprite, -1);
    }

    // A PNG with alpha: a disc whose edge fades out.
    const std::string disc = folder + "/disc.png";
    const Pixels discPixels = picture(64, 64, [](unsigned x, unsigned y) {
        const double dx = (x - 31.5) / 30.0, dy = (y - 31.5) / 30.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        auto c = rgb(1.0, 0.8 - 0.4 * r, 0.2);
        c[3] = static_cast<std::uint8_t>(std::lround(255 * std::fmin(1.0, std::fmax(0.0, (1.0 - r) * 3))));
        return c;
    });
    if (!writePng(disc, 64, 64, discPixels))
        std::fprintf(stderr, "render-demo: sprites: the PNG was not written\n");
    if (CCSprite* sprite = loaded(disc, "PNG with alpha")) {
        sprite->setPosition(CCPoint(45, 190));
        scene->addChild(sprite);
        caption(scene, "PNG alpha", 45, 150);
    }

    // The same light-grey PNG tinted red, green and blue at falling opacity.
    const std::string tile = folder + "/tile.png";
    const Pixels tilePixels = picture(32, 32, [](unsigned x, unsigned y) {
        const bool border = x < 2 || y < 2 || x > 29 || y > 29;
        return border ? rgb(1, 1, 1) : rgb(0.85, 0.85, 0.85 - 0.01 * y);
    });
    writePng(tile, 32, 32, tilePixels);
    const ccColor3B tints[3] = {{255, 60, 60}, {60, 255, 90}, {80, 120, 255}};
    for (int i = 0; i < 3; ++i) {
        if (CCSprite* sprite = loaded(tile, "tinted tile")) {
            sprite->setColor(tints[i]);
            sprite->setOpacity(static_cast<std::uint8_t>(255 - 70 * i));
            sprite->setPosition(CCPoint(110 + 26.0f * i, 195 - 8.0f * i));
            sprite->setRotation(12.0f * i);
            scene->addChild(sprite);
        }
    }
    caption(scene, "tinted", 135, 150);

    // A 2 x 2 quadrant sheet; its frame stored turned, shown plain and
    // flipped both ways.
    const std::string sheet = folder + "/sheet.png";
    const Pixels sheetPixels = picture(32, 32, [](unsigned x, unsigned y) {
        const bool right = x >= 16, bottom = y >= 16;
        if (!right && !bottom)
            return rgb(0.9, 0.2, 0.2);
        if (right && !bottom)
            return rgb(0.2, 0.8, 0.3);
        if (!right)
            return rgb(0.2, 0.3, 0.9);
        return rgb(0.95, 0.95, 0.95);
    });
    writePng(sheet, 32, 32, sheetPixels);
    if (CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(sheet.c_str())) {
        texture->setAliasTexParameters();
        for (int i = 0; i < 3; ++i) {
            CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 32, 32));
            frame->setRotated(true);
            CCSprite* sprite = CCSprite::createWithSpriteFrame(frame);
            sprite->setFlipX(i == 1);
            sprite->setFlipY(i == 2);
            sprite->setPosition(CCPoint(205 + 38.0f * i, 195));
            scene->addChild(sprite);
        }
        caption(scene, "rotated frame, flips", 243, 150);
    } else {
        std::fprintf(stderr, "render-demo: sprites: the sheet was not loaded\n");
    }

    // A batch node: a ring of twelve discs in one draw call, the first one
    // carrying a small tinted child behind it.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::create(disc.c_str(), 16);
    if (batch->getTexture()) {
        batch->setPosition(CCPoint(160, 70));
        for (int i = 0; i < 12; ++i) {
            CCSprite* sprite = CCSprite::createWithTexture(batch->getTexture());
            const float angle = i * 3.14159265f / 6;
            sprite->setPosition(CCPoint(70 * std::cos(angle), 45 * std::sin(angle)));
            sprite->setScale(0.35f + 0.03f * i);
            sprite->setColor({255, static_cast<std::uint8_t>(120 + 10 * i), static_cast<std::uint8_t>(255 - 15 * i)});
            batch->addChild(sprite, i % 3);
            if (i == 0) {
                CCSprite* child = CCSprite::createWithTexture(batch->getTexture());
                child->setPosition(CCPoint(60, 60));
                child->setColor({90, 90, 255});
                sprite->addChild(child, -1);
            }
        }
        scene->addChild(batch);
        caption(scene, "batch node", 160, 12);
    } else {
        std::fprintf(stderr, "render-demo: sprites: the batch node has no texture\n");
    }

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return scene;
}

} // namespace renderdemo
