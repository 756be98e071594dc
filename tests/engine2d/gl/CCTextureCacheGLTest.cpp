// The texture cache on the headless GL context, with files the test writes:
// one texture per full path, failures that cache nothing, unused textures,
// images in memory under keys, the file type from the file's own extension,
// PVR files, reloads, snapshots, asynchronous loading completed one
// request a frame by the scheduler, and files prepared ahead in steps of the
// caller's own, their rows uploaded in strips.
#include "gl/TextureGLTestSupport.h"

#include "../ImageTestSupport.h"
#include "../PVRTestSupport.h"
#include "CCScheduler.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCFileUtils.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// An opaque image of one colour.
std::vector<uint8_t> solid(unsigned width, unsigned height, uint8_t r, uint8_t g, uint8_t b)
{
    // Four bytes a pixel, rows without padding, so the length is width * height * 4: solid(4, 4,
    // ...) gives 64 bytes. Alpha is fixed at 255, which leaves the colours the same whether or not
    // a texture is premultiplied, so bytes read back from GL can be compared directly.
    std::vector<uint8_t> rgba;
    for (unsigned i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
}

// The object a request notifies: logs its calls with the texture's width,
// counts its destruction.
class Receiver : public CCObject {
public:
    // The log is a plain pointer and must outlive the receiver, while the destruction count is
    // shared and may outlast the test.
    Receiver(std::vector<std::string>* log, std::string name, SharedCount destroyed)
        : m_log(log), m_name(std::move(name)), m_destroyed(destroyed)
    {
    }
    ~Receiver() override { ++m_destroyed; }
    void loaded(CCObject* object)
    {
        // The cast yields null both for a null argument and for an object of another class, so
        // either would show in the log as "null" instead of crashing. A loaded texture 3 pixels
        // wide logs as "c.webp 3".
        auto* texture = dynamic_cast<CCTexture2D*>(object);
        m_log->push_back(m_name + " " + (texture ? std::to_string(texture->getPixelsWide()) : "null"));
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    SharedCount m_destroyed;  // shared with the test, which may end first
};

// Textures are checked through the shared cache, asynchronous calls through the log, and the
// release of targets through the destruction count. Several tests declare a local GLCallLog also
// named calls, which hides the log here; those tests make no asynchronous requests.
class CCTextureCacheGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base set-up returns from that function only, so the failure has
        // to be looked for here before the cache is touched.
        TextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        cache = CCTextureCache::sharedTextureCache();
        // Installing the view cached the statistics labels' glyph strip;
        // the counts below are of the tests' own textures.
        ASSERT_NE(cache->textureForKey("cc_fps_images"), nullptr);
        // Removing it brings the count to zero, which the exact counts in the tests depend on.
        cache->removeTextureForKey("cc_fps_images");
        ASSERT_EQ(cached(), 0u);
    }
    void request(const std::string& name)
    {
        // The receiver starts with the test's one reference, and the release below gives that up.
        // While a request is pending, the cache's own reference is what keeps the target alive, so
        // the destruction count tells when the cache let go. For a file already cached the call
        // comes before addImageAsync returns, while the test's reference still holds.
        auto* receiver = new Receiver(&calls, name, destroyed);
        cache->addImageAsync(name.c_str(), receiver, callfuncO_selector(Receiver::loaded));
        receiver->release();
    }
    // One scheduler tick of a sixtieth of a second. A newly scheduled step uses its first tick to
    // start its clock, so tests run one frame more than the number of requests they expect to
    // complete.
    void frame() { director->getScheduler()->update(1.0f / 60); }
    // Counts through a snapshot, which itself retains the textures it lists. Tests that check a
    // texture's retain count therefore do so before a snapshot could include that texture.
    unsigned cached() { return cache->snapshotTextures()->count(); }

    CCTextureCache* cache = nullptr;
    std::vector<std::string> calls;
    SharedCount destroyed;
};

