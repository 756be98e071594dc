// Feeds arbitrary bytes, read as an XML property list, to the sprite-frame
// cache as a sprite sheet: through addSpriteFramesWithDictionary and through
// the file loaders (the same bytes served as the list "sheets/input.plist"
// from memory). Checks:
//   - a sheet of a format outside 0-3 adds nothing and is not recorded;
//     otherwise every entry of "frames" that is a dictionary becomes one
//     frame, found by its name, holding the texture given, and nothing else
//     is added;
//   - loading the sheet again (or the list file of the same bytes) adds
//     nothing new; a copy of every frame has its pixel values;
//   - removing the list's frames, or the unused ones, empties the cache;
//     the loader that needs the sheet's image (never found here) adds
//     nothing and records nothing.
//
// The normal build compiles this file into engine2d_tests under another
// entry-point name, so a test can feed it the seeds.

#include "SpriteFuzzSupport.h"

#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/linux/CCPlistXml.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"

#include <cstddef>
#include <cstdint>
#include <string>

#ifndef ENGINE_SPRITE_FRAMES_FUZZ_ENTRY
#define ENGINE_SPRITE_FRAMES_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

using namespace engine2d;
using engine2d::fuzz::check;

namespace {

const char* kListName = "sheets/input.plist";

// Whether the cache reads the sheet: its "metadata" format lies in 0-3.
bool readableFormat(CCDictionary* sheet)
{
    auto* metadata = dynamic_cast<CCDictionary*>(sheet->objectForKey("metadata"));
    auto* format = metadata ? dynamic_cast<CCString*>(metadata->objectForKey("format")) : nullptr;
    const int value = format ? format->intValue() : 0;
    return value >= 0 && value <= 3;
}

// The entries of "frames" that are dictionaries.
unsigned int frameEntries(CCDictionary* sheet)
{
    auto* frames = dynamic_cast<CCDictionary*>(sheet->objectForKey("frames"));
    unsigned int count = 0;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(frames, element)
    {
        if (dynamic_cast<CCDictionary*>(element->getObject()))
            ++count;
    }
    return count;
}

// Every frame entry of the sheet is cached and holds the texture.
void checkFrames(CCSpriteFrameCache* cache, CCDictionary* sheet, CCTexture2D* texture)
{
    auto* frames = dynamic_cast<CCDictionary*>(sheet->objectForKey("frames"));
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(frames, element)
    {
        if (!dynamic_cast<CCDictionary*>(element->getObject()))
            continue;
        const std::string name(element->getStrKey(), element->getStrKeyLength());
        CCSpriteFrame* frame = cache->spriteFrameByName(name.c_str());
        check(frame != nullptr);
        check(frame->getTexture() == texture);
        auto* copy = static_cast<CCSpriteFrame*>(frame->copy());
        const CCRect& a = copy->getRectInPixels();
        const CCRect& b = frame->getRectInPixels();
        check(copy->retainCount() == 1);
        check(fuzz::sameFloat(a.origin.x, b.origin.x) && fuzz::sameFloat(a.size.height, b.size.height));
        check(copy->isRotated() == frame->isRotated());
        copy->release();
    }
}

} // namespace

extern "C" int ENGINE_SPRITE_FRAMES_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::SpriteFuzzSession session({{kListName, bytes}});

    CCDictionary* sheet = ccPlistDictionaryFromXml(bytes.data(), bytes.size());
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    auto* texture = new CCTexture2D();
    const bool readable = readableFormat(sheet);
    const unsigned int expected = readable ? frameEntries(sheet) : 0;

    cache->addSpriteFramesWithDictionary(sheet, texture);
    check(cache->frameCount() == expected);
    if (readable)
        checkFrames(cache, sheet, texture);
    const unsigned int aliases = cache->aliasCount();

    cache->addSpriteFramesWithDictionary(sheet, texture);
    cache->addSpriteFramesWithFileTexture(kListName, nullptr);
    check(cache->frameCount() == expected && cache->aliasCount() == aliases);
    check(cache->isFileLoaded(kListName) == readable);

    cache->removeSpriteFramesFromFile(kListName);
    check(cache->frameCount() == 0 && !cache->isFileLoaded(kListName));

    cache->addSpriteFramesWithFile(kListName);
    check(cache->frameCount() == 0 && !cache->isFileLoaded(kListName));

    cache->addSpriteFramesWithFileTexture(kListName, nullptr);
    check(cache->frameCount() == expected);
    if (readable)
        checkFrames(cache, sheet, nullptr);
    cache->removeUnusedSpriteFrames();
    // The list stays recorded only when no frame went.
    check(cache->frameCount() == 0 && cache->isFileLoaded(kListName) == (readable && expected == 0));

    cache->removeSpriteFrames();
    check(cache->aliasCount() == 0);
    texture->release();
    sheet->release();
    return 0;
}
