/*
 * Tests the content downloader against a fake lesson site running in the same process: plain
 * downloads, failures, redirects, cache names built from a CRC-32, and the first copy of bundled
 * content. The downloader is one object shared by the process, so the fixture lends it a listener,
 * a credential store and short transfer limits, and takes them back after the test. Most tests put
 * a file in the media folder or script an answer, run a download, and then compare the Downloads
 * folder, the printed text and the site's request log. The log shows whether a refusal came before
 * or after anything was sent. Two tests run the download on the transfer worker, where stopping
 * and progress reports cross threads.
 */
#include "ContentDownloader.h"

#include "Crc32.h"
#include "VLDownloadProgress.h"
#include "cocoa/CCAutoreleasePool.h"
#include "FakeLessonSite.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The environment variables for these settings are cleared before and after each test, so that
// neither the shell nor an earlier test decides which site is addressed.
const WFSiteSetting kRoots[] = {WFSiteSetting::LessonSiteRoot, WFSiteSetting::PreviewSiteRoot,
                                WFSiteSetting::MediaServerRoot, WFSiteSetting::DownloadServiceRoot};

// Records every report; reports arrive on the downloading thread.
class RecordingListener : public VLCacheProgressListener {
public:
    // All three arguments are kept, so that a test can also show that the number stays 0 and the
    // name stays empty.
    void progressChanged(int unused, float fraction, std::string name) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ints.push_back(unused);
        fractions.push_back(fraction);
        names.push_back(name);
    }
    std::vector<float> seen()
    {
        // Returns a copy made under the lock, so the caller can walk through it while further
        // reports arrive.
        std::lock_guard<std::mutex> guard(lock);
        return fractions;
    }

    std::mutex lock;
    std::vector<int> ints;
    std::vector<float> fractions;
    std::vector<std::string> names;
};

