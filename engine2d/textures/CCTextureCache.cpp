#include "textures/CCTextureCache.h"

#include "CCDirector.h"
#include "CCScheduler.h"
#include "ccMacros.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "textures/CCTexture2D.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace engine2d {

namespace {

CCTextureCache* s_sharedTextureCache = nullptr;

// How a file is turned into a texture, from its own extension.
enum class FileKind { Image, PVR, ETC };

struct FileType {
    FileKind kind;
    CCImage::EImageFormat imageType;
    // One of the image extensions ("png", "jpg", "jpeg", "tif", "tiff",
    // "webp"); only those are loaded asynchronously.
    bool knownImage;
};

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file name's extensions: the last one and the one before it (each
// lower-cased, "" when absent). Folder names play no part.
void fileExtensions(const std::string& path, std::string* last, std::string* before)
{
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    last->clear();
    before->clear();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    *last = lowerCase(name.substr(dot + 1));
    name.erase(dot);
    dot = name.rfind('.');
    if (dot != std::string::npos) {
        *before = lowerCase(name.substr(dot + 1));
    }
}

FileType fileTypeOf(const std::string& path)
{
    std::string last;
    std::string before;
    fileExtensions(path, &last, &before);
    if (last == "pvr" || ((last == "ccz" || last == "gz") && before == "pvr")) {
        return {FileKind::PVR, CCImage::kFmtUnKnown, false};
    }
    if (last == "pkm") {
        return {FileKind::ETC, CCImage::kFmtUnKnown, false};
    }
    if (last == "png") {
        return {FileKind::Image, CCImage::kFmtPng, true};
    }
    if (last == "jpg" || last == "jpeg") {
        return {FileKind::Image, CCImage::kFmtJpg, true};
    }
    if (last == "tif" || last == "tiff") {
        return {FileKind::Image, CCImage::kFmtTiff, true};
    }
    if (last == "webp") {
        return {FileKind::Image, CCImage::kFmtWebp, true};
    }
    // The decoder recognises the format from the bytes.
    return {FileKind::Image, CCImage::kFmtUnKnown, false};
}

// The same file as an absolute path: the loader thread must not ask the
// file utilities to search (their path cache is main-thread state), and a
// name they could not find is read from the working folder, as on the main
// thread.
std::string absolutePath(const std::string& fullPath)
{
    if (fullPath.empty() || fullPath[0] == '/') {
        return fullPath;
    }
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return fullPath;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data()) + "/" + fullPath;
}

std::string fullPathFor(const char* name)
{
    return name ? CCFileUtils::sharedFileUtils()->fullPathForFilename(name) : std::string();
}

// The file's modification time, size and inode; false when it cannot be
// looked at (a key that names no file).
template <typename Stamp>
bool stampOf(const std::string& path, Stamp* stamp)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return false;
    }
    stamp->modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp->size = static_cast<long long>(info.st_size);
    stamp->inode = static_cast<unsigned long long>(info.st_ino);
    return true;
}

} // namespace

// ------------------------------------------------------------ the loader

namespace {

// One asynchronous request. Made and deleted on the main thread; the loader
// reads it between.
struct AsyncRequest {
    std::string key;      // the full path: the cache key
    std::string readPath; // the same file as an absolute path
    CCImage::EImageFormat imageType;
    bool knownImage;
    CCObject* target; // retained while the request is pending; may be null
    SEL_CallFuncO selector;
    // A file prepared ahead (prepareImage): completed by prepareStep, not by
    // the scheduler's step.
    bool prepared = false;
};

// One request handled by the loader: its image (decoded, or failed), or no
// image when the request was dropped. The image is released on the main
// thread in either case.
struct AsyncResult {
    AsyncRequest* request;
    CCImage* image;
    bool decoded;
};

} // namespace