TEST_F(CCTextureCacheGLTest, OneTextureForEveryNameOfAFile)
{
    // The full path is kept to ask for the same file by both names. The cache has to resolve the
    // relative name before it looks the key up, or the two would give two textures.
    const std::string full = resource("pic.png", makeRgbaPng(3, 2, solid(3, 2, 255, 0, 0)));
    CCTexture2D* byName = cache->addImage("pic.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(cache->addImage(full.c_str()), byName) << "the same full path";
    EXPECT_EQ(cache->addImage("pic.png"), byName);
    EXPECT_EQ(cache->textureForKey("pic.png"), byName);
    EXPECT_EQ(cache->textureForKey(full.c_str()), byName);
    // The exact count matters: a further reference, or one waiting in the autorelease pool, would
    // make the texture look used to removeUnusedTextures.
    EXPECT_EQ(byName->retainCount(), 1u) << "held by the cache alone, not autoreleased";
    EXPECT_EQ(byName->getPixelsWide(), 3u);
    EXPECT_STREQ(cache->description(), "<CCTextureCache | Number of textures = 1>");

    // Two relative names that the search paths resolve to one file.
    resource("sheets/inner.png", makeRgbaPng(1, 4, solid(1, 4, 0, 0, 255)));
    // With this path added, "inner.png" resolves to sheets/inner.png, the same file that
    // "sheets/inner.png" names from the resource root. The count of 2 below is pic.png and this
    // one file.
    CCFileUtils::sharedFileUtils()->addSearchPath("sheets");
    CCTexture2D* inner = cache->addImage("inner.png");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(cache->addImage("sheets/inner.png"), inner);
    EXPECT_EQ(inner->getPixelsHigh(), 4u);
    EXPECT_STREQ(cache->description(), "<CCTextureCache | Number of textures = 2>");
}

TEST_F(CCTextureCacheGLTest, AFailedLoadCachesNothingAndTheNextTryLoads)
{
    // The file is not written until further down, so this also sets up the later check that a miss
    // is not remembered: the same name must load once the file is there.
    EXPECT_EQ(cache->addImage("later.png"), nullptr);
    EXPECT_EQ(cache->addImage(""), nullptr);
    EXPECT_EQ(cache->addImage(nullptr), nullptr);
    resource("broken.png", "not an image");
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);
    EXPECT_EQ(cached(), 0u);

    resource("later.png", makeRgbaPng(2, 2, solid(2, 2, 0, 255, 0)));
    CCTexture2D* texture = cache->addImage("later.png");
    ASSERT_NE(texture, nullptr) << "loads once the file exists";
    resource("broken.png", makeRgbaPng(5, 1, solid(5, 1, 1, 2, 3)));
    ASSERT_NE(cache->addImage("broken.png"), nullptr) << "a mended file loads";
    EXPECT_EQ(cached(), 2u);

    // An image larger than GL takes: refused, nothing cached.
    const unsigned max = static_cast<unsigned>(CCConfiguration::sharedConfiguration()->getMaxTextureSize());
    // One pixel over the limit in width and a single row high, so the file stays small and
    // decodes, and the size alone is what gets it refused. With a limit of 4096 it would be 4097
    // by 1.
    resource("wide.png", makeRgbaPng(max + 1, 1, solid(max + 1, 1, 9, 9, 9)));
    EXPECT_EQ(cache->addImage("wide.png"), nullptr);
    EXPECT_EQ(cached(), 2u);
}

TEST_F(CCTextureCacheGLTest, RemovalsKeepWhatOthersHold)
{
    resource("held.png", makeRgbaPng(2, 2, solid(2, 2, 1, 1, 1)));
    resource("alone.png", makeRgbaPng(2, 2, solid(2, 2, 2, 2, 2)));
    CCTexture2D* held = cache->addImage("held.png");
    CCTexture2D* alone = cache->addImage("alone.png");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(alone, nullptr);
    // This makes the count 2, the cache's and the test's, against 1 for the other texture. That
    // difference is what removeUnusedTextures goes by.
    held->retain(); // as a sprite showing it would
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("held.png"), held) << "still used elsewhere";
    EXPECT_EQ(cache->textureForKey("alone.png"), nullptr) << "only the cache held it";
    EXPECT_EQ(held->retainCount(), 2u);

    // Every key of one texture goes with removeTexture.
    CCDictionary* snapshot = cache->snapshotTextures();
    EXPECT_EQ(snapshot->count(), 1u);
    EXPECT_EQ(snapshot->objectForKey(m_res + "held.png"), held);
    EXPECT_EQ(held->retainCount(), 3u) << "the snapshot holds it too";
    CCImage* image = new CCImage();
    ASSERT_TRUE(image->initWithImageFile((m_res + "held.png").c_str()));
    // The pixels come from held.png, but the cache files the texture under the given key and does
    // not connect it with the file's path. It is a second texture, so removing it must leave
    // held.png in place.
    CCTexture2D* keyed = cache->addUIImage(image, "keyed");
    image->release();
    ASSERT_NE(keyed, nullptr);
    // Null for a texture or a key is accepted and removes nothing; both entries are still there
    // for the removals that follow.
    cache->removeTexture(nullptr);
    cache->removeTextureForKey(nullptr);
    cache->removeTexture(keyed);
    EXPECT_EQ(cache->textureForKey("keyed"), nullptr);
    EXPECT_EQ(cache->textureForKey("held.png"), held);
    cache->removeTextureForKey("held.png");
    EXPECT_EQ(cache->textureForKey("held.png"), nullptr);

    resource("again.png", makeRgbaPng(1, 1, solid(1, 1, 0, 0, 0)));
    ASSERT_NE(cache->addImage("again.png"), nullptr);
    cache->removeAllTextures();
    EXPECT_EQ(cached(), 0u);
    // Balances the retain near the start of the test. It comes after the cache has dropped the
    // texture, so the pointer stayed valid through all the checks above.
    held->release();
}

