// The texture cache's loader thread without GL: requests decoded on the
// loader and completed on the main thread, here all as failures (no GL view
// is installed, so the maximum texture size is 0 and no texture can be
// made), and the cache destroyed while requests are in flight; files
// prepared ahead (prepareImage) dropped the same way, called off and
// destroyed in flight beside requests of addImageAsync. These tests also
// run under ThreadSanitizer (test.sh).
#include "EngineFileTestSupport.h"
#include "ImageTestSupport.h"

#include "CCDirector.h"
#include "CCScheduler.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The object a request notifies: logs its calls, counts its destruction.
class Receiver : public CCObject {
public:
    Receiver(std::vector<std::string>* log, std::string name, SharedCount destroyed)
        : m_log(log), m_name(std::move(name)), m_destroyed(destroyed)
    {
    }
    ~Receiver() override { ++m_destroyed; }
    void loaded(CCObject* texture)
    {
        m_log->push_back(m_name + (dynamic_cast<CCTexture2D*>(texture) ? "" : " without a texture"));
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    SharedCount m_destroyed;  // shared with the test, which may end first
};

std::vector<uint8_t> gradient(unsigned width, unsigned height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 13 + i / 7);
    return rgba;
}

class TextureCacheLoaderThread : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        if (HasFatalFailure())
            return;
        director = CCDirector::sharedDirector();
        cache = CCTextureCache::sharedTextureCache();
    }
    void TearDown() override
    {
        CCTextureCache::purgeSharedTextureCache();
        if (director)
            director->release();
        FileTest::TearDown();
    }
    // Queues a request whose target is a new receiver; the request holds
    // the only reference to it.
    void request(const std::string& name)
    {
        auto* receiver = new Receiver(&calls, name, destroyed);
        cache->addImageAsync(name.c_str(), receiver, callfuncO_selector(Receiver::loaded));
        receiver->release();
    }
    void frame() { director->getScheduler()->update(1.0f / 60); }

    CCDirector* director = nullptr;
    CCTextureCache* cache = nullptr;
    std::vector<std::string> calls;
    SharedCount destroyed;
};

TEST_F(TextureCacheLoaderThread, FailedRequestsCompleteWithoutACall)
{
    resource("picture.png", makeRgbaPng(8, 8, gradient(8, 8)));
    resource("broken.png", "not a PNG at all");
    resource("notes.txt", "text");
    request("picture.png"); // decodes, but no texture can be made without GL
    request("broken.png");  // does not decode
    request("notes.txt");   // not an image extension: dropped by the loader
    request("missing.png"); // cannot be read
    EXPECT_EQ(cache->pendingAsyncRequests(), 4u);
    EXPECT_EQ(cache->retainCount(), 2u) << "the scheduler holds the cache while the step is scheduled";
    EXPECT_EQ(destroyed, 0) << "pending requests hold their targets";

    frame(); // a new timer only starts its clock on its first frame
    EXPECT_EQ(cache->pendingAsyncRequests(), 4u);
    cache->waitForAsyncDecoding();
    for (unsigned done = 1; done <= 4; ++done) {
        frame();
        EXPECT_EQ(cache->pendingAsyncRequests(), 4u - done) << "one result a frame";
        EXPECT_EQ(destroyed, static_cast<int>(done)) << "each target released as its request ends";
    }
    EXPECT_TRUE(calls.empty()) << "no call without a texture";
    EXPECT_EQ(cache->retainCount(), 1u) << "the step unscheduled itself";
    EXPECT_EQ(cache->snapshotTextures()->count(), 0u) << "nothing cached";
    frame(); // nothing left to complete
}

TEST_F(TextureCacheLoaderThread, DestroyingTheCacheWithRequestsInFlight)
{
    for (int i = 0; i < 6; ++i)
        resource("big" + std::to_string(i) + ".png", makeRgbaPng(256, 256, gradient(256, 256)));
    resource("broken.png", "not a PNG");

    // Destroyed at different points: nothing decoded yet, some results
    // completed, all decoded but none completed; the director's purge
    // order (unschedule everything, then purge the cache).
    for (int round = 0; round < 3; ++round) {
        cache = CCTextureCache::sharedTextureCache();
        destroyed = 0;
        for (int i = 0; i < 6; ++i) {
            request("big" + std::to_string(i) + ".png");
            request("broken.png");
        }
        if (round == 1) {
            cache->waitForAsyncDecoding();
            frame(); // starts the step's clock
            frame();
            frame();
            EXPECT_EQ(destroyed, 2) << "two requests completed";
            EXPECT_EQ(cache->pendingAsyncRequests(), 10u);
        } else if (round == 2) {
            cache->waitForAsyncDecoding();
        }
        director->getScheduler()->unscheduleAll();
        CCTextureCache::purgeSharedTextureCache();
        EXPECT_EQ(destroyed, 12) << "round " << round << ": every target released";
        EXPECT_TRUE(calls.empty());
        frame(); // no completion step runs for the destroyed cache
    }

    // And once more through the director going away first.
    cache = CCTextureCache::sharedTextureCache();
    destroyed = 0;
    request("big0.png");
    request("big1.png");
    director->release();
    director = nullptr;
    CCTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(destroyed, 2);
}

using Progress = CCTextureCache::PrepareProgress;