struct CCTextureCache::AsyncLoader {
    // Guards the request queue, the quit flag and the busy flag.
    std::mutex requestMutex;
    // Wakes the loader: a request arrived, or quit was set.
    std::condition_variable wake;
    // Wakes waitForAsyncDecoding: the loader finished a request.
    std::condition_variable idle;
    std::deque<AsyncRequest*> requests;
    bool quit = false;
    bool busy = false;

    // Guards the result queues (never held together with requestMutex):
    // those of addImageAsync and those of prepareImage.
    std::mutex resultMutex;
    std::deque<AsyncResult*> results;
    std::deque<AsyncResult*> preparedResults;

    std::thread thread;

    // Main thread: a request for the loader.
    void push(AsyncRequest* request)
    {
        {
            std::lock_guard<std::mutex> lock(requestMutex);
            requests.push_back(request);
        }
        wake.notify_one();
    }

    // The loader thread's body: one request after the other until quit.
    void run()
    {
        for (;;) {
            AsyncRequest* request = nullptr;
            {
                std::unique_lock<std::mutex> lock(requestMutex);
                wake.wait(lock, [this] { return quit || !requests.empty(); });
                if (quit) {
                    return;
                }
                request = requests.front();
                requests.pop_front();
                busy = true;
            }

            auto* result = new AsyncResult{request, nullptr, false};
            if (request->knownImage) {
                result->image = new CCImage();
                result->decoded = result->image->initWithImageFileThreadSafe(request->readPath.c_str(),
                                                                             request->imageType);
            }
            {
                std::lock_guard<std::mutex> lock(resultMutex);
                (request->prepared ? preparedResults : results).push_back(result);
            }
            {
                std::lock_guard<std::mutex> lock(requestMutex);
                busy = false;
            }
            idle.notify_all();
        }
    }
};

namespace {

// Ends a request on the main thread: the target released, the records and
// the image gone.
void finishRequest(AsyncRequest* request, CCImage* image)
{
    if (image) {
        image->release();
    }
    if (request->target) {
        request->target->release();
    }
    delete request;
}

} // namespace

// The texture of a prepared file while its rows go up, strip by strip.
struct CCTextureCache::PreparedUpload {
    AsyncRequest* request;
    CCImage* image;
    CCTexture2D* texture; // owned until it is cached
    unsigned int nextRow;
};

// ------------------------------------------------------------- the cache

CCTextureCache::CCTextureCache() : m_pTextures(new CCDictionary()) {}

CCTextureCache::~CCTextureCache()
{
    // The scheduler holds the cache while its completion step is scheduled,
    // so the cache dies only when the step is not scheduled or is being
    // dropped by the scheduler itself: there is nothing to unschedule. What
    // the loader has not finished is dropped: it is stopped and joined, and
    // the requests and results left are ended here, on the main thread.
    dropPreparedUpload();
    stopLoader();
    CC_SAFE_RELEASE(m_pTextures);
}

void CCTextureCache::stopLoader()
{
    if (!m_pLoader) {
        return;
    }
    std::deque<AsyncRequest*> unstarted;
    {
        std::lock_guard<std::mutex> lock(m_pLoader->requestMutex);
        unstarted.swap(m_pLoader->requests);
        m_pLoader->quit = true;
    }
    m_pLoader->wake.notify_all();
    m_pLoader->thread.join();
    for (AsyncRequest* request : unstarted) {
        finishRequest(request, nullptr);
    }
    for (std::deque<AsyncResult*>* queue : {&m_pLoader->results, &m_pLoader->preparedResults}) {
        for (AsyncResult* result : *queue) {
            finishRequest(result->request, result->image);
            delete result;
        }
        queue->clear();
    }
    m_pLoader.reset();
    m_preparing.clear();
}

void CCTextureCache::startLoader()
{
    if (!m_pLoader) {
        m_pLoader = std::make_unique<AsyncLoader>();
        m_pLoader->thread = std::thread(&AsyncLoader::run, m_pLoader.get());
    }
}

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    if (!s_sharedTextureCache) {
        s_sharedTextureCache = new CCTextureCache();
    }
    return s_sharedTextureCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedTextureCache);
}

