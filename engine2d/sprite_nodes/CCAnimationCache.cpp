/*
 * Keeps animations in a dictionary by name and fills it from property lists. A file is read into a
 * dictionary, its sprite sheets are loaded, and the list's format picks the parser. The sheets
 * come first because both parsers look up sprite frames in the frame cache. Each parser collects
 * its steps in a temporary array, has an animation copy them, stores that through addAnimation and
 * releases its own references. init must run before any other use, since the methods call the
 * dictionary without a null check; the shared instance does this on creation.
 */
#include "sprite_nodes/CCAnimationCache.h"

#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"

#include <string>

namespace engine2d {

namespace {

// Holds the one reference gained from new. Purging drops it and sets the pointer to null, which is
// what makes the next use build another cache.
CCAnimationCache* s_sharedAnimationCache = nullptr;

// Readers of property-list values. A value of another kind than the one
// asked for counts as missing.
CCString* stringFor(CCDictionary* dict, const char* key)
{
    // A null dictionary, an unknown key and a value of another class all end as null, so callers
    // need one test only.
    return dict ? dynamic_cast<CCString*>(dict->objectForKey(key)) : nullptr;
}

CCDictionary* dictionaryFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCDictionary*>(dict->objectForKey(key)) : nullptr;
}

CCArray* arrayFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCArray*>(dict->objectForKey(key)) : nullptr;
}

// Zero stands for a missing number. An animation without its delay entry therefore still loads,
// with a duration of 0 seconds.
float floatFor(CCDictionary* dict, const char* key)
{
    CCString* value = stringFor(dict, key);
    return value ? value->floatValue() : 0.0f;
}

// Walks the entries of a dictionary with string keys (the only kind a
// property list gives) whose value is a dictionary.
template <class Visit>
void forEachDictionaryEntry(CCDictionary* dict, Visit visit)
{
    // The key is read below as a string, which holds only for a dictionary of this type.
    if (!dict || dict->m_eDictType != CCDictionary::kCCDictStr) {
        return;
    }
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(dict, element)
    {
        if (auto* value = dynamic_cast<CCDictionary*>(element->getObject())) {
            // The visitor gets its own copy of the key. A return inside it ends that one entry,
            // and the walk goes on with the next.
            visit(std::string(element->getStrKey(), element->getStrKeyLength()), value);
        }
    }
}

} // namespace

CCAnimationCache::~CCAnimationCache()
{
    CC_SAFE_RELEASE(m_pAnimations);
}

CCAnimationCache* CCAnimationCache::sharedAnimationCache()
{
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new CCAnimationCache();
        // The constructor leaves the dictionary null, so the instance is usable only after this
        // call.
        s_sharedAnimationCache->init();
    }
    return s_sharedAnimationCache;
}

void CCAnimationCache::purgeSharedAnimationCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedAnimationCache);
}

bool CCAnimationCache::init()
{
    // A second init drops the animations stored so far.
    CC_SAFE_RELEASE(m_pAnimations);
    m_pAnimations = new CCDictionary();
    return true;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const char* name)
{
    if (animation && name) {
        m_pAnimations->setObject(animation, name);
    }
}

void CCAnimationCache::removeAnimationByName(const char* name)
{
    if (name) {
        m_pAnimations->removeObjectForKey(name);
    }
}

CCAnimation* CCAnimationCache::animationByName(const char* name)
{
    // The cast needs no check because addAnimation, the only place that writes to the dictionary,
    // accepts nothing but animations.
    return name ? static_cast<CCAnimation*>(m_pAnimations->objectForKey(name)) : nullptr;
}

unsigned int CCAnimationCache::animationCount() const
{
    return m_pAnimations->count();
}

