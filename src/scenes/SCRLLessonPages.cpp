/*
 * Carries a lesson's page images through the shared texture cache, from choosing the files to
 * removing their textures. The list from pageFiles is meant for prepare, which keeps it as full
 * paths in m_files; ready, cachedBytes and letGo then use those same strings as cache keys. ready
 * only asks the cache and moves nothing forward, so it can be called repeatedly while a launch
 * waits.
 */
#include "SCRLLessonPages.h"

#include "SCRLGameInfo.h"
#include "ScoreGlance.h"

#include "platform/CCFileUtils.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <algorithm>
#include <set>
#include <utility>

using engine2d::CCFileUtils;
using engine2d::CCTexture2D;
using engine2d::CCTextureCache;

namespace {

// The wait before the pages are said ready; none unless set (see setPagesHold).
scrl::PagesHold s_hold = nullptr;

} // namespace

scrl::PagesHold scrl::setPagesHold(PagesHold hold)
{
    return std::exchange(s_hold, hold);
}

std::vector<std::string> SCRLLessonPages::pageFiles(const SCRLGameInfo& record)
{
    SCRLGameInfo copy = record;
    if (copy.DetectBundleFiles() < 0)
        return {};
    std::vector<std::string> files = copy.getImageNames();
    ScoreGlance glance;
    // The cut needs a successful glance and a page count above 0: with 5 images and 3 pages the
    // first 3 stay, with 2 images both stay.
    if (glanceAtScore(copy.scorePath, copy.zmlScore, glance) && glance.pages > 0 &&
        files.size() > static_cast<size_t>(glance.pages))
        files.resize(static_cast<size_t>(glance.pages));
    return files;
}

void SCRLLessonPages::prepare(std::vector<std::string> files)
{
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    // Resolved before the comparison because m_files holds full paths; an unresolved name would
    // miss its match and a page still wanted would be dropped.
    for (std::string& file : files)
        file = utils->fullPathForFilename(file.c_str());
    const std::set<std::string> wanted(files.begin(), files.end());
    std::vector<std::string> before;
    for (const std::string& file : m_files) {
        if (wanted.count(file) == 0)
            before.push_back(file);
    }
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // Cancelled before the removal, so that a page still in preparation is not cached after its
    // key was removed.
    cache->cancelPreparedImages(before);
    drop(before);
    m_files = std::move(files);
    m_asked = std::chrono::steady_clock::now();
    for (const std::string& file : m_files)
        cache->prepareImage(file.c_str());
}

bool SCRLLessonPages::ready() const
{
    if (s_hold && !m_files.empty() &&
        std::chrono::steady_clock::now() - m_asked < std::chrono::milliseconds(s_hold()))
        return false;
    const CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    return std::none_of(m_files.begin(), m_files.end(),
                        [cache](const std::string& file) { return cache->isPreparing(file.c_str()); });
}

void SCRLLessonPages::callOff()
{
    CCTextureCache::sharedTextureCache()->cancelPreparedImages(m_files);
    letGo();
}

void SCRLLessonPages::letGo()
{
    letGo(m_keptBytes);
}

void SCRLLessonPages::letGo(size_t keptBytes)
{
    CCTextureCache::sharedTextureCache()->cancelPreparedImages(m_files);
    // All or nothing: a total exactly at the bound keeps every page, one byte more drops them all.
    if (cachedBytes() > keptBytes)
        drop(m_files);
}

size_t SCRLLessonPages::cachedBytes() const
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    size_t bytes = 0;
    for (const std::string& file : m_files) {
        if (CCTexture2D* texture = cache->textureForKey(file.c_str())) {
            // A negative bit count adds 0 instead of wrapping to a huge size. A page of 2000 by
            // 2000 at 32 bits counts 16,000,000 bytes.
            const int bits = std::max(texture->bitsPerPixelForOwnFormat(), 0);
            bytes += size_t(texture->getPixelsWide()) * texture->getPixelsHigh() * static_cast<size_t>(bits) / 8;
        }
    }
    return bytes;
}

void SCRLLessonPages::drop(const std::vector<std::string>& files)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (const std::string& file : files)
        cache->removeTextureForKey(file.c_str());
}
