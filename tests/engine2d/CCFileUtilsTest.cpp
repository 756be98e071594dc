/*
 * Checks how a file name is turned into a full path, and how whole files are then read. A name
 * passes through the path cache, the filename lookup and then each search path combined with each
 * resolution folder, until one combination exists. Tests of the search order use ProbeFileUtils,
 * which replaces the final question to the file system with a list and logs what was asked. The
 * others use the shared CCFileUtils on real files that the fixture's helpers write below m_dir and
 * m_res. Cached answers outlive some changes to the search paths, so the order of set, add, remove
 * and purge calls matters in these tests.
 */
#include "EngineFileTestSupport.h"

#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <memory>
#include <utility>

namespace engine2d::test {
namespace {

// Records every platform question and answers from a set of existing paths.
class ProbeFileUtils : public CCFileUtilsLinux {
public:
    // A probe is built directly and not fetched through sharedFileUtils(), so it runs init()
    // itself. Its search lists, cache and lookup are its own and do not touch the shared object.
    ProbeFileUtils() { init(); }

    // Directory and file name of each question, in the order asked, misses included.
    std::vector<std::pair<std::string, std::string>> asked;
    // Paths that count as present, written as directory and file joined, without the "/found/"
    // that an answer puts in front.
    std::vector<std::string> existing;

