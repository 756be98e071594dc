/*
 * Keeps sprite frames by name and fills itself from property lists that describe sprite sheets. A
 * load checks the list's format, finds the sheet's texture and has addFrames turn the entries into
 * frames, with aliases kept in a second dictionary that maps a name to a frame name. A set of list
 * names, spelled as the caller gave them, stops a list from being read twice, so removals that
 * should allow a reload also have to drop names from that set. Lookups try the frames first and
 * the aliases second. The dictionaries are created by init, which must run before anything else is
 * called.
 */
#include "sprite_nodes/CCSpriteFrameCache.h"

#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCGeometryText.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTextureCache.h"

#include <cmath>
#include <string>

namespace engine2d {

namespace {

// Holds the reference from new. It is null before the first access and again after a purge, and
// the next access then builds an empty cache.
CCSpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

// Readers of property-list values. A value of another kind than the one
// asked for counts as missing.
CCString* stringFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCString*>(dict->objectForKey(key)) : nullptr;
}

// These readers accept a null dictionary, so lookups can be nested without checks: a missing
// "metadata" gives null here, and intFor on that null gives 0.
CCDictionary* dictionaryFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCDictionary*>(dict->objectForKey(key)) : nullptr;
}

CCArray* arrayFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCArray*>(dict->objectForKey(key)) : nullptr;
}

// Never null, so callers may parse or dereference the result directly. The text belongs to the
// CCString in the dictionary and is usable only while that string lives.
const char* textFor(CCDictionary* dict, const char* key)
{
    CCString* value = stringFor(dict, key);
    return value ? value->getCString() : "";
}

float floatFor(CCDictionary* dict, const char* key)
{
    CCString* value = stringFor(dict, key);
    return value ? value->floatValue() : 0.0f;
}

int intFor(CCDictionary* dict, const char* key)
{
    CCString* value = stringFor(dict, key);
    return value ? value->intValue() : 0;
}

bool boolFor(CCDictionary* dict, const char* key)
{
    CCString* value = stringFor(dict, key);
    return value && value->boolValue();
}

// The absolute value of a whole number, as a size (the smallest int has no
// int of the opposite sign).
float absoluteSize(int value)
{
    return std::fabs(static_cast<float>(value));
}

// The image of a sheet whose list names none: the list's name with the
// extension of its file name replaced by ".png" ("pack.old/sheet" gives
// "pack.old/sheet.png").
std::string defaultTexturePath(const std::string& plist)
{
    const size_t slash = plist.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = plist.rfind('.');
    // A dot counts only inside the file name. For "ui/sheet.plist" the name starts at 3 and the
    // dot is at 8, giving "ui/sheet.png"; for "pack.old/sheet" the dot at 4 lies before the name
    // start at 9, so nothing is cut.
    std::string path = (dot != std::string::npos && dot >= nameStart) ? plist.substr(0, dot) : plist;
    return path + ".png";
}

} // namespace

CCSpriteFrameCache::~CCSpriteFrameCache()
{
    CC_SAFE_RELEASE(m_pSpriteFrames);
    CC_SAFE_RELEASE(m_pSpriteFramesAliases);
}

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache()
{
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new CCSpriteFrameCache();
        s_sharedSpriteFrameCache->init();
    }
    return s_sharedSpriteFrameCache;
}

// Drops only the cache's own reference; frames retained elsewhere live on, but a new cache does
// not know them.
void CCSpriteFrameCache::purgeSharedSpriteFrameCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedSpriteFrameCache);
}

bool CCSpriteFrameCache::init()
{
    CC_SAFE_RELEASE(m_pSpriteFrames);
    CC_SAFE_RELEASE(m_pSpriteFramesAliases);
    m_pSpriteFrames = new CCDictionary();
    m_pSpriteFramesAliases = new CCDictionary();
    m_loadedFileNames.clear();
    return true;
}

// Returns 0 to 3 for a format addFrames can read and -1 for anything else. A list without metadata
// or without a format entry reads as format 0.
int CCSpriteFrameCache::sheetFormat(CCDictionary* dictionary)
{
    const int format = intFor(dictionaryFor(dictionary, "metadata"), "format");
    return format >= 0 && format <= 3 ? format : -1;
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture)
{
    const int format = sheetFormat(dictionary);
    if (format >= 0) {
        addFrames(dictionary, texture, format);
    }
}