TEST_F(CCTextureCacheGLTest, ImagesInMemoryUnderKeys)
{
    auto* white = new CCImage();
    std::vector<uint8_t> whitePixels = solid(2, 2, 255, 255, 255);
    // Raw pixels carry no header, so size and depth are passed along: 2 * 2 pixels of 4 bytes make
    // the 16 bytes, at 8 bits a component. The second image has 4 * 4 * 4 = 64.
    ASSERT_TRUE(white->initWithImageData(whitePixels.data(), 16, CCImage::kFmtRawData, 2, 2, 8));
    auto* other = new CCImage();
    std::vector<uint8_t> otherPixels = solid(4, 4, 0, 0, 0);
    ASSERT_TRUE(other->initWithImageData(otherPixels.data(), 64, CCImage::kFmtRawData, 4, 4, 8));

    CCTexture2D* keyed = cache->addUIImage(white, "cc_2x2_white_image");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->autoreleaseCount(), 1u) << "kept by the cache and autoreleased";
    // The second image is 4 pixels wide, so the width of 2 checked next proves that the first
    // texture was returned untouched.
    EXPECT_EQ(cache->addUIImage(other, "cc_2x2_white_image"), keyed) << "a cached key ignores the image";
    EXPECT_EQ(keyed->getPixelsWide(), 2u);
    EXPECT_EQ(cache->textureForKey("cc_2x2_white_image"), keyed);

    // Without a key there is nothing to file the texture under. Ownership then passes to the
    // caller, who must release it, unlike a keyed texture, which the cache holds.
    CCTexture2D* unkept = cache->addUIImage(other, nullptr);
    ASSERT_NE(unkept, nullptr);
    EXPECT_EQ(unkept->retainCount(), 1u) << "the caller's only reference";
    EXPECT_EQ(unkept->autoreleaseCount(), 0u);
    EXPECT_EQ(cached(), 1u);
    unkept->release();

    EXPECT_EQ(cache->addUIImage(nullptr, "nothing"), nullptr);
    // Created but never initialised, so it has no pixels. The key must stay free after the
    // failure, or later lookups would find an entry without a usable texture.
    auto* empty = new CCImage();
    EXPECT_EQ(cache->addUIImage(empty, "empty"), nullptr) << "no texture of an image without pixels";
    EXPECT_EQ(cache->textureForKey("empty"), nullptr);
    empty->release();
    white->release();
    other->release();
}