// Scratch XDG folders (the user's settings and Downloads are never
// touched), a media folder served by the fake site, an in-memory credential
// store and short transfer limits.
class ContentDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id together keep parallel runs apart.
        scratch = ::testing::TempDir() + "/downloader-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/media");
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        // Ends with a slash, because the tests append file names to it directly. It lies below the
        // cache folder set just above, so that variable has to be set before the downloader is
        // used.
        downloads = scratch + "/cache/Velmora/VLOne/Downloads/";
        for (WFSiteSetting setting : kRoots)
            unsetenv(siteSettingVariable(setting));
        WFCredentialStore::setShared(&secrets);
        // The limits belong to the process, not to the fixture; TearDown puts this copy back.
        saved = wfTransferLimits();
        WFTransferLimits limits;
        limits.connectTimeoutMs = 3000;
        // Kept short because the hanging and stalling transfers last until one of these limits
        // ends them, and each of those is run twice.
        limits.totalTimeoutMs = 1500;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 2;
        wfSetTransferLimits(limits);
        ContentDownloader::instance()->setProgressListener(&listener);
    }
    void TearDown() override
    {
        // The downloader outlives the test, while its listeners are members of the fixture or
        // locals of a test body. No pointer to them may stay behind, and the same goes for the
        // credential store below.
        ContentDownloader::instance()->setProgressListener(nullptr);
        ContentDownloader::instance()->setCopyListener(nullptr);
        site.stop();
        wfSetTransferLimits(saved);
        WFCredentialStore::setShared(nullptr);
        for (WFSiteSetting setting : kRoots)
            unsetenv(siteSettingVariable(setting));
        fs::remove_all(scratch);
    }

    // Starts the fake site and makes it the lesson site and download service.
    void startSite()
    {
        std::string error;
        ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media"}, &error)) << error;
        // Set after start(), when the site's root is known. That root ends with a slash, so paths
        // are appended without one.
        setenv("VLONE_LESSON_SITE_ROOT", site.root().c_str(), 1);
    }

    void writeFile(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string readFile(const std::string& path)
    {
        // A file that cannot be opened reads as empty text, just like an empty file, so checks
        // through this helper compare against text that is not empty.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string pattern(size_t size)
    {
        // Byte i is (i * 131 + 7) % 251, so the data begins 7, 138, 18 and repeats after 251
        // bytes. That period divides neither 1000 nor a power of two, so a block that is lost,
        // doubled or swapped changes the content.
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        return bytes;
    }
    static std::wstring wide(const std::string& text) { return widenPath(text); }

    // Runs a download, capturing what it prints.
    bool download(const std::string& address, const std::string& relative, std::string& printed)
    {
        ::testing::internal::CaptureStdout();
        // No assertion may stand between starting and ending the capture: an early return would
        // leave standard output redirected.
        bool ok = ContentDownloader::instance()->startBlockingDownload(wide(address), wide(relative));
        printed = ::testing::internal::GetCapturedStdout();
        return ok;
    }

    // The names in the Downloads folder (temporary files included).
    std::vector<std::string> downloadedNames()
    {
        std::vector<std::string> names;
        std::error_code failure;
        // With the error code passed in, a missing Downloads folder gives an empty list instead of
        // an exception. Sub-folders are listed as entries of their own.
        for (const auto& entry : fs::recursive_directory_iterator(downloads, failure))
            names.push_back(fs::relative(entry.path(), downloads).string());
        // Directory order is unspecified, so the names are sorted before tests compare them with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Finds a port that refuses connections: binding to port 0 lets the kernel pick a free one,
    // getsockname() reads the number, and the socket is closed without ever having listened.
    static int closedPort()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    std::string scratch;
    std::string downloads;
    vltest::FakeLessonSite site;
    WFMemoryCredentialStore secrets;
    RecordingListener listener;
    WFTransferLimits saved;
};

// Builds the name under which content is cached: the CRC-32 as eight lower-case hexadecimal
// digits, padded with zeros, followed by the extension. The content "hello" with ".png" gives
// 3610a686.png. Empty content is given the value 0 directly, without a call to update().
std::string crcName(const std::string& bytes, const std::string& extension)
{
    Crc32 crc;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", bytes.empty() ? 0u : crc.update(bytes.data(), bytes.size()));
    return digits + extension;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The length is compared first, since the subtraction would wrap around for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The listener set in SetUp reaches the downloads of a test only because both calls return the
// same object.
TEST_F(ContentDownloaderTest, OneDownloaderForTheProcess)
{
    EXPECT_EQ(ContentDownloader::instance(), ContentDownloader::instance());
}

TEST_F(ContentDownloaderTest, A200WritesTheFileAndReportsProgress)
{
    startSite();
    const std::string bytes = pattern(400000);
    writeFile(scratch + "/media/courses/abc.xml", bytes);
    std::string printed;
    ASSERT_TRUE(download(site.root() + "media/courses/abc.xml", "abc.xml", printed)) << printed;
    // Compared inside EXPECT_TRUE so that a mismatch does not print 400000 bytes.
    EXPECT_TRUE(readFile(downloads + "abc.xml") == bytes);
    EXPECT_EQ(downloadedNames(), (std::vector<std::string>{"abc.xml"})) << "no temporary file left";

    // The printed steps, in order, ending with the success line.
    const std::string expected[] = {
        " startBlockingDownload \n",
        " startBlockingDownload curl \n",
        "DownloadsFolder=" + downloads + " \n Relative file path=abc.xml\n",
        "DOWNLOADING \n " + site.root() + "media/courses/abc.xml \n to " + downloads + "abc.xml\n",
        " startBlockingDownload outfile \n",
        " startBlockingDownload targetFile: " + site.root() + "media/courses/abc.xml\n",
        " startBlockingDownload sizeof(charURL) " + site.root() + "media/courses/abc.xml \n",
        " startBlockingDownload curl_easy_perform(curl) ",
    };
    size_t at = 0;
    // Each search begins where the previous match ended, which checks the order of the lines while
    // allowing other text between them.
    for (const std::string& line : expected) {
        size_t found = printed.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\nin:\n" << printed;
        at = found + line.size();
    }
    EXPECT_TRUE(endsWith(printed, "FILE DOWNLOADED SUCCESSFULLY: " + downloads + "abc.xml \n\n")) << printed;

    std::vector<float> fractions = listener.seen();
    ASSERT_FALSE(fractions.empty());
    for (size_t i = 0; i < fractions.size(); ++i) {
        EXPECT_GE(fractions[i], 0.0f);
        EXPECT_LE(fractions[i], 1.0f);
        // Reports may repeat a fraction but must not step back, so a progress bar fed from them
        // does not jump.
        if (i > 0) {
            EXPECT_GE(fractions[i], fractions[i - 1]) << "at report " << i;
        }
    }
    EXPECT_EQ(fractions.back(), 1.0f);
    EXPECT_EQ(listener.ints, std::vector<int>(fractions.size(), 0));
    EXPECT_EQ(listener.names, std::vector<std::string>(fractions.size(), ""));
}

TEST_F(ContentDownloaderTest, A404LeavesNoFile)
{
    // A 404 differs from the other failures: it also removes a copy downloaded earlier, whereas
    // the next test expects such a copy to survive. One name is new and one already exists, to
    // show both.
    startSite();
    writeFile(downloads + "old.png", "an earlier copy");
    for (const char* name : {"new.png", "old.png"}) {
        std::string printed;
        EXPECT_FALSE(download(site.root() + "media/missing.png", name, printed)) << name;
        EXPECT_NE(printed.find("FILE NOT FOUND\n"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("FILE DOWNLOADED SUCCESSFULLY"), std::string::npos);
    }
    EXPECT_TRUE(downloadedNames().empty()) << "the caller sees both files as missing";
}

TEST_F(ContentDownloaderTest, FailedTransfersLeaveNoPartialFile)
{
    startSite();
    writeFile(scratch + "/media/lesson.xml", pattern(20000));
    // The paths with an error status need no file behind them. The cut and stalled ones do, so
    // 20000 bytes are written for each below, and stopping after 5000 or 3000 bytes leaves a real
    // partial transfer.
    site.script(R"({
        "/media/500.xml": {"status": 500},
        "/media/403.xml": {"status": 403},
        "/media/cut.xml": {"truncate": 5000},
        "/media/hang.xml": {"hang": true},
        "/media/stall.xml": {"stall_after": 3000},
        "/media/to-file.xml": {"redirect": "file:///etc/passwd"}
    })");
    for (const char* name : {"cut.xml", "stall.xml"})
        writeFile(scratch + "/media/" + name, pattern(20000));
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/media/lesson.xml";
    // Covers error statuses, broken and silent transfers, a redirect that leaves HTTP, a refused
    // connection, and addresses with other schemes.
    const std::string cases[] = {
        site.root() + "media/500.xml",   site.root() + "media/403.xml",     site.root() + "media/cut.xml",
        site.root() + "media/hang.xml",  site.root() + "media/stall.xml",   site.root() + "media/to-file.xml",
        refused,                         "file:///etc/passwd",              "ftp://127.0.0.1/lesson.xml",
    };
    writeFile(downloads + "kept.xml", "an earlier copy");
    for (const std::string& address : cases) {
        // Each address is tried with a name that does not exist yet and with one that does,
        // because a failure must neither create the first nor touch the second.
        for (const char* name : {"fresh.xml", "kept.xml"}) {
            std::string printed;
            EXPECT_FALSE(download(address, name, printed)) << address;
            EXPECT_EQ(printed.find("FILE DOWNLOADED SUCCESSFULLY"), std::string::npos) << address;
            EXPECT_NE(printed.find("DOWNLOAD FAILED: " + downloads + name), std::string::npos) << printed;
        }
        // The listing includes temporary files, so this also shows that a broken transfer leaves
        // none behind.
        EXPECT_EQ(downloadedNames(), (std::vector<std::string>{"kept.xml"})) << address;
        EXPECT_EQ(readFile(downloads + "kept.xml"), "an earlier copy") << address;
    }
    for (const vltest::FakeRequest& request : site.requests())
        EXPECT_NE(request.path, "/etc/passwd");
}

TEST_F(ContentDownloaderTest, RedirectsAreFollowed)
{
    startSite();
    writeFile(scratch + "/media/real.png", pattern(3000));
    site.script(R"({"/media/moved.png": {"redirect": "/media/real.png"},
                    "/media/gone.png": {"redirect": "/media/real.png", "status": 301}})");
    // Both downloads use the same target name, so the second one also has to cope with a file
    // already in place.
    for (const char* path : {"media/moved.png", "media/gone.png"}) {
        std::string printed;
        ASSERT_TRUE(download(site.root() + path, "page1.png", printed)) << printed;
        EXPECT_TRUE(readFile(downloads + "page1.png") == pattern(3000)) << path;
    }
}

TEST_F(ContentDownloaderTest, WithoutALengthTheFractionStaysZero)
{
    startSite();
    site.script(R"({"/media/nolength.xml": {"body": "a body sent without its length", "no_length": true}})");
    std::string printed;
    ASSERT_TRUE(download(site.root() + "media/nolength.xml", "n.xml", printed)) << printed;
    EXPECT_EQ(readFile(downloads + "n.xml"), "a body sent without its length");
    std::vector<float> fractions = listener.seen();
    // Without a length there is no total to divide by, so even the last report is 0. A listener
    // therefore cannot take a fraction of 1 as the only sign that a download has ended.
    ASSERT_FALSE(fractions.empty());
    for (float fraction : fractions)
        EXPECT_EQ(fraction, 0.0f);
}

TEST_F(ContentDownloaderTest, UnusablePathsFailBeforeAnyRequest)
{
    startSite();
    // The file can be served and the Downloads folder exists, which leaves the relative path as
    // the reason for each failure.
    writeFile(scratch + "/media/a.xml", "data");
    fs::create_directories(downloads);
    // Covers a missing parent folder, ways out of Downloads, an absolute path, an empty one, and
    // spellings with a dot, a trailing slash or a doubled slash. The request log checked below
    // shows that the path is judged before the network is used.
    for (const char* relative : {"nosuch/a.xml", "../a.xml", "sub/../../a.xml", "/tmp/a.xml", "", "./a.xml",
                                 "a.xml/", "sub//a.xml"}) {
        std::string printed;
        EXPECT_FALSE(download(site.root() + "media/a.xml", relative, printed)) << "'" << relative << "'";
        EXPECT_NE(printed.find("CANNOT WRITE TO: " + downloads + relative + "\n"), std::string::npos) << printed;
    }
    EXPECT_TRUE(site.requests().empty()) << site.logText();
    EXPECT_TRUE(downloadedNames().empty());
    // Both "../a.xml" and "sub/../../a.xml" would end up here, one level above Downloads.
    EXPECT_FALSE(fs::exists(scratch + "/cache/Velmora/VLOne/a.xml"));

    // An existing sub-folder is fine.
    fs::create_directories(downloads + "sub");
    std::string printed;
    EXPECT_TRUE(download(site.root() + "media/a.xml", "sub/a.xml", printed)) << printed;
    EXPECT_EQ(readFile(downloads + "sub/a.xml"), "data");
}

TEST_F(ContentDownloaderTest, SelfSignedHttpsServerIsRefused)
{
    // The certificate is made on the spot; where that is not possible the test is skipped rather
    // than failed.
    std::string cert, key, error;
    if (!vltest::FakeLessonSite::makeSelfSignedCertificate(scratch, cert, key, &error))
        GTEST_SKIP() << error;
    writeFile(scratch + "/media/a.xml", "data");
    ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media", .tlsCert = cert, .tlsKey = key}, &error))
        << error;
    std::string printed;
    EXPECT_FALSE(download(site.root() + "media/a.xml", "a.xml", printed)) << printed;
    EXPECT_TRUE(downloadedNames().empty());
    // The connection is given up during the TLS handshake, so the site never gets to see a
    // request.
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(ContentDownloaderTest, PrintedAddressesNeverShowTheHash)
{
    startSite();
    writeFile(scratch + "/media/a.xml", "data");
    std::string printed;
    // The hash may be hidden only in the printed text. The check on the site's log below shows
    // that the request itself carries the real value.
    const std::string address = site.root() + "download.aspx?filename=a.xml&username=ann&passwordhash=5eCr3tHa5h";
    ASSERT_TRUE(download(address, "a.xml", printed)) << printed;
    EXPECT_EQ(printed.find("5eCr3tHa5h"), std::string::npos) << printed;
    EXPECT_NE(printed.find("passwordhash=(hidden)"), std::string::npos) << printed;
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].query["passwordhash"], "5eCr3tHa5h");
}

TEST_F(ContentDownloaderTest, CacheFileTestTable)
{
    // Content whose CRC-32 starts with a zero digit, found by counting up.
    std::string small;
    // About one CRC in sixteen starts with a zero digit, so the loop ends after a few tries. Such
    // a name is needed to tell a padded number from an unpadded one.
    for (int i = 0;; ++i) {
        small = "content " + std::to_string(i);
        if (crcName(small, "")[0] == '0')
            break;
    }
    const std::string smallName = crcName(small, ".png");
    // The same number without its leading zeros, as it would look if printed without padding.
    std::string stripped = smallName;
    while (stripped[0] == '0')
        stripped.erase(0, 1);
    std::string upper = crcName("hello", ".png");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, crcName("hello", ".png")) << "the CRC of hello has letters";

    // Nearly every name in the table gets a real file, most with content that matches its CRC, so
    // a refusal comes from how the name is written and not from a missing file. 12345678.png is
    // the one left out on purpose.
    writeFile(downloads + crcName("hello", ".png"), "hello");
    writeFile(downloads + upper, "hello");
    writeFile(downloads + smallName, small);
    writeFile(downloads + stripped, small);
    writeFile(downloads + "00000000.png", "");
    writeFile(downloads + "0.png", "");
    writeFile(downloads + crcName("hello", ""), "hello");
    writeFile(downloads + crcName("hello", ".tar.gz"), "hello");
    writeFile(downloads + crcName("other", ".png"), "hello");
    // A folder bearing the CRC of empty content must not pass for an intact empty file.
    fs::create_directories(downloads + "00000000.dat");

    struct Case {
        std::string name;
        bool intact;
    };
    // To count as intact, a name needs exactly eight lower-case digits that match the content,
    // with one extension or none. The path through "../Downloads/" leads to an intact file and is
    // still refused, because the argument has to be a plain name.
    const Case cases[] = {
        {crcName("hello", ".png"), true},
        {upper, false},
        {smallName, true},
        {stripped, false},
        {"00000000.png", true},
        {"0.png", false},
        {crcName("hello", ""), true},
        {crcName("hello", ".tar.gz"), false},
        {crcName("other", ".png"), false},
        {"00000000.dat", false},
        {"12345678.png", false},
        {"../Downloads/" + crcName("hello", ".png"), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentDownloader::instance()->isCachedFileIntact(wide(c.name)), c.intact) << "'" << c.name << "'";
    EXPECT_EQ(crcName("", ".png"), "00000000.png") << "an empty file's text is eight zeros";

    // A file of several blocks reports the share read.
    const std::string bytes = pattern(4500);
    writeFile(downloads + crcName(bytes, ".xml"), bytes);
    // Drops the reports caused by the table above. The calls that made them have returned, so the
    // lock is not needed here.
    listener.fractions.clear();
    EXPECT_TRUE(ContentDownloader::instance()->isCachedFileIntact(wide(crcName(bytes, ".xml"))));
    std::vector<float> fractions = listener.seen();
    ASSERT_EQ(fractions.size(), 5u) << "one report per block of 1000 bytes";
    EXPECT_FLOAT_EQ(fractions[0], 1000.0f / 4500.0f);
    EXPECT_EQ(fractions.back(), 1.0f);
}

TEST_F(ContentDownloaderTest, CacheNamesFromTheService)
{
    startSite();
    writeFile(scratch + "/media/courses/a b.png", "hello");
    // The service answers with the CRC of the file's content and the extension of the name asked
    // for. The space in the name has to be encoded on the way out; the query map checked below
    // holds the decoded value.
    EXPECT_EQ(ContentDownloader::instance()->fetchCachedFileName(L"courses/a b.png"), crcName("hello", ".png"));
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].path, "/downloadcrc.aspx");
    EXPECT_EQ(site.requests()[0].query["filename"], "courses/a b.png");

    struct Case {
        const char* body;
        const char* name;
    };
    // The name is the text between the first <crc> and the next </crc>, or the end of the answer
    // if the closing tag is missing. It must be eight lower-case hexadecimal digits, a dot and a
    // short plain extension; nine letters are too many. A name without an extension is refused
    // here, although isCachedFileIntact accepts one.
    const Case cases[] = {
        {"<crc>3610a686.png</crc>", "3610a686.png"},
        {"before <crc>0000beef.xml</crc> after <crc>11111111.png</crc>", "0000beef.xml"},
        {"<crc>3610a686.png", "3610a686.png"},
        {"</crc><crc>3610a686.png", "3610a686.png"},
        {"<crc>../../x.png</crc>", ""},
        {"<crc>/etc/passwd</crc>", ""},
        {"<crc>3610A686.png</crc>", ""},
        {"<crc>3610a68.png</crc>", ""},
        {"<crc>3610a686.</crc>", ""},
        {"<crc>3610a686.p/g</crc>", ""},
        {"<crc>3610a686.abcdefghi</crc>", ""},
        {"<crc>3610a686</crc>", ""},
        {"<crc></crc>", ""},
        {"no name at all", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The body is pasted into the JSON text unescaped, so entries of the table must not
        // contain quotes or backslashes.
        site.script(std::string(R"({"/downloadcrc.aspx": {"body": )") + "\"" + c.body + "\"}}");
        ::testing::internal::CaptureStdout();
        std::string name = ContentDownloader::instance()->fetchCachedFileName(L"x.png");
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(name, c.name) << "answer '" << c.body << "'";
    }
    // The body would be valid on its own, so the empty result comes from the status.
    site.script(R"({"/downloadcrc.aspx": {"status": 500, "body": "<crc>3610a686.png</crc>"}})");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ContentDownloader::instance()->fetchCachedFileName(L"x.png"), "") << "an error status gives no name";
    ::testing::internal::GetCapturedStdout();
}