    // The search order is decided by the caller, not by the order of existing: this answers one
    // combination at a time. The "/found/" prefix lets a test tell a real hit from a name that
    // came back unchanged.
    std::string getFullPathForDirectoryAndFilename(const std::string& dir, const std::string& file) override
    {
        asked.emplace_back(dir, file);
        for (const std::string& path : existing)
            if (path == dir + file)
                return "/found/" + path;
        return "";
    }
    size_t cacheSize() const { return m_fullPathCache.size(); }
};

using CCFileUtilsTest = FileTest;

TEST_F(CCFileUtilsTest, AbsoluteNamesAreReturnedUnchangedAndNotCached)
{
    // An absolute name skips the search altogether: no question is asked and nothing enters the
    // cache.
    ProbeFileUtils utils;
    EXPECT_EQ(utils.fullPathForFilename("/tmp/a.png"), "/tmp/a.png");
    EXPECT_EQ(utils.fullPathForFilenameCString("/tmp/a.png"), "/tmp/a.png");
    EXPECT_TRUE(utils.asked.empty());
    EXPECT_EQ(utils.cacheSize(), 0u);
    EXPECT_EQ(utils.fullPathForFilenameCString(nullptr), "");
}

TEST_F(CCFileUtilsTest, DefaultsAskOncePerName)
{
    ProbeFileUtils utils;
    utils.fullPathForFilename("images/a.png");
    utils.fullPathForFilename("a.png");
    // The name is split after its last slash, so "images/a.png" is asked as folder "images/" and
    // file "a.png". With the default lists that makes a single question per name.
    const std::vector<std::pair<std::string, std::string>> expected = {{"images/", "a.png"}, {"", "a.png"}};
    EXPECT_EQ(utils.asked, expected);
}

TEST_F(CCFileUtilsTest, SearchPathsOutsideResolutionsInside)
{
    ProbeFileUtils utils;
    utils.setSearchPaths({"/data", ""});
    utils.setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(utils.fullPathForFilename("img/a.png"), "img/a.png") << "a miss comes back unchanged";
    // The directory is search path, then the name's own folder, then the resolution. Two search
    // paths times two resolution folders, "hd/" and the default one added by the setter, give four
    // questions, with the resolution changing fastest.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/data/img/hd/", "a.png"}, {"/data/img/", "a.png"}, {"img/hd/", "a.png"}, {"img/", "a.png"}};
    EXPECT_EQ(utils.asked, expected);
    EXPECT_EQ(utils.cacheSize(), 0u) << "misses are not cached";

    utils.asked.clear();
    // Both files exist, but "/data/img/" is asked second and "img/" fourth, so the search stops
    // after two questions. The double slash in the answer is the probe's prefix followed by an
    // absolute path.
    utils.existing = {"img/a.png", "/data/img/a.png"};
    EXPECT_EQ(utils.fullPathForFilename("img/a.png"), "/found//data/img/a.png") << "first hit wins";
    EXPECT_EQ(utils.asked.size(), 2u);
}

TEST_F(CCFileUtilsTest, CacheHoldsUntilPurged)
{
    resource("images/a.png");
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    const std::string first = utils->fullPathForFilename("images/a.png");
    EXPECT_EQ(first, m_res + "images/a.png");

    // A better match appears on a new search path: the cache still answers.
    writeFileBytes(m_dir + "extra/images/a.png", "y");
    // addSearchPath() puts the new path last, adds the closing slash and leaves the cache as it
    // is.
    utils->addSearchPath((m_dir + "extra").c_str());
    EXPECT_EQ(utils->getSearchPaths().back(), m_dir + "extra/");
    const std::string fromCache = utils->fullPathForFilenameCString("images/a.png");
    EXPECT_EQ(fromCache, first);

    // Unlike addSearchPath(), setSearchPaths() empties the cache. The next lookup searches again
    // and meets the copy under extra first.
    utils->setSearchPaths({m_dir + "extra", ""});
    // The string handed out earlier stays valid after the cache is emptied.
    EXPECT_EQ(fromCache, m_res + "images/a.png");
    EXPECT_EQ(utils->fullPathForFilename("images/a.png"), m_dir + "extra/images/a.png");

    // The path is given without its closing slash although the list stores it with one, and it is
    // still matched. Removing a path that is not in the list has no effect.
    utils->removeSearchPath((m_dir + "extra").c_str());
    utils->removeSearchPath("/not/there");
    EXPECT_EQ(utils->getSearchPaths(), std::vector<std::string>{""});
    EXPECT_EQ(utils->fullPathForFilename("images/a.png"), m_dir + "extra/images/a.png") << "still cached";
    // Removing a path keeps the answers found through it, so a purge is needed before the lookup
    // falls back to the copy under m_res.
    utils->purgeCachedEntries();
    EXPECT_EQ(utils->fullPathForFilename("images/a.png"), m_res + "images/a.png");
}

TEST_F(CCFileUtilsTest, ResolutionDirectoriesGoBetweenFolderAndFile)
{
    resource("images/hd/a.png");
    resource("images/a.png");
    resource("images/b.png");
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    // For a.png the folder "images/hd/" is tried first and hits. There is no hd copy of b.png, so
    // the search goes on to plain "images/".
    utils->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(utils->fullPathForFilename("images/a.png"), m_res + "images/hd/a.png");
    EXPECT_EQ(utils->fullPathForFilename("images/b.png"), m_res + "images/b.png");
}

TEST_F(CCFileUtilsTest, ListNormalisation)
{
    struct Case {
        std::vector<std::string> given, paths;
    };
    // An entry without a closing slash gets one, and an entry that has one is kept. The default
    // entry is added at the end only if the given list lacks it; where it stands already, as in
    // the last row, its place is kept.
    const Case cases[] = {
        {{"res"}, {"res/", ""}},
        {{""}, {""}},
        {{"/abs"}, {"/abs/", ""}},
        {{"a/", "", "b"}, {"a/", "", "b/"}},
    };
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    for (const Case& c : cases) {
        utils->setSearchPaths(c.given);
        EXPECT_EQ(utils->getSearchPaths(), c.paths);
    }
    utils->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
    utils->setSearchResolutionsOrder({"", "hd"});
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"", "hd/"}));
    // This call stores the text as given: "sd" gets no slash here, while
    // setSearchResolutionsOrder() turned "hd" into "hd/".
    utils->addSearchResolutionsOrder("sd");
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"", "hd/", "sd"}));
    // Clearing leaves no entry at all; the default one is not put back.
    utils->clearSearchPaths();
    EXPECT_TRUE(utils->getSearchPaths().empty());
}

TEST_F(CCFileUtilsTest, LookupDictionarySwapsTheSearchedName)
{
    ProbeFileUtils utils;
    utils.existing = {"b.png"};
    CCDictionary* lookup = CCDictionary::create();
    lookup->setObject(CCString::create("b.png"), "a.png");
    lookup->setObject(CCString::create(""), "c.png");
    utils.setFilenameLookupDictionary(lookup);
    // The second reference belongs to utils, which retains the dictionary. Setting another one, or
    // null as below, gives it up again.
    EXPECT_EQ(lookup->retainCount(), 2u);
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "/found/b.png");
    EXPECT_EQ(utils.fullPathForFilename("c.png"), "c.png");
    EXPECT_EQ(utils.asked.back().second, "c.png") << "an empty lookup value keeps the name";
    // Only the hit for "a.png" was stored; the miss for "c.png" was not.
    EXPECT_EQ(utils.cacheSize(), 1u);
    utils.asked.clear();
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "/found/b.png");
    EXPECT_TRUE(utils.asked.empty()) << "answered from the cache, keyed by the name as passed";
    // Changing the dictionary also empties the cache, because answers found through the old names
    // would no longer be right.
    utils.setFilenameLookupDictionary(nullptr);
    EXPECT_EQ(lookup->retainCount(), 1u);
    EXPECT_EQ(utils.cacheSize(), 0u);
}