TEST_F(CCTextureCacheGLTest, TheFileTypeComesFromTheFilesOwnExtension)
{
    const std::vector<uint8_t> pixels = solid(3, 3, 10, 20, 30);
    // Three levels at 32 bits a pixel: 4 * 4 * 4 = 64, 2 * 2 * 4 = 16 and 1 * 1 * 4 = 4 bytes,
    // together the 84 given as the data size. The smaller levels are what makes hasMipmaps true
    // below.
    const std::string plainPvr = makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3));
    // The directory's name ends in .pvr and the file's in .png. Searching the whole path for
    // ".pvr" would send this PNG to the PVR reader.
    resource("maps.pvr/tile.png", makeRgbaPng(3, 3, pixels));
    resource("Capital.PNG", makeRgbaPng(3, 3, pixels));
    resource("photo.JPG", makeJpeg(3, 3, 3, std::vector<uint8_t>(27, 128)));
    resource("scan.TIF", makeRgbaTiff(3, 3, pixels));
    resource("picture.WebP", makeWebp(3, 3, pixels));
    // PNG bytes under a name without an extension, and next under a foreign one, must still load:
    // the extension picks out PVR and ETC files, while the other names go to the image decoder.
    resource("no-extension", makeRgbaPng(3, 3, pixels));
    resource("odd.bmp", makeRgbaPng(3, 3, pixels));
    resource("tex.pvr", plainPvr);
    resource("tex.pvr.ccz", makeCcz(plainPvr));
    resource("TEX.PVR.GZ", makeGzip(plainPvr));
    resource("image.pkm", "PKM 10 and more");
    // The reverse case: valid PNG bytes, but the extension sends them to the PVR reader, which
    // refuses them, and there is no second try as an image.
    resource("png.pvr", makeRgbaPng(3, 3, pixels));

    for (const char* image : {"maps.pvr/tile.png", "Capital.PNG", "photo.JPG", "scan.TIF", "picture.WebP",
                              "no-extension", "odd.bmp"}) {
        CCTexture2D* texture = cache->addImage(image);
        ASSERT_NE(texture, nullptr) << image;
        EXPECT_EQ(texture->getPixelsWide(), 3u) << image;
        // These files hold a single level, while the PVR files here are built with three, so this
        // flag shows which reader made the texture.
        EXPECT_FALSE(texture->hasMipmaps()) << image << " is an image, not a PVR file";
    }
    for (const char* pvr : {"tex.pvr", "tex.pvr.ccz", "TEX.PVR.GZ"}) {
        CCTexture2D* texture = cache->addImage(pvr);
        ASSERT_NE(texture, nullptr) << pvr;
        EXPECT_EQ(texture->getPixelsWide(), 4u) << pvr;
        EXPECT_TRUE(texture->hasMipmaps()) << pvr << " is a PVR file";
        EXPECT_EQ(cache->addImage(pvr), texture) << pvr;
        EXPECT_EQ(cache->textureForKey(pvr), texture) << pvr;
    }
    EXPECT_EQ(cache->addImage("image.pkm"), nullptr) << "ETC files never load";
    EXPECT_EQ(cache->addETCImage((m_res + "image.pkm").c_str()), nullptr);
    EXPECT_EQ(cache->addImage("png.pvr"), nullptr) << "a PNG named .pvr goes to the PVR reader";
    EXPECT_EQ(cache->addPVRImage((m_res + "missing.pvr").c_str()), nullptr);
    // Seven images and three PVR files. The refused files added nothing, and asking for each PVR
    // file twice added no second entry.
    EXPECT_EQ(cached(), 10u);
}

TEST_F(CCTextureCacheGLTest, ReloadDecodesTheFileIntoTheSameTexture)
{
    resource("changing.png", makeRgbaPng(2, 2, solid(2, 2, 255, 0, 0)));
    CCTexture2D* texture = cache->addImage("changing.png");
    ASSERT_NE(texture, nullptr);
    resource("changing.png", makeRgbaPng(4, 1, solid(4, 1, 0, 0, 255)));
    // The new contents go into the existing object, so whoever already holds the texture sees
    // them. This differs from addImage on a changed file, which makes a new texture and leaves the
    // old one alone.
    EXPECT_TRUE(cache->reloadTexture("changing.png"));
    EXPECT_EQ(cache->textureForKey("changing.png"), texture) << "the same object";
    EXPECT_EQ(texture->getPixelsWide(), 4u);
    // 4 * 1 pixels of 4 bytes make the 16 bytes read back. Comparing them shows that GL received
    // the new pixels, beyond the object's recorded width having changed.
    EXPECT_EQ(readLevel(texture->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, 16), solid(4, 1, 0, 0, 255));

    resource("fresh.png", makeRgbaPng(1, 1, solid(1, 1, 0, 0, 0)));
    EXPECT_TRUE(cache->reloadTexture("fresh.png")) << "a file not cached yet is added";
    EXPECT_NE(cache->textureForKey("fresh.png"), nullptr);
    EXPECT_FALSE(cache->reloadTexture("missing.png"));
    EXPECT_FALSE(cache->reloadTexture(""));
    // The file is overwritten with bytes that do not decode while its texture is cached. The
    // reload has to decode before it touches the texture, or the failure would cost the old
    // picture.
    resource("changing.png", "gone bad");
    EXPECT_FALSE(cache->reloadTexture("changing.png"));
    EXPECT_EQ(texture->getPixelsWide(), 4u) << "a failed reload keeps the texture";
    // Runs while changing.png on disk still cannot be decoded, so it goes over a cached entry
    // whose file is bad.
    cache->reloadAllTextures();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cache->dumpCachedTextureInfo();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CCTextureCacheGLTest, ThreeRequestsCompleteInOrderOverThreeFrames)
{
    resource("a.png", makeRgbaPng(1, 1, solid(1, 1, 255, 0, 0)));
    resource("b.jpeg", makeJpeg(2, 2, 3, std::vector<uint8_t>(12, 200)));
    resource("c.webp", makeWebp(3, 3, solid(3, 3, 0, 0, 255)));
    // Three formats are used, each with its own width of 1, 2 or 3, so the log shows both the
    // order of completion and that each target got its own texture.
    request("a.png");
    request("b.jpeg");
    request("c.webp");
    EXPECT_EQ(cache->retainCount(), 2u) << "scheduled: the scheduler holds the cache";
    frame(); // the step's first frame starts its clock
    // Waiting until decoding is over makes the frames below predictable. Otherwise a frame could
    // find the next image still on the loader and complete nothing.
    cache->waitForAsyncDecoding();
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.png 1"}));
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.png 1", "b.jpeg 2"}));
    EXPECT_EQ(cache->retainCount(), 2u);
    // Completes the last request, so the step must also unschedule itself in this frame: the
    // cache's count goes from 2 back to 1.
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.png 1", "b.jpeg 2", "c.webp 3"}));
    EXPECT_EQ(cache->pendingAsyncRequests(), 0u);
    EXPECT_EQ(cache->retainCount(), 1u) << "the step unscheduled itself after the third";
    EXPECT_EQ(destroyed, 3) << "every target released";
    EXPECT_EQ(cached(), 3u);
    EXPECT_NE(cache->textureForKey("c.webp"), nullptr);
    // A further frame with nothing pending must not call a target again.
    frame();
    EXPECT_EQ(calls.size(), 3u);

    // A cached file calls its target before addImageAsync returns.
    request("a.png");
    EXPECT_EQ(calls.back(), "a.png 1");
    EXPECT_EQ(cache->pendingAsyncRequests(), 0u);
    EXPECT_EQ(cache->retainCount(), 1u) << "nothing scheduled";
}

