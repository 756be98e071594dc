/*
 * Tests the path and file helpers: converting between byte paths and wide strings, finding and
 * creating the download folder, checking file names, and copying or removing files. Wide paths
 * carry one byte per character, so any path the file system allows can make the round trip without
 * being decoded. The fixture points XDG_CACHE_HOME at a folder of its own and deletes it
 * afterwards. Many checks use a preset value or an existing file to show that a failed call
 * changes nothing.
 */
#include "WFFileUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each test gets its own cache folder, under a name outside ASCII.
class WFFileUtilsTest : public ::testing::Test {
protected:
    // Only the variable is set and no folder is created, so the code under test has to make the
    // whole chain itself. The test name and process id keep tests that run at the same time apart.
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = ::testing::TempDir() + "/files-" + info->name() + "-" + std::to_string(getpid());
        cache = root + "/J\xC3\xBCrgen \xE2\x98\xBA/.cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    // The quotes are needed because the path below the temporary folder may hold characters that
    // the shell would split or expand.
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    // The top folder of one test, which TearDown removes with everything in it.
    std::string root;
    // Holds a blank and UTF-8 characters of two and three bytes, so plain ASCII handling is not
    // enough to pass.
    std::string cache;
};

void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A missing file reads as empty, so comparisons with non-empty text also prove that the file is
// there.
std::string readFile(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<char>(c));
        std::fclose(file);
    }
    return bytes;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

TEST(WFPaths, WidenAndNarrowByteForByte)
{
    std::string bytes;
    // Starts at 1 because a path can't hold a NUL, which narrowPath refuses below.
    for (int c = 1; c < 256; ++c)
        bytes.push_back(static_cast<char>(c));
    std::wstring wide = widenPath(bytes);
    ASSERT_EQ(wide.size(), 255u);
    // The bytes start at 1, so 0xC3 sits at index 0xC3 - 1. Where char is signed, a plain
    // conversion would turn it into a negative number.
    EXPECT_EQ(wide[0xC3 - 1], 0xC3) << "no sign extension, no decoding";
    std::string back;
    ASSERT_TRUE(narrowPath(wide, back));
    EXPECT_EQ(back, bytes);

    std::string kept = "kept";
    const wchar_t above[] = {'a', 0x263A, 0};
    EXPECT_FALSE(narrowPath(std::wstring(above), kept));
    EXPECT_FALSE(narrowPath(std::wstring(L"a\0b", 3), kept)) << "an inner NUL would cut the path";
    // Linux allows 4096 bytes for a path including the closing NUL, so 4095 characters is the
    // longest that passes.
    EXPECT_FALSE(narrowPath(std::wstring(4096, L'a'), kept));
    // Checked after all three refusals, so none of them may have written a partial result.
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(narrowPath(std::wstring(4095, L'a'), kept));
    EXPECT_TRUE(narrowPath(WFString("/tmp/\xC3\xA9"), kept));
    EXPECT_EQ(kept, "/tmp/\xC3\xA9");
    EXPECT_TRUE(narrowPath(L"/tmp/x", kept));
}

TEST_F(WFFileUtilsTest, DownloadFolderIsMadeUnderTheCache)
{
    std::wstring folder = getDownloadFolderPath();
    std::string narrow;
    ASSERT_TRUE(narrowPath(folder, narrow));
    EXPECT_EQ(narrow, cache + "/Velmora/VLOne/Downloads/");
    EXPECT_TRUE(isFolder(narrow));
    EXPECT_TRUE(fileExists(folder)) << "a folder counts";
    EXPECT_EQ(getDownloadFolderPath(), folder);
    EXPECT_EQ(getApplicationCacheFolder(), cache + "/Velmora/VLOne/");

    // With the tree gone, asking for the path again must create it again. A result remembered from
    // the first call would not be enough.
    std::system(("rm -rf '" + root + "'").c_str());
    EXPECT_FALSE(fileExists(folder));
    EXPECT_EQ(getDownloadFolderPath(), folder);
    EXPECT_TRUE(isFolder(narrow)) << "made again with every missing parent";
}

TEST_F(WFFileUtilsTest, DownloadFolderFallsBackToHome)
{
    unsetenv("XDG_CACHE_HOME");
    std::string home = root + "/home";
    const char* oldHome = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    std::string narrow;
    EXPECT_TRUE(narrowPath(getDownloadFolderPath(), narrow));
    EXPECT_EQ(narrow, home + "/.cache/Velmora/VLOne/Downloads/");
    EXPECT_TRUE(isFolder(narrow));
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_TRUE(narrowPath(getDownloadFolderPath(), narrow));
    EXPECT_EQ(narrow, home + "/.cache/Velmora/VLOne/Downloads/") << "a relative XDG_CACHE_HOME is ignored";
    EXPECT_EQ(getApplicationCacheFolder(), home + "/.cache/Velmora/VLOne/");
    // HOME is put back by hand, since the fixture only looks after the cache folder.
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
}