// --------------------------------------------------------- synchronous

CCTexture2D* CCTextureCache::addImage(const char* path)
{
    const std::string fullPath = fullPathFor(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    if (CCTexture2D* texture = currentFileTexture(fullPath)) {
        return texture;
    }
    if (m_pPrepared && m_pPrepared->request->key == fullPath) {
        // Half uploaded already: its remaining rows now, rather than the
        // whole file again.
        uploadPreparedRows(m_pPrepared->texture->getPixelsHigh());
        return textureForKey(fullPath.c_str());
    }

    const FileType type = fileTypeOf(fullPath);
    if (type.kind == FileKind::PVR) {
        return addPVRImage(fullPath.c_str());
    }
    if (type.kind == FileKind::ETC) {
        return addETCImage(fullPath.c_str());
    }

    auto* image = new CCImage();
    if (!image->initWithImageFile(fullPath.c_str(), type.imageType)) {
        image->release();
        return nullptr;
    }
    auto* texture = new CCTexture2D();
    if (texture->initWithImage(image)) {
        cacheFileTexture(texture, fullPath);
        texture->release(); // the dictionary holds it now
    } else {
        texture->release();
        texture = nullptr;
    }
    image->release();
    return texture;
}

CCTexture2D* CCTextureCache::addPVRImage(const char* path)
{
    if (!path) {
        return nullptr;
    }
    if (auto* cached = static_cast<CCTexture2D*>(m_pTextures->objectForKey(std::string(path)))) {
        return cached;
    }
    auto* texture = new CCTexture2D();
    if (!texture->initWithPVRFile(fullPathFor(path).c_str())) {
        texture->release();
        return nullptr;
    }
    cacheFileTexture(texture, std::string(path));
    texture->autorelease();
    return texture;
}

CCTexture2D* CCTextureCache::addETCImage(const char* path)
{
    if (!path) {
        return nullptr;
    }
    if (auto* cached = static_cast<CCTexture2D*>(m_pTextures->objectForKey(std::string(path)))) {
        return cached;
    }
    auto* texture = new CCTexture2D();
    if (!texture->initWithETCFile(fullPathFor(path).c_str())) {
        texture->release();
        return nullptr;
    }
    cacheFileTexture(texture, std::string(path));
    texture->autorelease();
    return texture;
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key)
{
    std::string fullKey;
    if (key) {
        fullKey = fullPathFor(key);
        if (CCTexture2D* cached = textureForKey(key)) {
            return cached;
        }
    }
    auto* texture = new CCTexture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (key) {
        m_pTextures->setObject(texture, fullKey);
        texture->autorelease();
    }
    return texture;
}

// ------------------------------------------------------------ lookups

CCTexture2D* CCTextureCache::textureForKey(const char* key)
{
    if (!key) {
        return nullptr;
    }
    return static_cast<CCTexture2D*>(m_pTextures->objectForKey(fullPathFor(key)));
}

void CCTextureCache::removeTexture(CCTexture2D* texture)
{
    if (!texture) {
        return;
    }
    if (CCArray* keys = m_pTextures->allKeysForObject(texture)) {
        m_pTextures->removeObjectsForKeys(keys);
    }
    forgetRemovedStamps();
}

void CCTextureCache::removeTextureForKey(const char* key)
{
    if (!key) {
        return;
    }
    const std::string fullKey = fullPathFor(key);
    m_pTextures->removeObjectForKey(fullKey);
    m_stamps.erase(fullKey);
}

void CCTextureCache::removeAllTextures()
{
    m_pTextures->removeAllObjects();
    m_stamps.clear();
}

void CCTextureCache::removeUnusedTextures()
{
    // Collected first, removed afterwards: the walk is never disturbed.
    std::vector<std::string> unused;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pTextures, element)
    {
        if (element->getObject()->retainCount() == 1) {
            unused.emplace_back(element->getStrKey());
        }
    }
    for (const std::string& key : unused) {
        m_pTextures->removeObjectForKey(key);
        m_stamps.erase(key);
    }
}