TEST_F(CCTextureCacheGLTest, AsynchronousRequestsThatFailStillFinish)
{
    resource("X.TIF", makeRgbaTiff(5, 2, solid(5, 2, 9, 8, 7)));
    resource("broken.png", "not a PNG");
    resource("good.png", makeRgbaPng(2, 1, solid(2, 1, 1, 1, 1)));
    resource("tex.pvr", makePvrV2(4, 4, kPvr2RGBA8888, 64, patternBytes(64, 1)));
    request("X.TIF");      // capitalised TIFF: loads
    request("broken.png"); // undecodable: completes without a call
    request("tex.pvr");    // PVR files are not loaded asynchronously
    request("missing.png");
    request("good.png");
    frame();
    cache->waitForAsyncDecoding();
    // Five frames are enough even if each of the five requests takes one of its own, failures
    // included. A request that failed must not block those behind it, and good.png, asked for
    // last, proves that.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"X.TIF 5", "good.png 2"}));
    // Three of the five targets were never called, yet they are released like the others; a failed
    // request must not leak its target.
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(cache->pendingAsyncRequests(), 0u);
    EXPECT_EQ(cache->retainCount(), 1u) << "the step unscheduled itself";
    EXPECT_EQ(cached(), 2u);
    EXPECT_EQ(cache->textureForKey("tex.pvr"), nullptr);

    // Requests without a target or selector load all the same.
    resource("quiet.png", makeRgbaPng(1, 1, solid(1, 1, 0, 0, 0)));
    // With nobody to notify, the texture appearing in the cache is the only sign of completion, so
    // the lookup below is the check.
    cache->addImageAsync("quiet.png", nullptr, nullptr);
    frame();
    cache->waitForAsyncDecoding();
    frame();
    EXPECT_NE(cache->textureForKey("quiet.png"), nullptr);
    EXPECT_EQ(cache->retainCount(), 1u);
}

TEST_F(CCTextureCacheGLTest, TheDirectorsEndWithRequestsInFlight)
{
    for (int i = 0; i < 4; ++i)
        resource("big" + std::to_string(i) + ".png", makeRgbaPng(128, 128, solid(128, 128, 5, 6, 7)));
    for (int i = 0; i < 4; ++i)
        request("big" + std::to_string(i) + ".png");
    frame();
    cache->waitForAsyncDecoding();
    // The second frame completes one request, big0, and leaves three pending. Of the four requests
    // made next, big0 is cached and is called at once, while the other three join the queue: 3 + 3
    // = 6 pending.
    frame();
    EXPECT_EQ(calls.size(), 1u);
    for (int i = 0; i < 4; ++i)
        request("big" + std::to_string(i) + ".png"); // the first is cached: called at once
    EXPECT_EQ(calls.size(), 2u);
    // The purge unschedules everything, then destroys the cache with six
    // requests pending, some decoded, some perhaps still on the loader.
    director->end();
    director->mainLoop();
    // The purge has also destroyed the cache, so the fixture's cache pointer is stale from here
    // on. The checks below read only counts and the log.
    director = nullptr;
    EXPECT_EQ(ended, 1);
    // Four targets from each round. The two that were called and the six whose requests were still
    // pending must all be released, and the log must not grow during the purge.
    EXPECT_EQ(destroyed, 8) << "every target released";
    EXPECT_EQ(calls.size(), 2u);
}