TEST_F(TextureCacheLoaderThread, PreparedFilesThatCannotBecomeTexturesEndWithoutAFrame)
{
    resource("picture.png", makeRgbaPng(8, 8, gradient(8, 8)));
    resource("broken.png", "not a PNG at all");
    for (const char* name : {"picture.png", "broken.png", "missing.png"})
        cache->prepareImage(name);
    EXPECT_EQ(cache->preparingImages(), 3u);
    EXPECT_EQ(cache->retainCount(), 1u) << "nothing is scheduled for them";
    cache->waitForAsyncDecoding();
    // No GL view: the decoded picture gets no storage, and goes like the
    // others, one step each.
    for (int done = 1; done <= 3; ++done) {
        EXPECT_EQ(cache->prepareStep(1024), Progress::Worked);
        EXPECT_EQ(cache->preparingImages(), 3u - done);
    }
    EXPECT_EQ(cache->prepareStep(1024), Progress::Done);
    EXPECT_EQ(cache->snapshotTextures()->count(), 0u);

    // While a file is still on the loader, a step has nothing to do.
    resource("slow.png", makeRgbaPng(512, 512, gradient(512, 512)));
    cache->prepareImage("slow.png");
    const Progress first = cache->prepareStep(1024);
    EXPECT_TRUE(first == Progress::Waiting || first == Progress::Worked);
    cache->waitForAsyncDecoding();
    while (cache->prepareStep(1024) != Progress::Done) {
    }
    EXPECT_EQ(cache->preparingImages(), 0u);
}

TEST_F(TextureCacheLoaderThread, CallingOffSomeFilesWhileTheLoaderDecodesThem)
{
    // A lesson's pages called off while the loader is at them, the game's
    // own images going on: at every point, the named files end with nothing
    // made and the others are still prepared.
    for (int i = 0; i < 6; ++i)
        resource("page" + std::to_string(i) + ".png", makeRgbaPng(256, 256, gradient(256, 256)));
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 6; ++i)
            cache->prepareImage(("page" + std::to_string(i) + ".png").c_str());
        // Called off at once, once all are decoded, once the first is taken
        // (with no GL view it gets no storage and goes in that step).
        const int point = round % 3;
        if (point >= 1)
            cache->waitForAsyncDecoding();
        if (point == 2) {
            EXPECT_EQ(cache->prepareStep(1024), Progress::Worked);
        }
        cache->cancelPreparedImages({"page1.png", "page3.png", "page5.png"});
        for (int i = 0; i < 6; ++i) {
            const bool going = i % 2 == 0 && !(point == 2 && i == 0);
            EXPECT_EQ(cache->isPreparing(("page" + std::to_string(i) + ".png").c_str()), going)
                << "round " << round << ", page " << i;
        }
        cache->waitForAsyncDecoding();
        int steps = 0;
        while (cache->prepareStep(1024) != Progress::Done && steps < 20)
            ++steps;
        EXPECT_EQ(cache->preparingImages(), 0u) << "round " << round;
        EXPECT_EQ(cache->snapshotTextures()->count(), 0u) << "no GL view: nothing becomes a texture";
    }
}

TEST_F(TextureCacheLoaderThread, CallingOffOrDestroyingWhileFilesArePrepared)
{
    for (int i = 0; i < 6; ++i)
        resource("big" + std::to_string(i) + ".png", makeRgbaPng(256, 256, gradient(256, 256)));

    // Called off at different points: nothing decoded yet, all decoded, some
    // taken; alone (the loader ends) and beside addImageAsync requests,
    // which go on and complete in their frames.
    for (int round = 0; round < 6; ++round) {
        const bool withRequests = round >= 3;
        destroyed = 0;
        for (int i = 0; i < 6; ++i)
            cache->prepareImage(("big" + std::to_string(i) + ".png").c_str());
        if (withRequests) {
            request("big0.png");
            request("big1.png");
        }
        if (round % 3 >= 1)
            cache->waitForAsyncDecoding();
        if (round % 3 == 2) {
            EXPECT_EQ(cache->prepareStep(1024), Progress::Worked);
        }
        cache->cancelPreparedImages();
        EXPECT_EQ(cache->preparingImages(), 0u) << "round " << round;
        EXPECT_EQ(cache->pendingAsyncRequests(), withRequests ? 2u : 0u);
        if (!withRequests) {
            EXPECT_EQ(cache->prepareStep(1024), Progress::Done) << "the loader has ended, and nothing is left";
        } else {
            frame(); // starts the step's clock
            cache->waitForAsyncDecoding();
            frame();
            frame();
            EXPECT_EQ(destroyed, 2) << "round " << round << ": the requests ended in their frames";
            EXPECT_EQ(cache->pendingAsyncRequests(), 0u);
        }
        // A file the loader was decoding when it was called off (beside
        // requests, the loader goes on) is dropped by the next step.
        cache->waitForAsyncDecoding();
        int late = 0;
        while (cache->prepareStep(1024) != Progress::Done && late < 10)
            ++late;
        EXPECT_LE(late, 1) << "round " << round;
        EXPECT_EQ(cache->snapshotTextures()->count(), 0u);
    }

    // The cache destroyed with files being prepared, some decoded, beside
    // requests; then the director's end.
    for (int i = 0; i < 6; ++i)
        cache->prepareImage(("big" + std::to_string(i) + ".png").c_str());
    request("big2.png");
    destroyed = 0;
    director->getScheduler()->unscheduleAll();
    CCTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(destroyed, 1);
    cache = CCTextureCache::sharedTextureCache();
    cache->prepareImage("big3.png");
    director->release();
    director = nullptr;
    CCTextureCache::purgeSharedTextureCache();
}

} // namespace
} // namespace engine2d::test