TEST_F(CCFileUtilsTest, PathFromRelativeFile)
{
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    // Takes the folder of the second argument and puts the first behind it; whether any such file
    // exists plays no part.
    EXPECT_STREQ(utils->fullPathFromRelativeFile("b.png", "fonts/x.fnt"), "fonts/b.png");
    EXPECT_STREQ(utils->fullPathFromRelativeFile("b.png", "x.fnt"), "b.png");
    EXPECT_STREQ(utils->fullPathFromRelativeFile("b.png", "/a/b/x.fnt"), "/a/b/b.png");
}

TEST_F(CCFileUtilsTest, WholeFileReads)
{
    struct Case {
        const char* name;
        std::string path;
        bool present;
        std::string bytes;
    };
    writeFileBytes(m_dir + "empty.bin", "");
    // The explicit length of 4 keeps the zero byte in the middle; without it the string would end
    // after "a".
    writeFileBytes(m_dir + "data.bin", std::string("a\0b\xFF", 4));
    resource("sub/r.txt", "resource");
    std::filesystem::create_directories(m_dir + "folder");
    const Case cases[] = {
        {"missing", m_dir + "missing.bin", false, ""},
        {"empty", m_dir + "empty.bin", true, ""},
        {"binary", m_dir + "data.bin", true, std::string("a\0b\xFF", 4)},
        {"resource", "sub/r.txt", true, "resource"},
        {"directory", m_dir + "folder", false, ""},
    };
    for (const Case& c : cases) {
        // A value no read returns here, so a failed read has to set the size to 0 itself. The
        // string built below from data and size depends on that: with a null pointer, only a size
        // of 0 is acceptable.
        unsigned long size = 12345;
        // The caller owns the returned buffer and frees it with delete[]. An empty file gives a
        // buffer and size 0, while a missing file or a directory gives null.
        std::unique_ptr<unsigned char[]> data(
            CCFileUtils::sharedFileUtils()->getFileData(c.path.c_str(), "rb", &size));
        EXPECT_EQ(data != nullptr, c.present) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), c.bytes) << c.name;
    }
    unsigned long size = 1;
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getFileData(nullptr, "rb", &size), nullptr);
    EXPECT_EQ(size, 0u);

    // The name is relative, so it is resolved through the search paths before reading. A file that
    // cannot be found gives null, not an empty string.
    CCString* text = CCString::createWithContentsOfFile("sub/r.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCString(), "resource");
    EXPECT_EQ(CCString::createWithContentsOfFile("sub/none.txt"), nullptr);
}

TEST_F(CCFileUtilsTest, FilesTooLargeToHoldAreRefused)
{
    // A sparse file: its size is above what a 32-bit count can hold.
    const std::string path = m_dir + "huge.bin";
    // resize_file() needs an existing file, so an empty one is written first.
    writeFileBytes(path, "");
    std::error_code error;
    // 5 x 2^30 is 5368709120 bytes, above the 32-bit limit of 4294967295. The error code form does
    // not throw, so a file system that refuses leads to a skipped test.
    std::filesystem::resize_file(path, (5ull << 30), error);
    if (error)
        GTEST_SKIP() << "no sparse files here: " << error.message();
    unsigned long size = 7;
    // Capturing has to start before the read and be collected straight after it, so that message
    // holds what this call printed, which must include the path.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(size, 0u);
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
}

