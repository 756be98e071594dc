// The engine's single store of image textures, keyed by full path.
//
// Whoever needs the texture of an image file asks with the file's name: the
// cache resolves it through the file utilities, returns the texture already
// made for that full path, or decodes the file, makes the texture and keeps
// it, so that everything showing one file shares one GL texture. Textures of
// images in memory are kept under a caller's key. A texture handed out is
// not retained for the caller.
//
// The file's type comes from its own extension (the last '.' of the name,
// in any case): "png", "jpg"/"jpeg", "tif"/"tiff" and "webp" are decoded as
// images, "pvr" (also before ".ccz" or ".gz") as PVR files, "pkm" as ETC
// files (which never load here); anything else is decoded as whatever image
// its bytes hold. A file that cannot be read, decoded or uploaded gives null
// and leaves nothing cached, so a later request tries again. Nothing is
// printed.
//
// Asynchronous loading: addImageAsync queues the file for a loader thread,
// which reads and decodes it; the texture is made on the main thread by a
// completion step the scheduler runs once a frame while requests are
// pending, one result per frame, in request order. A request that fails
// (no image extension, unreadable or undecodable file, image too large)
// releases its target without calling it. The scheduler holds the cache
// while the step is scheduled. Destroying the cache stops and joins the
// loader and releases the targets of requests still pending.
//
// Threads: everything runs on the main thread except the loader's reading
// and decoding, which touch only the queues (under their mutexes), the
// requests the loader takes and the images it makes.
//
// Preparing: prepareImage queues files for the same loader thread, to have
// their textures ready before anything asks for them, for a caller that
// drives the main-thread part itself with prepareStep (the scheduler need
// not run: the engine's frames may be stopped meanwhile) and wants no call
// of it to hold the main thread long. A decoded file's texture is made in
// several steps: its storage in one, then its rows in strips of at most a
// given number of bytes each (the same pixels initWithImage uploads in one
// go). It is cached once its last strip is in place, not before; files are
// prepared in the order asked. A file that cannot be read, decoded or
// uploaded is dropped with nothing cached and nothing printed, so that its
// first use tries it again and fails as it always did. addImage of a file
// whose strips are under way puts its remaining strips in place at once;
// a file addImage loaded meanwhile is not made twice. cancelPreparedImages
// drops every file being prepared, or only those named.
//
// A file's texture is kept with the file's modification time, size and
// inode as they were when it was read: addImage, addImageAsync and
// prepareImage of a file that has changed on disk since (a lesson's page
// fetched afresh into the same name) read it again, and the texture made of
// its old contents stays only with whoever still holds it.
#pragma once

#include "cocoa/CCObject.h"
#include "support/CCNotificationCenter.h"
#include "textures/CCImage.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine2d {

class CCDictionary;
class CCScheduler;
class CCTexture2D;

class CCTextureCache : public CCObject {
public:
    CCTextureCache();
    ~CCTextureCache() override;
    CCTextureCache(const CCTextureCache&) = delete;
    CCTextureCache& operator=(const CCTextureCache&) = delete;

    // The cache, created on first use.
    static CCTextureCache* sharedTextureCache();
    // Releases the shared cache; the next use creates a new, empty one.
    static void purgeSharedTextureCache();

    // The texture of an image file (cached, or made now); null when the
    // file cannot be read, decoded or uploaded.
    CCTexture2D* addImage(const char* path);
    // Loads the file on the loader thread; on the main thread, a later frame
    // makes the texture and calls the target's selector with it. A file
    // already cached calls the target at once.
    void addImageAsync(const char* path, CCObject* target, SEL_CallFuncO selector);
    // The texture of an image in memory, kept under the key's full path: a
    // texture already kept there is returned as it is and the image is not
    // used. Without a key nothing is kept and the caller owns the texture.
    // Null when no texture can be made of the image.
    CCTexture2D* addUIImage(CCImage* image, const char* key);
    // The texture of a PVR file, kept under the path as given.
    CCTexture2D* addPVRImage(const char* path);
    // ETC textures cannot be made here: always null.
    CCTexture2D* addETCImage(const char* path);