// Random opaque pixels, from the test's seed.
std::vector<uint8_t> noise(unsigned width, unsigned height)
{
    // Differing pixels let a comparison notice rows uploaded at the wrong place or left out, which
    // a single colour would hide. Each fourth byte, the alpha, stays 255 so that premultiplying
    // changes nothing.
    std::mt19937 random(testSeed());
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    return rgba;
}

using Progress = CCTextureCache::PrepareProgress;

TEST_F(CCTextureCacheGLTest, APreparedFileIsUploadedInStripsAndCachedWithItsLast)
{
    constexpr unsigned kW = 30;
    constexpr unsigned kH = 40;
    const std::vector<uint8_t> rgba = noise(kW, kH);
    resource("big.png", makeRgbaPng(kW, kH, rgba));
    resource("small.png", makeRgbaPng(2, 3, solid(2, 3, 1, 2, 3)));
    // Created before any upload, so it sees each GL texture bound or deleted in this test. It
    // hides the fixture's log of the same name.
    GLCallLog calls;
    cache->prepareImage("big.png");
    cache->prepareImage("small.png");
    cache->prepareImage("big.png"); // asked again: still one file
    EXPECT_EQ(cache->preparingImages(), 2u);
    EXPECT_EQ(cache->retainCount(), 1u) << "no scheduler takes part";
    EXPECT_EQ(cache->pendingAsyncRequests(), 0u);
    cache->waitForAsyncDecoding();

    // Strips of 8 rows: the storage, then five strips; nothing cached until
    // the last is in place.
    const size_t stripBytes = size_t(kW) * 4 * 8;
    std::vector<Progress> steps;
    // The limit of 20 steps ends the loop if the texture never appears, so the test fails instead
    // of hanging.
    while (cache->textureForKey("big.png") == nullptr && steps.size() < 20) {
        EXPECT_EQ(cached(), 0u) << "after " << steps.size() << " steps";
        steps.push_back(cache->prepareStep(stripBytes));
    }
    EXPECT_EQ(steps, std::vector<Progress>(6, Progress::Worked));
    CCTexture2D* big = cache->textureForKey("big.png");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->retainCount(), 1u) << "held by the cache alone";
    EXPECT_EQ(cache->addImage("big.png"), big);
    EXPECT_EQ(readLevel(big->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.size()), rgba);
    EXPECT_TRUE(big->hasPremultipliedAlpha()) << "as a PNG's texture made by addImage";
    EXPECT_EQ(cache->preparingImages(), 1u);

    // A strip of less than a row still moves one row on.
    EXPECT_EQ(cache->prepareStep(1), Progress::Worked); // storage
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(cache->prepareStep(1), Progress::Worked);
    EXPECT_NE(cache->textureForKey("small.png"), nullptr) << "in the order asked, after three rows";
    // The step that put the last row in place still counted as work. Done comes from the next
    // call, which finds nothing left.
    EXPECT_EQ(cache->prepareStep(stripBytes), Progress::Done);
    EXPECT_EQ(cache->preparingImages(), 0u);
    EXPECT_EQ(calls.bound.size(), 2u) << "one GL texture each";
    EXPECT_TRUE(calls.deleted.empty());

    // A file cached already is not prepared again.
    cache->prepareImage("small.png");
    EXPECT_EQ(cache->preparingImages(), 0u);
    EXPECT_EQ(cache->prepareStep(stripBytes), Progress::Done);
}

TEST_F(CCTextureCacheGLTest, PreparedFilesThatFailAreDroppedAndTheirFirstUseFailsAsBefore)
{
    resource("broken.png", "not a PNG");
    resource("notes.txt", "text");
    resource("tex.pvr", makePvrV2(4, 4, kPvr2RGBA8888, 64, patternBytes(64, 1)));
    resource("good.png", makeRgbaPng(2, 1, solid(2, 1, 1, 1, 1)));
    for (const char* name : {"broken.png", "notes.txt", "tex.pvr", "missing.png", "good.png"})
        cache->prepareImage(name);
    // Files that will fail are counted as well, the missing one included. The failure shows when a
    // step reaches the file, and the file is dropped then.
    EXPECT_EQ(cache->preparingImages(), 5u);
    cache->waitForAsyncDecoding();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int steps = 0;
    // The counter leaves out the final call that returns Done. A strip of 1 << 20 bytes is far
    // more than the 8 of good.png, so its rows go up in one step.
    while (cache->prepareStep(1 << 20) != Progress::Done && steps < 20)
        ++steps;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(steps, 4 + 2) << "four dropped, one step each; the good one's storage and its one strip";
    EXPECT_EQ(cached(), 1u);
    EXPECT_NE(cache->textureForKey("good.png"), nullptr);
    EXPECT_EQ(cache->addImage("broken.png"), nullptr) << "its first use tries it again";
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_NE(cache->addImage("tex.pvr"), nullptr) << "a PVR file loads at its first use, as always";
}