TEST_F(ContentDownloaderTest, CachedFilePathFetchesOnlyWhatIsMissing)
{
    startSite();
    // The & in the user name tests the encoding: sent as it is, it would end the value and begin
    // another key.
    ASSERT_TRUE(prefsSetString(L"Username", L"ann&co"));
    ASSERT_TRUE(secrets.save(kPassHashSecretKey, L"5eCr3tHa5h"));
    writeFile(scratch + "/media/courses/lesson.png", "hello");
    const std::string name = crcName("hello", ".png");

    ::testing::internal::CaptureStdout();
    std::wstring path = ContentDownloader::instance()->cachedFilePath(L"courses/lesson.png");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, wide(downloads + name));
    EXPECT_EQ(readFile(downloads + name), "hello");
    EXPECT_EQ(printed.find("5eCr3tHa5h"), std::string::npos) << printed;
    std::vector<vltest::FakeRequest> requests = site.requests();
    // The cache name is asked for first, because it decides both where the file goes and whether
    // it has to be fetched.
    ASSERT_EQ(requests.size(), 2u) << site.logText();
    EXPECT_EQ(requests[0].path, "/downloadcrc.aspx");
    EXPECT_EQ(requests[1].path, "/download.aspx");
    // The raw query is compared because the decoded map would hide both the order of the keys and
    // the encoding.
    EXPECT_EQ(requests[1].rawQuery, "filename=courses%2Flesson.png&username=ann%26co&passwordhash=5eCr3tHa5h")
        << "the keys in their order, each value encoded";

    // The intact copy is used as it is.
    ::testing::internal::CaptureStdout();
    path = ContentDownloader::instance()->cachedFilePath(L"courses/lesson.png");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, wide(downloads + name));
    requests = site.requests();
    // The log still holds the first two requests. The one added is for the name, so a cached file
    // saves the download but not the question to the service.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/downloadcrc.aspx");
}

