// What the sprite-frame and animation fuzz targets share: a session that
// gives one input a fresh autorelease pool and file utilities that serve a
// few files from memory (and nothing from disk, whatever names the input
// holds), and that purges the sprite-frame, animation and texture caches
// afterwards. No image is ever found, so no texture is loaded and no GL
// call is made; textures come from plain CCTexture2D objects.
#pragma once

#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTextureCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace engine2d::fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Equal floats, NaN equal to NaN (a sum computed twice in the same order).
inline bool sameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Files by exact name; every other name is missing.
class MemoryFileUtils : public CCFileUtilsLinux {
public:
    explicit MemoryFileUtils(std::map<std::string, std::string> files) : m_files(std::move(files)) {}

    // Makes a new instance the shared file utilities.
    static void install(std::map<std::string, std::string> files)
    {
        CCFileUtils::purgeFileUtils();
        auto* utils = new MemoryFileUtils(std::move(files));
        utils->init();
        s_sharedFileUtils = utils;
    }

    unsigned char* getFileData(const char* name, const char* mode, unsigned long* size) override
    {
        (void)mode;
        if (size)
            *size = 0;
        auto it = name ? m_files.find(name) : m_files.end();
        if (it == m_files.end())
            return nullptr;
        auto* data = new unsigned char[it->second.size() + 1];
        std::memcpy(data, it->second.data(), it->second.size());
        if (size)
            *size = it->second.size();
        return data;
    }
    bool isFileExist(const std::string& path) override { return m_files.count(path) > 0; }

protected:
    // Names are never looked up on disk: they stay as given.
    std::string getFullPathForDirectoryAndFilename(const std::string&, const std::string&) override
    {
        return std::string();
    }

private:
    std::map<std::string, std::string> m_files;
};

class SpriteFuzzSession {
public:
    explicit SpriteFuzzSession(std::map<std::string, std::string> files)
    {
        CCDirector::sharedDirector(); // its first pool goes below the session's
        CCPoolManager::sharedPoolManager()->push();
        MemoryFileUtils::install(std::move(files));
    }
    ~SpriteFuzzSession()
    {
        CCAnimationCache::purgeSharedAnimationCache();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCPoolManager::sharedPoolManager()->pop();
        CCFileUtils::purgeFileUtils();
    }
    SpriteFuzzSession(const SpriteFuzzSession&) = delete;
    SpriteFuzzSession& operator=(const SpriteFuzzSession&) = delete;
};

} // namespace engine2d::fuzz