TEST_F(CCTextureCacheGLTest, AddImageOfAPreparedFileMakesOneTexture)
{
    constexpr unsigned kW = 16;
    constexpr unsigned kH = 16;
    const std::vector<uint8_t> rgba = noise(kW, kH);
    resource("half.png", makeRgbaPng(kW, kH, rgba));
    resource("decoded.png", makeRgbaPng(kW, kH, solid(kW, kH, 40, 50, 60)));
    resource("queued.png", makeRgbaPng(4, 4, solid(4, 4, 7, 7, 7)));
    GLCallLog calls;
    cache->prepareImage("half.png");
    cache->prepareImage("decoded.png");
    cache->waitForAsyncDecoding();
    // 16 pixels * 4 bytes * 4 rows = 256 bytes, a quarter of the 16 rows. After the storage and
    // one strip, 12 rows are still to come.
    const size_t fourRows = size_t(kW) * 4 * 4;
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Worked); // storage
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Worked); // rows 0-3
    EXPECT_EQ(cache->textureForKey("half.png"), nullptr);

    // Half uploaded: addImage puts the rest in place at once.
    CCTexture2D* half = cache->addImage("half.png");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(readLevel(half->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.size()), rgba);
    EXPECT_EQ(cache->preparingImages(), 1u);

    // Decoded but not begun: addImage makes it now, and the prepared one is
    // dropped rather than made a second time.
    CCTexture2D* decoded = cache->addImage("decoded.png");
    ASSERT_NE(decoded, nullptr);
    // This step does no upload: it finds that the file is already cached, drops the prepared copy
    // and counts that as work.
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Worked);
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Done);
    EXPECT_EQ(cache->textureForKey("decoded.png"), decoded);
    EXPECT_EQ(calls.bound.size(), 2u) << "one GL texture for each file";
    EXPECT_TRUE(calls.deleted.empty());
    EXPECT_EQ(cached(), 2u);

    // Called off half way: the half-made texture goes, nothing is cached,
    // and a later preparation runs again.
    cache->prepareImage("queued.png");
    cache->waitForAsyncDecoding();
    EXPECT_EQ(cache->prepareStep(1), Progress::Worked); // storage
    // One of four rows is in place, so cancelling now has a GL texture to delete as well as
    // decoded pixels to drop.
    EXPECT_EQ(cache->prepareStep(1), Progress::Worked); // one row
    cache->cancelPreparedImages();
    EXPECT_EQ(calls.deleted.size(), 1u) << "the half-made texture is deleted";
    EXPECT_EQ(calls.bound.size(), 3u);
    EXPECT_EQ(cache->textureForKey("queued.png"), nullptr);
    EXPECT_EQ(cache->preparingImages(), 0u);
    EXPECT_EQ(cache->prepareStep(1), Progress::Done);
    cache->prepareImage("queued.png");
    cache->waitForAsyncDecoding();
    while (cache->prepareStep(1 << 20) != Progress::Done) {
    }
    EXPECT_NE(cache->textureForKey("queued.png"), nullptr);
}

// Whatever is prepared or stepped, until nothing is being prepared.
void prepareAll(CCTextureCache* cache, size_t stripBytes)
{
    // Waiting before each step keeps the loop from using up its steps on files still being
    // decoded. The wait is repeated because one wait may leave files further down the queue
    // undecoded. The cap of 1000 steps stops a loop that never reaches Done.
    cache->waitForAsyncDecoding();
    for (int steps = 0; cache->prepareStep(stripBytes) != CCTextureCache::PrepareProgress::Done && steps < 1000;
         ++steps) {
        cache->waitForAsyncDecoding();
    }
}