TEST_F(ContentDownloaderTest, HostileCacheNameWritesNothing)
{
    startSite();
    writeFile(scratch + "/media/x.png", "hello");
    site.script(R"({"/downloadcrc.aspx": {"body": "<crc>../../x.png</crc>"}})");
    ::testing::internal::CaptureStdout();
    std::wstring path = ContentDownloader::instance()->cachedFilePath(L"x.png");
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The refused name becomes an empty one. The download then fails on that empty path before any
    // request, which explains the printed message, and the caller gets back the folder with
    // nothing appended.
    EXPECT_EQ(path, wide(downloads)) << "the folder's path, as for any empty name";
    EXPECT_NE(printed.find("CANNOT WRITE TO"), std::string::npos) << printed;
    // Where "../../x.png" would land when taken from the Downloads folder. The next check covers
    // the folder one level below.
    EXPECT_FALSE(fs::exists(scratch + "/cache/Velmora/x.png"));
    EXPECT_FALSE(fs::exists(scratch + "/cache/Velmora/VLOne/x.png"));
    EXPECT_TRUE(downloadedNames().empty());
    for (const vltest::FakeRequest& request : site.requests())
        EXPECT_EQ(request.path, "/downloadcrc.aspx") << "no file was asked for";
}

TEST_F(ContentDownloaderTest, StoppingTheWorkerEndsAStalledDownload)
{
    startSite();
    site.script(R"({"/media/hang.xml": {"hang": true}})");
    // Limits far longer than the test: only the stop can end the transfer.
    WFTransferLimits limits;
    limits.lowSpeedSeconds = 60;
    wfSetTransferLimits(limits);

    // The worker hands finished jobs to this callback, possibly from its own thread, hence the
    // lock. This test only collects them and runs none.
    std::vector<std::function<void()>> completions;
    std::mutex lock;
    auto worker = std::make_unique<WFTransferWorker>([&](std::function<void()> completion) {
        std::lock_guard<std::mutex> guard(lock);
        completions.push_back(std::move(completion));
    });
    // -1 stands for no answer yet, so a download that never returned cannot be mistaken for one
    // that returned false.
    std::atomic<int> answered{-1};
    const std::wstring address = wide(site.root() + "media/hang.xml");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(worker->post(
        [&answered, address] { answered = ContentDownloader::instance()->startBlockingDownload(address, L"h.xml"); }));
    // Waits until the site has received the request. A stop before that would not show that a
    // running transfer can be interrupted.
    ASSERT_TRUE(site.waitForRequests(1));
    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker->stop()) << "the worker ended within its second";
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    // The worker is destroyed before the capture ends, so nothing it prints can come too late.
    worker.reset();
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered.load(), 0) << "the download answered false\n" << printed;
    EXPECT_TRUE(downloadedNames().empty()) << "no file, no temporary file";
}

