// The process-wide registry of sprite frames by name.
//
// Frames arrive one by one (addSpriteFrame) or from sprite sheets: a
// texture and a property list naming the images packed into it. A sheet's
// list is a dictionary with "frames" (frame name -> frame dictionary) and
// an optional "metadata" dictionary with "format" (0-3, missing: 0) and
// "textureFileName" (the sheet's image, relative to the list). The formats
// differ in how a frame dictionary gives its rectangle, rotation, offset
// and original size, all in pixels:
//   0: "x", "y", "width", "height", "offsetX", "offsetY" and the whole
//      numbers "originalWidth", "originalHeight" (their absolute values);
//      never rotated;
//   1: "frame" {{x,y},{w,h}}, "offset" {x,y}, "sourceSize" {w,h}; never
//      rotated;
//   2: as 1, with the boolean "rotated";
//   3: "textureRect" (its origin only), "spriteSize", "spriteOffset",
//      "spriteSourceSize", the boolean "textureRotated" and "aliases", an
//      array of further names under which the frame is found.
// Property lists are outside input: a value of the wrong kind (a string
// where a dictionary belongs, a dictionary among alias names) counts as
// missing, missing numbers and malformed texts read as zero, and the frame
// is still added. A sheet whose format is none of 0-3 is refused whole.
//
// The first frame stored under a name stays: a later sheet's entry of that
// name is skipped with its aliases, while addSpriteFrame replaces. The
// names of the lists loaded (as the callers gave them) are recorded so a
// list is read once; every removal by name and every removal of unused
// frames forgets them, so the next load reads the list again and adds the
// frames that are no longer cached.
//
// Nothing is printed and nothing is reported. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <set>
#include <string>

namespace engine2d {

class CCDictionary;
class CCSpriteFrame;
class CCTexture2D;

class CCSpriteFrameCache : public CCObject {
public:
    CCSpriteFrameCache() = default;
    ~CCSpriteFrameCache() override;
    CCSpriteFrameCache(const CCSpriteFrameCache&) = delete;
    CCSpriteFrameCache& operator=(const CCSpriteFrameCache&) = delete;

    // The cache, created on first use.
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    // Releases the cache; the next use creates a new, empty one. Frames
    // retained elsewhere live on.
    static void purgeSharedSpriteFrameCache();

    // Empty frames, aliases and loaded files; true.
    bool init();

    // Loads the sheet of the property list with its own texture: the list's
    // "textureFileName" (relative to the list), else the list's name with
    // its file extension replaced by ".png" (or ".png" appended when the
    // file name has none). Without a texture nothing is added or recorded.
    void addSpriteFramesWithFile(const char* plist);
    // Loads the sheet for the texture given (null: frames without texture)
    // and records the list.
    void addSpriteFramesWithFileTexture(const char* plist, CCTexture2D* texture);
    // Loads the image through the texture cache (even when the list is
    // recorded already), then as above; nothing when it cannot be loaded.
    void addSpriteFramesWithFileTextureName(const char* plist, const char* textureFileName);
    // Adds the frames of a property list already read, for the texture.
    void addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture);

    // Stores the frame under the name, replacing another frame stored there.
    void addSpriteFrame(CCSpriteFrame* frame, const char* frameName);
    // The frame of that name, else the frame an alias of that name points
    // to, else null. Not retained for the caller.
    CCSpriteFrame* spriteFrameByName(const char* name);

    // Empties the frames, the aliases and the loaded files.
    void removeSpriteFrames();
    // Removes every frame nothing else retains; when any went, the loaded
    // files are forgotten. Aliases stay.
    void removeUnusedSpriteFrames();
    // Removes the frame an alias of that name points to, with the alias, or
    // else the frame of that name; the loaded files are forgotten in any
    // case. Null: nothing.
    void removeSpriteFrameByName(const char* name);
    // Removes the frames the list names and forgets the list.
    void removeSpriteFramesFromFile(const char* plist);
    // Removes the frames named in the dictionary's "frames".
    void removeSpriteFramesFromDictionary(CCDictionary* dictionary);
    // Removes every frame whose texture is that one; frames known by a file
    // name ask the texture cache for theirs (which may load the image).
    void removeSpriteFramesFromTexture(CCTexture2D* texture);

    // Whether the list's name is recorded as loaded.
    bool isFileLoaded(const char* plist) const;
    // Number of frames and of aliases stored.
    unsigned int frameCount() const;
    unsigned int aliasCount() const;

private:
    // The sheet's format, or -1 when it is none of those read.
    static int sheetFormat(CCDictionary* dictionary);
    void addFrames(CCDictionary* dictionary, CCTexture2D* texture, int format);

    CCDictionary* m_pSpriteFrames = nullptr;
    CCDictionary* m_pSpriteFramesAliases = nullptr;
    std::set<std::string> m_loadedFileNames;
};

} // namespace engine2d