void CCAnimationCache::addAnimationsWithFile(const char* plist)
{
    if (!plist) {
        return;
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    // The dictionary arrives with a reference that this method has to release once the animations
    // are added.
    CCDictionary* dictionary = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    // Passes the name as the caller gave it, not the full path; sheet names are resolved against
    // it.
    addAnimationsWithDictionary(dictionary, plist);
    CC_SAFE_RELEASE(dictionary);
}

void CCAnimationCache::addAnimationsWithDictionary(CCDictionary* dictionary, const char* plist)
{
    // Without this entry the method ends before any sheet is loaded. The lookup also accepts a
    // null dictionary.
    CCDictionary* animations = dictionaryFor(dictionary, "animations");
    if (!animations) {
        return;
    }

    int format = 1;
    if (CCDictionary* properties = dictionaryFor(dictionary, "properties")) {
        CCString* formatText = stringFor(properties, "format");
        // Zero matches neither parser. The sheets below are still loaded, but no animation is
        // added; an unknown format such as 3 ends the same way.
        format = formatText ? formatText->intValue() : 0;

        CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        CCObject* item = nullptr;
        CCARRAY_FOREACH(arrayFor(properties, "spritesheets"), item)
        {
            auto* sheet = dynamic_cast<CCString*>(item);
            if (!sheet) {
                continue;
            }
            if (plist) {
                frameCache->addSpriteFramesWithFile(files->fullPathFromRelativeFile(sheet->getCString(), plist));
            } else {
                frameCache->addSpriteFramesWithFile(sheet->getCString());
            }
        }
    }

    if (format == 1) {
        parseVersion1(animations);
    } else if (format == 2) {
        parseVersion2(animations);
    }
}

// Gives every found frame one delay unit. With a delay of 0.5 and three names of which one is
// unknown, two steps remain, and a pass lasts 2 x 0.5 = 1 second.
void CCAnimationCache::parseVersion1(CCDictionary* animations)
{
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
    forEachDictionaryEntry(animations, [&](const std::string& name, CCDictionary* animationDict) {
        CCArray* frameNames = arrayFor(animationDict, "frames");
        if (!frameNames) {
            return;
        }
        auto* steps = new CCArray(frameNames->count());
        CCObject* item = nullptr;
        CCARRAY_FOREACH(frameNames, item)
        {
            auto* frameName = dynamic_cast<CCString*>(item);
            CCSpriteFrame* spriteFrame = frameName ? frameCache->spriteFrameByName(frameName->getCString()) : nullptr;
            if (!spriteFrame) {
                continue;
            }
            auto* step = new CCAnimationFrame();
            step->initWithSpriteFrame(spriteFrame, 1.0f, nullptr);
            steps->addObject(step);
            step->release();
        }
        if (steps->count() > 0) {
            // The animation copies the steps, so the temporary array can be released afterwards.
            addAnimation(CCAnimation::createWithAnimationFrames(steps, floatFor(animationDict, "delay"), 1),
                         name.c_str());
        }
        steps->release();
    });
}

// Takes the delay units from each frame entry. Steps of 1 and 3 units with 0.2 seconds per unit
// give a pass of 4 x 0.2 = 0.8 seconds.
void CCAnimationCache::parseVersion2(CCDictionary* animations)
{
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
    forEachDictionaryEntry(animations, [&](const std::string& name, CCDictionary* animationDict) {
        CCString* loopsText = stringFor(animationDict, "loops");
        // The text is read as a signed number and then cast, so a negative value wraps: -1 becomes
        // the largest unsigned int.
        const unsigned int loops =
            loopsText && loopsText->length() > 0 ? static_cast<unsigned int>(loopsText->intValue()) : 1u;
        CCString* restoreText = stringFor(animationDict, "restoreOriginalFrame");
        const bool restoreOriginalFrame = restoreText && restoreText->boolValue();
        CCArray* frameDicts = arrayFor(animationDict, "frames");
        if (!frameDicts) {
            return;
        }

        auto* steps = new CCArray(frameDicts->count());
        CCObject* item = nullptr;
        CCARRAY_FOREACH(frameDicts, item)
        {
            auto* frameDict = dynamic_cast<CCDictionary*>(item);
            if (!frameDict) {
                continue;
            }
            CCString* frameName = stringFor(frameDict, "spriteframe");
            CCSpriteFrame* spriteFrame = frameCache->spriteFrameByName(frameName ? frameName->getCString() : "");
            if (!spriteFrame) {
                continue;
            }
            auto* step = new CCAnimationFrame();
            step->initWithSpriteFrame(spriteFrame, floatFor(frameDict, "delayUnits"),
                                      dictionaryFor(frameDict, "notification"));
            steps->addObject(step);
            step->release();
        }

        auto* animation = new CCAnimation();
        animation->initWithAnimationFrames(steps, floatFor(animationDict, "delayPerUnit"), loops);
        animation->setRestoreOriginalFrame(restoreOriginalFrame);
        addAnimation(animation, name.c_str());
        // Gives up the reference from new; the cache's own reference keeps the animation alive.
        animation->release();
        steps->release();
    });
}

} // namespace engine2d