void CCTextureCache::cacheFileTexture(CCTexture2D* texture, const std::string& fullPath)
{
    m_pTextures->setObject(texture, fullPath);
    FileStamp stamp;
    if (stampOf(fullPath, &stamp)) {
        m_stamps[fullPath] = stamp;
    } else {
        m_stamps.erase(fullPath);
    }
}

void CCTextureCache::forgetRemovedStamps()
{
    for (auto it = m_stamps.begin(); it != m_stamps.end();) {
        it = m_pTextures->objectForKey(it->first) ? std::next(it) : m_stamps.erase(it);
    }
}

CCTexture2D* CCTextureCache::currentFileTexture(const std::string& fullPath)
{
    auto* texture = static_cast<CCTexture2D*>(m_pTextures->objectForKey(fullPath));
    const auto kept = m_stamps.find(fullPath);
    if (!texture || kept == m_stamps.end()) {
        return texture;
    }
    FileStamp now;
    if (!stampOf(fullPath, &now) || now == kept->second) {
        // Gone since: what was read of it still shows.
        return texture;
    }
    // Changed since it was read: read afresh. Whoever holds the old texture
    // keeps it.
    m_pTextures->removeObjectForKey(fullPath);
    m_stamps.erase(kept);
    return nullptr;
}

bool CCTextureCache::reloadTexture(const char* fileName)
{
    const std::string fullPath = fullPathFor(fileName);
    if (fullPath.empty()) {
        return false;
    }
    CCTexture2D* texture = textureForKey(fullPath.c_str());
    if (!texture) {
        return addImage(fullPath.c_str()) != nullptr;
    }
    // The decoder recognises the image from its bytes, whatever the type.
    auto* image = new CCImage();
    const bool ok = image->initWithImageFile(fullPath.c_str(), CCImage::kFmtPng) && texture->initWithImage(image);
    image->release();
    FileStamp stamp;
    if (ok && stampOf(fullPath, &stamp)) {
        // What it holds now is the file as it is now.
        m_stamps[fullPath] = stamp;
    }
    return ok;
}

void CCTextureCache::reloadAllTextures() {}

void CCTextureCache::dumpCachedTextureInfo()
{
    // What a debugger's dump would add up; nothing is printed.
    unsigned long long totalBytes = 0;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pTextures, element)
    {
        auto* texture = static_cast<CCTexture2D*>(element->getObject());
        const int bpp = texture->bitsPerPixelForOwnFormat();
        if (bpp > 0) {
            totalBytes += static_cast<unsigned long long>(texture->getPixelsWide()) * texture->getPixelsHigh() *
                          static_cast<unsigned int>(bpp) / 8;
        }
    }
    (void)totalBytes;
}

const char* CCTextureCache::description()
{
    return CCString::createWithFormat("<CCTextureCache | Number of textures = %u>", m_pTextures->count())
        ->getCString();
}

CCDictionary* CCTextureCache::snapshotTextures()
{
    CCDictionary* snapshot = CCDictionary::create();
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pTextures, element)
    {
        snapshot->setObject(element->getObject(), std::string(element->getStrKey()));
    }
    return snapshot;
}

// -------------------------------------------------------- asynchronous

void CCTextureCache::addImageAsync(const char* path, CCObject* target, SEL_CallFuncO selector)
{
    const std::string fullPath = fullPathFor(path);
    if (fullPath.empty()) {
        return;
    }
    if (CCTexture2D* texture = currentFileTexture(fullPath)) {
        // Nothing to load: the target hears at once.
        if (target && selector) {
            (target->*selector)(texture);
        }
        return;
    }

    startLoader();
    // Scheduling again only keeps the step (every frame) where it is.
    m_pAsyncScheduler = CCDirector::sharedDirector()->getScheduler();
    m_pAsyncScheduler->scheduleSelector(schedule_selector(CCTextureCache::addImageAsyncCallBack), this, 0, false);
    ++m_uAsyncPending;
    CC_SAFE_RETAIN(target);

    const FileType type = fileTypeOf(fullPath);
    m_pLoader->push(new AsyncRequest{fullPath, absolutePath(fullPath), type.imageType, type.knownImage, target,
                                  selector});
}