    // The texture kept under the key's full path, or null.
    CCTexture2D* textureForKey(const char* key);
    // Drops every entry holding the texture (null: nothing).
    void removeTexture(CCTexture2D* texture);
    // Drops the entry of the key's full path (null: nothing).
    void removeTextureForKey(const char* key);
    void removeAllTextures();
    // Drops every texture that only the cache holds.
    void removeUnusedTextures();

    // Decodes a cached texture's file again into the same texture object
    // (a new GL texture); a file not cached yet is added. False when the
    // file cannot be decoded or uploaded.
    bool reloadTexture(const char* fileName);
    // Nothing to do on this platform (GL contexts are not lost).
    void reloadAllTextures();
    // Visits every cached texture; prints nothing.
    void dumpCachedTextureInfo();
    // "<CCTextureCache | Number of textures = N>", autoreleased.
    const char* description();
    // A new autoreleased dictionary with the same keys and textures.
    CCDictionary* snapshotTextures();

    // Number of asynchronous requests whose completion has not run yet.
    unsigned int pendingAsyncRequests() const { return m_uAsyncPending; }
    // Blocks until the loader has read and decoded every request queued so
    // far (their completions still wait for the next frames). For tests and
    // tools that need a fixed number of frames.
    void waitForAsyncDecoding();

    // The completion step: makes the texture of one decoded request.
    void addImageAsyncCallBack(float dt);

    // Queues the file to be prepared (see the top of this file); nothing
    // for a file cached already or being prepared.
    void prepareImage(const char* path);
    // What one prepareStep did.
    enum class PrepareProgress {
        Worked,  // made a texture's storage, put a strip of rows in place, or dropped a file
        Waiting, // nothing to do now: the files left are still being decoded
        Done,    // no file is being prepared
    };
    // One short step of the preparation, on the main thread with the GL
    // context current: a strip of at most stepBytes of the image's pixels
    // (always one row at least), or the storage of the next decoded file's
    // texture, or a file dropped.
    PrepareProgress prepareStep(size_t stepBytes);
    // Files queued, being decoded or uploaded by prepareImage's steps.
    size_t preparingImages() const { return m_preparing.size(); }
    // Whether the file is among them.
    bool isPreparing(const char* path) const;
    // Drops every file being prepared (a texture half uploaded is deleted,
    // nothing of them is cached). When no addImageAsync request is pending,
    // the loader thread is stopped and joined (after the file it is
    // decoding); the next request starts it again.
    void cancelPreparedImages();
    // Drops the named files being prepared (a texture of theirs half
    // uploaded is deleted); the others go on. The loader thread goes on.
    void cancelPreparedImages(const std::vector<std::string>& paths);

private:
    struct AsyncLoader;
    struct PreparedUpload;

    void startLoader();
    // Stops and joins the loader, ending every request it still holds.
    void stopLoader();
    // The next rowCount rows of the texture under way; cached after its last.
    void uploadPreparedRows(unsigned int rowCount);
    void dropPreparedUpload();
    // Keeps the file texture under fullPath with the file's stamp; forgets
    // the stamp of a key no longer cached.
    void cacheFileTexture(CCTexture2D* texture, const std::string& fullPath);
    void forgetRemovedStamps();
    // The texture cached for the file, unless the file changed on disk since
    // it was read: then the entry is dropped and null returned.
    CCTexture2D* currentFileTexture(const std::string& fullPath);

    // A file as it was when its texture was made.
    struct FileStamp {
        long long modifiedNs = 0;
        long long size = 0;
        unsigned long long inode = 0;
        bool operator==(const FileStamp&) const = default;
    };

    CCDictionary* m_pTextures;
    std::unique_ptr<AsyncLoader> m_pLoader;
    unsigned int m_uAsyncPending = 0;
    // The scheduler running the completion step (not retained: it holds
    // the cache, not the other way round).
    CCScheduler* m_pAsyncScheduler = nullptr;
    // The full paths being prepared, and the texture whose rows go up.
    std::set<std::string> m_preparing;
    std::unique_ptr<PreparedUpload> m_pPrepared;
    // The stamps of the cached file textures, by key.
    std::map<std::string, FileStamp> m_stamps;
};

} // namespace engine2d