TEST_F(CCFileUtilsTest, ExistenceAndDirectoryResolution)
{
    resource("top.txt");
    resource("Sample-ogg/metro.ogg");
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {"", false},
        {"top.txt", false},  // a bare name is never looked up
        {"Sample-ogg/metro.ogg", true},
        {"Sample-ogg/none.ogg", false},
        {m_dir + "res", true},  // a directory counts
        {m_res + "top.txt", true},
        {m_dir + "nothing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils->isFileExist(c.path), c.exists) << c.path;
    // Only a leading slash makes a path absolute; a closing one does not.
    EXPECT_TRUE(utils->isAbsolutePath("/x"));
    EXPECT_FALSE(utils->isAbsolutePath("x/"));
    EXPECT_FALSE(utils->isAbsolutePath(""));

    // An absolute directory is used as given, without normalisation.
    EXPECT_EQ(utils->fullPathForFilename(m_dir + "res/top.txt"), m_dir + "res/top.txt");
    // The path ends in a slash already, so nothing is added or merged and the double slash shows
    // up in the result.
    utils->setSearchPaths({m_dir + "res//"});
    EXPECT_EQ(utils->fullPathForFilename("top.txt"), m_dir + "res//top.txt");
    EXPECT_EQ(utils->fullPathForFilename("gone.txt"), "gone.txt");
    // A relative name with no resource found is handed back for the caller
    // to open relative to the working folder.
    EXPECT_EQ(utils->fullPathForFilename("top.txt"), m_dir + "res//top.txt");
}

TEST_F(CCFileUtilsTest, WritablePathIsUnderTheCacheFolder)
{
    const std::string path = CCFileUtils::sharedFileUtils()->getWritablePath();
    EXPECT_EQ(path, m_dir + "cache/Velmora/VLOne/");
    // The folder exists once getWritablePath() has returned, so a caller can write there at once.
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The 32-bit hash goes through int before it is widened to long, so a hash with its top bit
    // set is expected as a negative number.
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getClassTypeInfo(),
              static_cast<long>(static_cast<int>(getHashCodeByString(typeid(CCFileUtils).name()))));
    // Letters are folded to upper case first: "a" hashes to 0x41, the code of "A". Each further
    // character multiplies the value so far and is then combined by exclusive or, as the "ab" line
    // spells out, so "aB" and "Ab" are equal.
    EXPECT_EQ(getHashCodeByString("a"), 0x41u);
    EXPECT_EQ(getHashCodeByString("ab"), (0x41u * 16777619u) ^ 0x42u);
    EXPECT_EQ(getHashCodeByString("aB"), getHashCodeByString("Ab"));
}

TEST_F(CCFileUtilsTest, PopupNotifyFlag)
{
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    EXPECT_TRUE(utils->isPopupNotify());
    utils->setPopupNotify(false);
    EXPECT_FALSE(utils->isPopupNotify());
    // Turns the flag back on, so that it does not stay off on the shared object.
    utils->setPopupNotify(true);
}

// A format string for lookupFile(): %d takes the metadata version and %s the remaining entries. A
// literal percent sign added here would have to be doubled.
const char* kLookupTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>metadata</key><dict><key>version</key><integer>%d</integer></dict>
%s
</dict></plist>
)";

// Fills the template. snprintf() cuts the text off at 1023 characters without an error, so the
// entries passed in must stay short.
std::string lookupFile(int version, const char* filenames)
{
    char text[1024];
    std::snprintf(text, sizeof text, kLookupTemplate, version, filenames);
    return text;
}

TEST_F(CCFileUtilsTest, FilenameLookupFile)
{
    ProbeFileUtils utils;
    // Both possible targets exist, so the answer shows which dictionary is in force: b.png for the
    // first file, c.png if the second were taken.
    utils.existing = {"b.png", "c.png"};
    const char* swap = "<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict>";
    resource("lookup/v1.plist", lookupFile(1, swap));
    resource("lookup/v2.plist", lookupFile(2, "<key>filenames</key><dict><key>a.png</key><string>c.png</string></dict>"));
    resource("lookup/bare.plist", lookupFile(1, ""));
    auto* real = CCFileUtils::sharedFileUtils();

    // The shared object finds the plist on disk, because the probe answers only from its list. The
    // probe then loads the dictionary from that path.
    auto load = [&](const char* name) {
        utils.loadFilenameLookupDictionaryFromFile(real->fullPathForFilename(name).c_str());
    };
    load("lookup/v1.plist");
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "/found/b.png");
    load("lookup/v2.plist");
    // Without this purge "a.png" would be answered from the cache, and the check would pass even
    // if the version 2 file had been taken.
    utils.purgeCachedEntries();
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "/found/b.png") << "version 2 changes nothing";
    load("lookup/missing.plist");
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "/found/b.png");
    // Version 1 is accepted, so the missing filenames entry counts as having no lookup. The cached
    // "/found/b.png" goes as well, or the next line would still return it.
    load("lookup/bare.plist");
    EXPECT_EQ(utils.fullPathForFilename("a.png"), "a.png") << "no filenames: the lookup is removed";
}

} // namespace
} // namespace engine2d::test