// Sets a file's modification time (seconds since the epoch).
void setModified(const std::string& path, time_t seconds)
{
    // The two entries are the access and the modification time, both set to whole seconds. A fatal
    // assertion in this helper returns from the helper only, and the calling test goes on.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(CCTextureCacheGLTest, AFileChangedOnDiskIsReadAfresh)
{
    // A lesson's page fetched afresh into the same name, by each way in:
    // a new size, the same size with new pixels (and a new time), and the
    // file untouched (the texture kept).
    const std::string path = resource("page.png", makeRgbaPng(3, 2, solid(3, 2, 255, 0, 0)));
    // A fixed time in the distant past, so that the next write is sure to carry a different one.
    setModified(path, 1000000);
    CCTexture2D* first = cache->addImage("page.png");
    ASSERT_NE(first, nullptr);
    // The cache will drop this texture when it sees the changed file. Without a reference of its
    // own the test would be reading a destroyed object in the checks on the old width and count.
    first->retain(); // a sprite still showing the old page
    EXPECT_EQ(cache->addImage("page.png"), first) << "unchanged: the same texture";

    resource("page.png", makeRgbaPng(4, 4, solid(4, 4, 0, 0, 255)));
    CCTexture2D* second = cache->addImage("page.png");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getPixelsWide(), 4u) << "the new file's";
    EXPECT_EQ(first->getPixelsWide(), 3u) << "the old texture stays whole for whoever holds it";
    EXPECT_EQ(first->retainCount(), 1u) << "no longer the cache's";
    EXPECT_EQ(cached(), 1u);
    first->release();

    // The same size, other pixels, written at another time: prepared afresh.
    const std::vector<uint8_t> green = solid(4, 4, 0, 255, 0);
    resource("page.png", makeRgbaPng(4, 4, green));
    // Only the pixels differ this time, not the dimensions, so the time is set explicitly. Two
    // writes close together could otherwise carry the same one and pass for an unchanged file.
    setModified(path, 2000000);
    // The old texture leaves the cache as soon as the preparation is asked for, before any step
    // has run. The test never retained second, so it must not be used after this line.
    cache->prepareImage("page.png");
    EXPECT_TRUE(cache->isPreparing("page.png"));
    EXPECT_EQ(cache->textureForKey("page.png"), nullptr) << "the changed file's old texture is no longer kept";
    prepareAll(cache, 1 << 20);
    CCTexture2D* third = cache->textureForKey("page.png");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(readLevel(third->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, green.size()), green);
    EXPECT_EQ(cache->addImage("page.png"), third) << "unchanged since";
    cache->prepareImage("page.png");
    EXPECT_FALSE(cache->isPreparing("page.png")) << "cached and unchanged: nothing to prepare";

    // Gone from disk: what was read of it still shows.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(cache->addImage("page.png"), third);
}

TEST_F(CCTextureCacheGLTest, CallingOffNamedPreparedFilesLeavesTheOthers)
{
    constexpr unsigned kW = 16;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        resource(name, makeRgbaPng(kW, kW, noise(kW, kW)));
    GLCallLog calls;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        cache->prepareImage(name);
    cache->waitForAsyncDecoding();
    const size_t fourRows = size_t(kW) * 4 * 4;
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Worked); // a's storage
    EXPECT_EQ(cache->prepareStep(fourRows), Progress::Worked); // a's rows 0-3
    // a half made, b and c decoded, d perhaps still being decoded.
    cache->cancelPreparedImages({"a.png", "c.png", "unknown.png"});
    EXPECT_EQ(calls.deleted.size(), 1u) << "a's half-made texture is deleted";
    EXPECT_FALSE(cache->isPreparing("a.png"));
    EXPECT_FALSE(cache->isPreparing("c.png"));
    EXPECT_TRUE(cache->isPreparing("b.png"));
    EXPECT_TRUE(cache->isPreparing("d.png"));
    EXPECT_EQ(cache->preparingImages(), 2u);
    // The queue has to go on with b although the file at its front was taken out half way through
    // its upload.
    prepareAll(cache, 1 << 20);
    EXPECT_EQ(cache->textureForKey("a.png"), nullptr);
    EXPECT_EQ(cache->textureForKey("c.png"), nullptr);
    EXPECT_NE(cache->textureForKey("b.png"), nullptr);
    EXPECT_NE(cache->textureForKey("d.png"), nullptr);
    EXPECT_EQ(cached(), 2u);
    EXPECT_EQ(calls.bound.size(), 3u) << "a's storage, then b's and d's: nothing of c was made";

    // Asked for again, a called-off file is prepared as any other.
    cache->prepareImage("c.png");
    // Calling a file off leaves no mark against its name, so c goes through decoding and upload
    // from the beginning.
    prepareAll(cache, 1 << 20);
    EXPECT_NE(cache->textureForKey("c.png"), nullptr);
}

} // namespace
} // namespace engine2d::test