// Expects a format already checked by sheetFormat, since its last branch treats whatever is not 0,
// 1 or 2 as format 3. Frames already in the cache are kept, so loading a list again only fills in
// the names that are missing.
void CCSpriteFrameCache::addFrames(CCDictionary* dictionary, CCTexture2D* texture, int format)
{
    CCDictionary* framesDict = dictionaryFor(dictionary, "frames");
    // The loop reads string keys, so a dictionary keyed in another way is turned away here.
    if (!framesDict || framesDict->m_eDictType != CCDictionary::kCCDictStr) {
        return;
    }

    CCDictElement* element = nullptr;
    CCDICT_FOREACH(framesDict, element)
    {
        auto* frameDict = dynamic_cast<CCDictionary*>(element->getObject());
        if (!frameDict) {
            continue; // no frame dictionary: no frame
        }
        const std::string name(element->getStrKey(), element->getStrKeyLength());
        if (m_pSpriteFrames->objectForKey(name)) {
            continue; // the frame stored first stays; this entry is not read
        }

        CCRect rect;
        bool rotated = false;
        CCPoint offset;
        CCSize originalSize;
        // Format 0 stores separate numbers. Original sizes may carry a minus sign, which is
        // dropped: -64 gives 64.
        if (format == 0) {
            rect = CCRect(floatFor(frameDict, "x"), floatFor(frameDict, "y"), floatFor(frameDict, "width"),
                          floatFor(frameDict, "height"));
            offset = CCPoint(floatFor(frameDict, "offsetX"), floatFor(frameDict, "offsetY"));
            originalSize = CCSize(absoluteSize(intFor(frameDict, "originalWidth")),
                                  absoluteSize(intFor(frameDict, "originalHeight")));
        } else if (format == 1 || format == 2) {
            // Formats 1 and 2 store geometry as text and share their keys. Only format 2 honours
            // "rotated"; in format 1 the entry is ignored.
            rect = CCRectFromString(textFor(frameDict, "frame"));
            rotated = format == 2 && boolFor(frameDict, "rotated");
            offset = CCPointFromString(textFor(frameDict, "offset"));
            originalSize = CCSizeFromString(textFor(frameDict, "sourceSize"));
        } else {
            // Format 3 takes the position from "textureRect" but the size from "spriteSize". A
            // textureRect at (10, 20) sized 30 x 40 with a spriteSize of 40 x 30 gives the
            // rectangle (10, 20, 40, 30).
            const CCSize spriteSize = CCSizeFromString(textFor(frameDict, "spriteSize"));
            const CCRect textureRect = CCRectFromString(textFor(frameDict, "textureRect"));
            rect = CCRect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
            offset = CCPointFromString(textFor(frameDict, "spriteOffset"));
            originalSize = CCSizeFromString(textFor(frameDict, "spriteSourceSize"));
            rotated = boolFor(frameDict, "textureRotated");

            // Every alias points to the frame's name through one string.
            auto* frameName = new CCString(name);
            CCObject* alias = nullptr;
            CCARRAY_FOREACH(arrayFor(frameDict, "aliases"), alias)
            {
                if (auto* aliasName = dynamic_cast<CCString*>(alias)) {
                    m_pSpriteFramesAliases->setObject(frameName, aliasName->m_sString);
                }
            }
            // Gives up the reference from new. The alias entries keep the string alive; without
            // aliases it is freed here.
            frameName->release();
        }

        // The list's values go in as pixels, and the frame derives its points from the current
        // scale factor.
        auto* frame = new CCSpriteFrame();
        frame->initWithTextureFull(texture, rect, rotated, offset, originalSize);
        m_pSpriteFrames->setObject(frame, name);
        frame->release();
    }
}

// The list name is recorded only once the texture has loaded, so a call that failed for want of
// its image can be repeated later.
void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist)
{
    if (!plist || m_loadedFileNames.count(plist)) {
        return;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    const std::string fullPath = files->fullPathForFilename(plist);
    CCDictionary* dictionary = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    const int format = sheetFormat(dictionary);
    if (format >= 0) {
        std::string texturePath;
        const char* textureFileName = textFor(dictionaryFor(dictionary, "metadata"), "textureFileName");
        if (*textureFileName) {
            // A texture named in the metadata is located relative to the list, not to the working
            // directory.
            texturePath = files->fullPathFromRelativeFile(textureFileName, plist);
        } else {
            texturePath = defaultTexturePath(plist);
        }
        if (CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePath.c_str())) {
            addFrames(dictionary, texture, format);
            m_loadedFileNames.insert(plist);
        }
    }
    // The dictionary arrives owned by the caller, not autoreleased, so it is released whether or
    // not frames were added.
    CC_SAFE_RELEASE(dictionary);
}

// Shares the set of loaded names with addSpriteFramesWithFile: a list loaded through either one is
// not read again here, even when another texture is passed.
void CCSpriteFrameCache::addSpriteFramesWithFileTexture(const char* plist, CCTexture2D* texture)
{
    if (!plist || m_loadedFileNames.count(plist)) {
        return;
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    CCDictionary* dictionary = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    const int format = sheetFormat(dictionary);
    if (format >= 0) {
        addFrames(dictionary, texture, format);
        m_loadedFileNames.insert(plist);
    }
    CC_SAFE_RELEASE(dictionary);
}

// The image is loaded before the list is looked at, so when it cannot be loaded the list is
// neither read nor recorded as loaded.
void CCSpriteFrameCache::addSpriteFramesWithFileTextureName(const char* plist, const char* textureFileName)
{
    if (!plist) {
        return;
    }
    if (CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(textureFileName)) {
        addSpriteFramesWithFileTexture(plist, texture);
    }
}

// Unlike addFrames, this does not check whether the name is already taken. A null frame or name is
// ignored.
void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const char* frameName)
{
    if (frame && frameName) {
        m_pSpriteFrames->setObject(frame, frameName);
    }
}

