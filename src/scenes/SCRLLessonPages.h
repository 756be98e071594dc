#pragma once
// The page images of the lesson a launch is about to show, made ready before
// its game is built, and let go once no game shows them.
//
// A lesson's pages are its largest images (a page at print resolution is a
// texture of 15 MB): decoding and uploading them when the game is built
// would hold the window's main loop for as long as the lesson is long. They
// are prepared instead as the game's own images are (the texture cache's
// prepareImage: decoded on its loader thread, their textures made in strips
// by the caller's steps of CCTextureCache::prepareStep), while the launch
// waits; the game's build then finds them in the cache.
//
// A session of many lessons keeps at most one lesson's pages: preparing a
// lesson lets go of the pages of the lesson before that it does not show
// itself, and once the game that showed a lesson has been left (its page
// sprites removed) its pages stay only while they take at most keptBytes
// (a short lesson opened again then starts at once; a long one is prepared
// again). A page file fetched afresh since its texture was made is read
// again (the texture cache looks at the file's stamp).
//
// Threads: main thread only, with the GL context current for prepare,
// callOff and letGo (textures are deleted).

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class SCRLGameInfo;

class SCRLLessonPages {
public:
    // The most bytes of page textures kept for a lesson no game shows.
    static constexpr size_t kKeptBytes = size_t(32) << 20;

    explicit SCRLLessonPages(size_t keptBytes = kKeptBytes) : m_keptBytes(keptBytes) {}

    // The page images the game will show for the record: the bundle's
    // numbered images (SCRLGameInfo::DetectBundleFiles on a copy), no more
    // than the score has pages when it says how many.
    static std::vector<std::string> pageFiles(const SCRLGameInfo& record);

    // Queues the lesson's pages (nothing for those cached already) and lets
    // go of the pages of the lesson asked for before that are not among them.
    void prepare(std::vector<std::string> files);
    // No page of the lesson is still being prepared (each is cached, or
    // failed to fail again when the game is built).
    bool ready() const;
    // The launch that asked is gone: nothing of its pages is left half made,
    // and what was made of them is let go as by letGo.
    void callOff();
    // The game that showed the pages has been left and its page sprites
    // removed: the pages' textures are let go unless they take at most the
    // bytes kept (the bound given, or the one the pages were made with),
    // and nothing any more is prepared for the lesson.
    void letGo();
    void letGo(size_t keptBytes);

    // The lesson's pages (full paths), as last asked for.
    const std::vector<std::string>& files() const { return m_files; }
    // The bytes the lesson's cached page textures take.
    size_t cachedBytes() const;

private:
    // Removes the files' textures from the cache (those still shown go when
    // their sprites do).
    static void drop(const std::vector<std::string>& files);

    size_t m_keptBytes;
    std::vector<std::string> m_files;
    std::chrono::steady_clock::time_point m_asked;
};

namespace scrl {

// A wait of the test programs' own (the application has none): a lesson's
// pages are not said ready until that many milliseconds after they were
// asked for, so that a test surely acts while a launch waits for them.
// Returns the hold it replaces.
using PagesHold = long (*)();
PagesHold setPagesHold(PagesHold hold);

} // namespace scrl