TEST_F(WFFileUtilsTest, LessonFilesInANonAsciiHomeRoundTrip)
{
    std::wstring path;
    std::string error;
    ASSERT_TRUE(downloadFilePath(widenPath("Le\xC3\xA7on-1.png"), path, &error)) << error;
    EXPECT_EQ(path, getDownloadFolderPath() + widenPath("Le\xC3\xA7on-1.png"));
    FILE* file = wfopen(path, L"wb");
    ASSERT_TRUE(file);
    std::fputs("png", file);
    std::fclose(file);
    EXPECT_TRUE(fileExists(path));
    // Reads through the plain byte path, which proves that the name on disk has exactly these
    // bytes and was not encoded a second time.
    EXPECT_EQ(readFile(cache + "/Velmora/VLOne/Downloads/Le\xC3\xA7on-1.png"), "png");
    EXPECT_EQ(wremove(path), 0);
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(wremove(path), -1) << "a missing file";
    EXPECT_EQ(wfopen(path, L"rb"), nullptr);
}

TEST_F(WFFileUtilsTest, JoinRejectsUnsafeNames)
{
    // Each name must be refused for its own reason, which the second field looks for in the
    // message. A backslash is refused as a separator although Linux would allow it in a name.
    struct Case {
        std::wstring name;
        const char* why;
    } cases[] = {
        {L"", "empty"},
        {L".", "folder"},
        {L"..", "folder"},
        {L"../score.xml", "separator"},
        {L"/etc/passwd", "separator"},
        {L"sub/score.xml", "separator"},
        {L"a\\b", "separator"},
        {std::wstring(L"a\0b", 3), "NUL"},
        {std::wstring(1, static_cast<wchar_t>(0x263A)), "not one byte"},
        {std::wstring(256, L'x'), "longer than 255"},
    };
    for (const Case& c : cases) {
        std::wstring path = L"untouched";
        std::string error;
        EXPECT_FALSE(downloadFilePath(c.name, path, &error));
        EXPECT_EQ(path, L"untouched");
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(error.rfind("downloadFilePath: ", 0), 0u) << error;
    }
    std::wstring path;
    EXPECT_TRUE(downloadFilePath(L"..score.xml", path)) << "dots inside a name are fine";
    // 255 bytes is the usual Linux limit for one name, and the table above covers 256. The error
    // argument may be left out.
    EXPECT_TRUE(downloadFilePath(std::wstring(255, L'x'), path));
    EXPECT_TRUE(isSafeFileName(L"4711-2.png"));
}

TEST_F(WFFileUtilsTest, RemoveFileByNarrowPath)
{
    // Lies beside root and not in it, because root has not been created in this test.
    std::string path = root + "-remove.bin";
    writeFile(path, "x");
    EXPECT_EQ(removeFile(path), 0);
    EXPECT_EQ(removeFile(path), -1);
    // The C library would stop at the NUL and act on the file "a" instead.
    EXPECT_EQ(removeFile(std::string("a\0b", 3)), -1);
}

TEST_F(WFFileUtilsTest, CopyFileSizesAndFailures)
{
    std::system(("mkdir -p '" + root + "'").c_str());
    const std::string source = root + "/source.bin";
    const std::string destination = root + "/copy.bin";
    // The sizes cover an empty file, both sides of 4096 bytes, and a file of many blocks. Each
    // copy overwrites the one before.
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(4097), size_t(100000)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + 7);
        writeFile(source, bytes);
        ASSERT_TRUE(copyFile(source, destination)) << size;
        EXPECT_EQ(readFile(destination), bytes) << size;
    }

    writeFile(destination, "precious");
    // The source has to be opened before the destination, because opening the destination for
    // writing would already empty it.
    EXPECT_FALSE(copyFile((root + "/missing.bin").c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "precious") << "a missing source leaves the destination alone";

    writeFile(source, "self");
    EXPECT_FALSE(copyFile(source, source));
    EXPECT_EQ(readFile(source), "self") << "copying onto itself would erase it";

    // copyFile does not create missing folders, unlike getDownloadFolderPath.
    EXPECT_FALSE(copyFile(source, root + "/no-folder/copy.bin"));
}

TEST_F(WFFileUtilsTest, CopyOntoAFullDeviceFails)
{
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "/dev/full cannot be opened here: no device to make a write fall short";
    // This open was only a probe to see whether the device exists. copyFile opens it again by
    // itself.
    std::fclose(full);
    std::system(("mkdir -p '" + root + "'").c_str());
    const std::string source = root + "/source.bin";
    writeFile(source, std::string(100000, 'z'));
    EXPECT_FALSE(copyFile(source.c_str(), "/dev/full")) << "a short write is a failure";
}

TEST_F(WFFileUtilsTest, LongPathsFailWithoutTouchingFiles)
{
    // The last part alone has 4096 characters, so the path is over the limit wherever the
    // temporary folder lies.
    std::wstring longPath = widenPath(root + "/") + std::wstring(4096, L'x');
    EXPECT_EQ(wfopen(longPath, L"wb"), nullptr);
    EXPECT_EQ(wremove(longPath), -1);
    EXPECT_FALSE(fileExists(longPath));
    // The functions that take byte paths must keep to the limit too, without going through
    // narrowPath in the test.
    EXPECT_EQ(removeFile(std::string(5000, 'x')), -1);
    EXPECT_FALSE(copyFile(std::string(5000, 'x'), root + "/x"));
}