TEST_F(ContentDownloaderTest, FirstRunCopiesBundledContentOnce)
{
    struct Copied : ContentDownloader::CopyListener {
        // Counts the calls, which shows below that the listener is told after each run, whether or
        // not anything was copied.
        bool contentCopied() override
        {
            ++calls;
            return false;
        }
        int calls = 0;
    } copied;
    const std::string resources = scratch + "/Resources/";
    // The database lies in a sub-folder of the resources but is copied straight into Downloads.
    writeFile(resources + "VL/sqlite/downloadedContent.sqlite", "database");
    writeFile(resources + "offline.html", "<p>offline</p>");
    engine2d::CCFileUtilsLinux::setResourceDirectory(resources);
    ContentDownloader::instance()->setCopyListener(&copied);

    ::testing::internal::CaptureStdout();
    ContentDownloader::instance()->installBundledContent();
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "PATH = " + downloads + "\n");
    EXPECT_EQ(readFile(downloads + "downloadedContent.sqlite"), "database");
    EXPECT_EQ(readFile(downloads + "offline.html"), "<p>offline</p>");
    EXPECT_EQ(copied.calls, 1);

    // Once the database is there nothing is copied again.
    writeFile(resources + "offline.html", "<p>newer</p>");
    ::testing::internal::CaptureStdout();
    // The database in Downloads marks the copy as done. Since it is there, the newer offline.html
    // is not picked up, yet the listener is still called.
    ContentDownloader::instance()->installBundledContent();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(downloads + "offline.html"), "<p>offline</p>");
    EXPECT_EQ(copied.calls, 2);

    // Missing resources are ignored.
    fs::remove_all(downloads);
    engine2d::CCFileUtilsLinux::setResourceDirectory(scratch + "/nothing/");
    ::testing::internal::CaptureStdout();
    ContentDownloader::instance()->installBundledContent();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(downloadedNames().empty());
    EXPECT_EQ(copied.calls, 3);
    // The resource directory is a process-wide setting and must not keep pointing into the scratch
    // folder, which is about to be deleted.
    engine2d::CCFileUtilsLinux::setResourceDirectory("");
}

