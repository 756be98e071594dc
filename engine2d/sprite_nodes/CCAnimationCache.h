// The process-wide registry of animations by name.
//
// Besides animations that callers build and store, it reads animation
// property lists: a dictionary with "animations" (animation name ->
// animation dictionary) and an optional "properties" dictionary with
// "format" (a list without "properties" is format 1; with "properties" but
// no "format" it adds nothing) and "spritesheets", the sheets to load into
// the sprite-frame cache first, named relative to the list. The steps of
// the animations name sprite frames, which are looked up in the sprite-frame
// cache; names found nowhere are left out.
//   format 1: "frames" (array of frame names) and "delay" (seconds per
//             unit); each step 1 delay unit; 1 loop. An animation none of
//             whose frames is found is not stored.
//   format 2: "frames" (array of dictionaries with "spriteframe",
//             "delayUnits" and an optional "notification" dictionary, the
//             step's user info), "delayPerUnit", "loops" (1 when missing or
//             empty) and the boolean "restoreOriginalFrame". Stored even
//             without any step found.
// Property lists are outside input: a value of the wrong kind counts as
// missing. Loading an animation under a stored name replaces it. Nothing is
// printed or reported. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCAnimation;
class CCDictionary;

class CCAnimationCache : public CCObject {
public:
    CCAnimationCache() = default;
    ~CCAnimationCache() override;
    CCAnimationCache(const CCAnimationCache&) = delete;
    CCAnimationCache& operator=(const CCAnimationCache&) = delete;

    // The cache, created on first use.
    static CCAnimationCache* sharedAnimationCache();
    // Releases the cache; the next use creates a new, empty one. Animations
    // retained elsewhere live on.
    static void purgeSharedAnimationCache();

    // An empty cache; true.
    bool init();

    // Stores the animation under the name (retained), replacing another.
    void addAnimation(CCAnimation* animation, const char* name);
    // Removes the animation of that name; null or an unknown name: nothing.
    void removeAnimationByName(const char* name);
    // The animation of that name or null. Not retained for the caller.
    CCAnimation* animationByName(const char* name);
    // Number of animations stored.
    unsigned int animationCount() const;

    // Reads the property list and adds its animations.
    void addAnimationsWithFile(const char* plist);
    // Loads the list's sprite sheets (relative to the list's name when one
    // is given, else as named) and adds its animations.
    void addAnimationsWithDictionary(CCDictionary* dictionary, const char* plist = nullptr);
    // The animations of an "animations" dictionary in format 1 and 2.
    void parseVersion1(CCDictionary* animations);
    void parseVersion2(CCDictionary* animations);

private:
    CCDictionary* m_pAnimations = nullptr;
};

} // namespace engine2d
