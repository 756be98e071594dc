// Feeds arbitrary bytes, read as an XML property list, to the animation
// cache: through addAnimationsWithDictionary (with and without a list name)
// and addAnimationsWithFile (the same bytes served as "anims/list.plist"
// from memory, beside a sprite sheet whose image is never found). The
// sprite-frame cache holds the frames "a", "c", "hero-1" and "hero-2" and
// those of the input's own "frames", if any. Checks:
//   - only names of the list's "animations" are stored, and only for
//     formats 1 and 2; a format-2 entry is stored exactly when it has a
//     "frames" array, a format-1 entry only with at least one step;
//   - every step holds a sprite frame; the total delay units are the sum
//     of the steps' (format 1: one each, 1 loop, no restoring);
//   - a copy of every animation has as many steps, the same totals, loops
//     and restore flag.
//
// The normal build compiles this file into engine2d_tests under another
// entry-point name, so a test can feed it the seeds.

#include "../engine_sprite_frames/SpriteFuzzSupport.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/linux/CCPlistXml.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"

#include <cstddef>
#include <cstdint>
#include <string>

#ifndef ENGINE_ANIMATIONS_FUZZ_ENTRY
#define ENGINE_ANIMATIONS_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

using namespace engine2d;
using engine2d::fuzz::check;
using engine2d::fuzz::sameFloat;

namespace {

const char* kListName = "anims/list.plist";

const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>2</integer></dict>
  <key>frames</key>
  <dict>
    <key>hero-3</key>
    <dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>
  </dict>
</dict>
</plist>
)";

// The list's format as the cache reads it: 1 without "properties", else
// its "format" (0 when missing).
int listFormat(CCDictionary* list)
{
    auto* properties = dynamic_cast<CCDictionary*>(list->objectForKey("properties"));
    if (!properties)
        return 1;
    auto* format = dynamic_cast<CCString*>(properties->objectForKey("format"));
    return format ? format->intValue() : 0;
}

void checkAnimation(CCAnimation* animation, int format)
{
    CCArray* steps = animation->getFrames();
    check(steps != nullptr);
    float total = 0.0f;
    for (unsigned int i = 0; i < steps->count(); ++i) {
        auto* step = dynamic_cast<CCAnimationFrame*>(steps->objectAtIndex(i));
        check(step != nullptr && step->getSpriteFrame() != nullptr);
        total += step->getDelayUnits();
    }
    check(sameFloat(animation->getTotalDelayUnits(), total));
    if (format == 1) {
        check(steps->count() > 0 && animation->getLoops() == 1 && !animation->getRestoreOriginalFrame());
        check(animation->getTotalDelayUnits() == static_cast<float>(steps->count()));
    }

    auto* copy = static_cast<CCAnimation*>(animation->copy());
    check(copy->getFrames()->count() == steps->count());
    check(sameFloat(copy->getTotalDelayUnits(), total) && sameFloat(copy->getDuration(), animation->getDuration()));
    check(copy->getLoops() == animation->getLoops());
    check(copy->getRestoreOriginalFrame() == animation->getRestoreOriginalFrame());
    copy->release();
}

void checkAnimations(CCAnimationCache* cache, CCDictionary* list)
{
    auto* animations = dynamic_cast<CCDictionary*>(list->objectForKey("animations"));
    const int format = listFormat(list);
    unsigned int stored = 0;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(animations, element)
    {
        const std::string name(element->getStrKey(), element->getStrKeyLength());
        CCAnimation* animation = cache->animationByName(name.c_str());
        auto* entry = dynamic_cast<CCDictionary*>(element->getObject());
        const bool hasFrames = entry && dynamic_cast<CCArray*>(entry->objectForKey("frames"));
        if (format == 2)
            check((animation != nullptr) == hasFrames);
        else if (format != 1)
            check(animation == nullptr);
        if (!animation)
            continue;
        check(hasFrames);
        checkAnimation(animation, format);
        ++stored;
    }
    check(cache->animationCount() == stored);
}

} // namespace

extern "C" int ENGINE_ANIMATIONS_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::SpriteFuzzSession session({{kListName, bytes}, {"anims/hero.plist", kSheet}, {"hero.plist", kSheet}});

    CCDictionary* list = ccPlistDictionaryFromXml(bytes.data(), bytes.size());
    auto* texture = new CCTexture2D();
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const char* name : {"a", "c", "hero-1", "hero-2"})
        frames->addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 4, 4)), name);
    frames->addSpriteFramesWithDictionary(list, texture);

    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    cache->addAnimationsWithDictionary(list, kListName);
    checkAnimations(cache, list);
    cache->addAnimationsWithDictionary(list, nullptr);
    checkAnimations(cache, list);
    cache->addAnimationsWithFile(kListName);
    checkAnimations(cache, list);

    auto* animations = dynamic_cast<CCDictionary*>(list->objectForKey("animations"));
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(animations, element)
    {
        cache->removeAnimationByName(std::string(element->getStrKey(), element->getStrKeyLength()).c_str());
    }
    check(cache->animationCount() == 0);

    texture->release();
    list->release();
    return 0;
}