TEST_F(ContentDownloaderTest, NoLessonSiteConfiguredSendsNothing)
{
    std::string error;
    // Started directly instead of through startSite(), so the site runs while no variable names
    // it. A request sent in spite of that would show up in its log.
    ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media"}, &error)) << error;
    writeFile(scratch + "/media/x.png", "hello");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ContentDownloader::instance()->fetchCachedFileName(L"x.png"), "");
    std::wstring path = ContentDownloader::instance()->cachedFilePath(L"x.png");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, wide(downloads));
    EXPECT_NE(printed.find("no LessonSiteRoot is configured"), std::string::npos) << printed;
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(downloadedNames().empty());
}

// The progress layer as the downloader's listener, the download running on
// the transfer worker as in the application.
TEST_F(ContentDownloaderTest, TheProgressLayerFollowsADownload)
{
    startSite();
    writeFile(scratch + "/media/big.xml", pattern(300000));
    // Gives objects autoreleased during the test a pool to go to; the purge at the end clears it.
    engine2d::CCPoolManager::sharedPoolManager()->push();
    auto* layer = new VLDownloadProgress();
    // Takes the place of the recording listener for this test, so reports go from the worker's
    // thread straight to the layer.
    ContentDownloader::instance()->setProgressListener(layer);

    // The lock, the list and the flag are declared outside the block, so they outlive the worker
    // that uses them.
    std::mutex lock;
    std::vector<std::function<void()>> completions;
    bool downloaded = false;
    {
        WFTransferWorker worker([&](std::function<void()> completion) {
            std::lock_guard<std::mutex> guard(lock);
            completions.push_back(std::move(completion));
        });
        const std::wstring address = wide(site.root() + "media/big.xml");
        ::testing::internal::CaptureStdout();
        // The first function runs on the worker. Its result is passed to the second, which waits
        // in the completion list until this thread calls it, so the flag is written by this thread
        // alone.
        ASSERT_TRUE(worker.post<bool>(
            [address] { return ContentDownloader::instance()->startBlockingDownload(address, L"big.xml"); },
            [&downloaded](bool ok) { downloaded = ok; }));
        // Until the download has ended (30 s at most).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls every 10 ms and reads the layer's fraction while the download may still be
        // reporting. A completion in the list means that the download has returned.
        while (std::chrono::steady_clock::now() < limit) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!completions.empty())
                    break;
            }
            EXPECT_GE(layer->getFraction(), 0.0f);
            EXPECT_LE(layer->getFraction(), 1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        worker.stop();
        ::testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(completions.size(), 1u) << "waited 30 s for the download to end";
    // Plays the part of the application's main thread, which is where the result gets delivered.
    completions[0]();
    EXPECT_TRUE(downloaded);
    EXPECT_EQ(layer->getFraction(), 1.0f);

    // The downloader must forget the layer before release() gives up the reference that came with
    // new.
    ContentDownloader::instance()->setProgressListener(nullptr);
    layer->release();
    engine2d::CCPoolManager::purgePoolManager();
}