void CCTextureCache::waitForAsyncDecoding()
{
    if (!m_pLoader) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_pLoader->requestMutex);
    m_pLoader->idle.wait(lock, [this] { return m_pLoader->requests.empty() && !m_pLoader->busy; });
}

void CCTextureCache::addImageAsyncCallBack(float dt)
{
    (void)dt;
    if (!m_pLoader) {
        return;
    }
    AsyncResult* result = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pLoader->resultMutex);
        if (m_pLoader->results.empty()) {
            return;
        }
        result = m_pLoader->results.front();
        m_pLoader->results.pop_front();
    }

    AsyncRequest* request = result->request;
    CCTexture2D* texture = nullptr;
    if (result->decoded) {
        texture = new CCTexture2D();
        if (texture->initWithImage(result->image)) {
            // Replaces (and releases) a texture stored there meanwhile.
            cacheFileTexture(texture, request->key);
            texture->autorelease();
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    if (texture && request->target && request->selector) {
        (request->target->*request->selector)(texture);
    }
    finishRequest(request, result->image);
    delete result;

    --m_uAsyncPending;
    if (m_uAsyncPending == 0 && m_pAsyncScheduler) {
        // Last: the scheduler may release the cache here.
        CCScheduler* scheduler = m_pAsyncScheduler;
        m_pAsyncScheduler = nullptr;
        scheduler->unscheduleSelector(schedule_selector(CCTextureCache::addImageAsyncCallBack), this);
    }
}

// ----------------------------------------------------------- preparing

void CCTextureCache::prepareImage(const char* path)
{
    const std::string fullPath = fullPathFor(path);
    if (fullPath.empty() || currentFileTexture(fullPath) || m_preparing.count(fullPath) != 0) {
        return;
    }
    startLoader();
    m_preparing.insert(fullPath);
    const FileType type = fileTypeOf(fullPath);
    m_pLoader->push(
        new AsyncRequest{fullPath, absolutePath(fullPath), type.imageType, type.knownImage, nullptr, nullptr, true});
}

CCTextureCache::PrepareProgress CCTextureCache::prepareStep(size_t stepBytes)
{
    if (m_pPrepared) {
        const size_t rowBytes = size_t(m_pPrepared->texture->getPixelsWide()) * 4;
        const size_t rows = std::max<size_t>(1, stepBytes / std::max<size_t>(1, rowBytes));
        uploadPreparedRows(static_cast<unsigned int>(std::min<size_t>(rows, m_pPrepared->texture->getPixelsHigh())));
        return PrepareProgress::Worked;
    }
    AsyncResult* result = nullptr;
    if (m_pLoader) {
        std::lock_guard<std::mutex> lock(m_pLoader->resultMutex);
        if (!m_pLoader->preparedResults.empty()) {
            result = m_pLoader->preparedResults.front();
            m_pLoader->preparedResults.pop_front();
        }
    }
    if (!result) {
        return m_preparing.empty() ? PrepareProgress::Done : PrepareProgress::Waiting;
    }
    AsyncRequest* request = result->request;
    CCImage* image = result->image;
    const bool decoded = result->decoded;
    delete result;

    // Called off since, or cached meanwhile (addImage): nothing to make.
    const bool wanted = m_preparing.count(request->key) != 0;
    const bool cached = textureForKey(request->key.c_str()) != nullptr;
    auto* texture = wanted && !cached && decoded ? new CCTexture2D() : nullptr;
    if (texture && texture->initStorageWithImage(image)) {
        m_pPrepared.reset(new PreparedUpload{request, image, texture, 0});
        return PrepareProgress::Worked;
    }
    if (texture) {
        texture->release();
    }
    if (wanted) {
        m_preparing.erase(request->key);
    }
    finishRequest(request, image);
    return PrepareProgress::Worked;
}

void CCTextureCache::uploadPreparedRows(unsigned int rowCount)
{
    PreparedUpload& upload = *m_pPrepared;
    CCTexture2D* texture = upload.texture;
    const unsigned int put = texture->uploadImageRows(upload.image, upload.nextRow, rowCount);
    upload.nextRow += put;
    if (put != 0 && upload.nextRow < texture->getPixelsHigh()) {
        return;
    }
    // Every row is in place (or none could be put: dropped, nothing cached).
    if (put != 0) {
        cacheFileTexture(texture, upload.request->key);
    }
    texture->release(); // the dictionary holds it now, or nothing does
    m_preparing.erase(upload.request->key);
    finishRequest(upload.request, upload.image);
    m_pPrepared.reset();
}

void CCTextureCache::dropPreparedUpload()
{
    if (!m_pPrepared) {
        return;
    }
    m_pPrepared->texture->release();
    m_preparing.erase(m_pPrepared->request->key);
    finishRequest(m_pPrepared->request, m_pPrepared->image);
    m_pPrepared.reset();
}

bool CCTextureCache::isPreparing(const char* path) const
{
    return path && m_preparing.count(fullPathFor(path)) != 0;
}

void CCTextureCache::cancelPreparedImages(const std::vector<std::string>& paths)
{
    std::set<std::string> named;
    for (const std::string& path : paths) {
        const std::string fullPath = fullPathFor(path.c_str());
        if (m_preparing.count(fullPath) != 0) {
            named.insert(fullPath);
        }
    }
    if (named.empty()) {
        return;
    }
    if (m_pPrepared && named.count(m_pPrepared->request->key) != 0) {
        dropPreparedUpload();
    }
    // No longer wanted: a request still queued, or decoded meanwhile, is
    // dropped by the step that meets it.
    for (const std::string& fullPath : named) {
        m_preparing.erase(fullPath);
    }
    if (!m_pLoader) {
        return;
    }
    std::deque<AsyncRequest*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_pLoader->requestMutex);
        std::deque<AsyncRequest*> kept;
        for (AsyncRequest* request : m_pLoader->requests) {
            (request->prepared && named.count(request->key) != 0 ? dropped : kept).push_back(request);
        }
        m_pLoader->requests.swap(kept);
    }
    for (AsyncRequest* request : dropped) {
        finishRequest(request, nullptr);
    }
}

void CCTextureCache::cancelPreparedImages()
{
    dropPreparedUpload();
    m_preparing.clear();
    if (!m_pLoader) {
        return;
    }
    if (m_uAsyncPending == 0) {
        // Nothing else needs the loader: it ends (a file it is decoding is
        // finished first), and the next request starts it again.
        stopLoader();
        return;
    }
    // The loader goes on for addImageAsync; what it still holds of the
    // prepared files is dropped, and a file it is decoding now is dropped by
    // the next step (no longer wanted).
    std::deque<AsyncRequest*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_pLoader->requestMutex);
        std::deque<AsyncRequest*> kept;
        for (AsyncRequest* request : m_pLoader->requests) {
            (request->prepared ? dropped : kept).push_back(request);
        }
        m_pLoader->requests.swap(kept);
    }
    std::deque<AsyncResult*> results;
    {
        std::lock_guard<std::mutex> lock(m_pLoader->resultMutex);
        results.swap(m_pLoader->preparedResults);
    }
    for (AsyncRequest* request : dropped) {
        finishRequest(request, nullptr);
    }
    for (AsyncResult* result : results) {
        finishRequest(result->request, result->image);
        delete result;
    }
}

} // namespace engine2d