// The casts need no check because this code puts only frames into the first dictionary and only
// strings into the second. An alias whose frame has been removed gives null. The caller gets no
// reference of its own and must retain a frame it wants to keep past its removal from the cache.
CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const char* name)
{
    if (!name) {
        return nullptr;
    }
    if (auto* frame = static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(name))) {
        return frame;
    }
    // An alias is followed once, never through a second alias.
    if (auto* frameName = static_cast<CCString*>(m_pSpriteFramesAliases->objectForKey(name))) {
        return static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(frameName->m_sString));
    }
    return nullptr;
}

void CCSpriteFrameCache::removeSpriteFrames()
{
    m_pSpriteFrames->removeAllObjects();
    m_pSpriteFramesAliases->removeAllObjects();
    m_loadedFileNames.clear();
}

// A retain count of 1 means that only this dictionary still holds the frame. The cache does not
// record which list a frame came from, so one removal forgets all the list names; loading a list
// again then restores its missing frames and leaves the others alone. Aliases stay.
void CCSpriteFrameCache::removeUnusedSpriteFrames()
{
    bool removed = false;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pSpriteFrames, element)
    {
        if (element->getObject()->retainCount() == 1) {
            m_pSpriteFrames->removeObjectForElement(element);
            removed = true;
        }
    }
    if (removed) {
        m_loadedFileNames.clear();
    }
}

// For an alias, both the frame it points to and that alias go. Other aliases of the same frame
// remain and look up to null until a frame of that name is added again. The list names are
// forgotten so that the frame can be loaded again.
void CCSpriteFrameCache::removeSpriteFrameByName(const char* name)
{
    if (!name) {
        return;
    }
    if (auto* frameName = static_cast<CCString*>(m_pSpriteFramesAliases->objectForKey(name))) {
        const std::string target = frameName->m_sString; // the alias goes below
        m_pSpriteFrames->removeObjectForKey(target);
        m_pSpriteFramesAliases->removeObjectForKey(name);
    } else {
        m_pSpriteFrames->removeObjectForKey(name);
    }
    m_loadedFileNames.clear();
}

// Reads the list again to learn its frame names, because the cache keeps no record of them. Only
// this list's name is forgotten, and it must be spelled as it was when loaded.
void CCSpriteFrameCache::removeSpriteFramesFromFile(const char* plist)
{
    if (!plist) {
        return;
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    CCDictionary* dictionary = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    removeSpriteFramesFromDictionary(dictionary);
    m_loadedFileNames.erase(plist);
    CC_SAFE_RELEASE(dictionary);
}

// Matches by name alone: a frame stored under a listed name goes even if it came from another
// sheet. Aliases are not touched.
void CCSpriteFrameCache::removeSpriteFramesFromDictionary(CCDictionary* dictionary)
{
    CCDictionary* framesDict = dictionaryFor(dictionary, "frames");
    if (!framesDict || framesDict->m_eDictType != CCDictionary::kCCDictStr) {
        return;
    }
    auto* keys = new CCArray();
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(framesDict, element)
    {
        const std::string name(element->getStrKey(), element->getStrKeyLength());
        if (m_pSpriteFrames->objectForKey(name)) {
            auto* key = new CCString(name);
            keys->addObject(key);
            key->release();
        }
    }
    m_pSpriteFrames->removeObjectsForKeys(keys);
    keys->release();
}

// Keys are gathered first and removed afterwards, so the dictionary does not change while it is
// being walked. The comparison goes through getTexture, so a frame that has only a file name is
// resolved through the texture cache, which may load its image.
void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture)
{
    auto* keys = new CCArray();
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pSpriteFrames, element)
    {
        auto* frame = static_cast<CCSpriteFrame*>(element->getObject());
        if (frame->getTexture() == texture) {
            auto* key = new CCString(std::string(element->getStrKey(), element->getStrKeyLength()));
            keys->addObject(key);
            key->release();
        }
    }
    m_pSpriteFrames->removeObjectsForKeys(keys);
    keys->release();
}

// Compares the name as spelled, not the full path, so the same list under another spelling counts
// as not loaded.
bool CCSpriteFrameCache::isFileLoaded(const char* plist) const
{
    return plist && m_loadedFileNames.count(plist) > 0;
}

unsigned int CCSpriteFrameCache::frameCount() const
{
    return m_pSpriteFrames->count();
}

// Counts alias names, not the frames behind them: three aliases of one frame count as 3.
unsigned int CCSpriteFrameCache::aliasCount() const
{
    return m_pSpriteFramesAliases->count();
}

} // namespace engine2d
