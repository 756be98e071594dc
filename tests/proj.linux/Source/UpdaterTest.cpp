/*
 * Drives the updater from download to handover against a local fake site and scratch folders, and
 * checks what it requests, prints, leaves on disk and reports back. An archive is built, signed
 * and placed on the site, then fetched by the updater's body on a second thread while the test's
 * own thread runs the GLib main loop. Progress, end requests and the thread's end come back
 * through indicator hooks into one shared record; the update script reports through a marker file.
 * The fixture is built once per test, so a test that loops over cases has to reset that record
 * itself. How far a run gets decides its outcome: a failed download leaves the application
 * running, while an installer that arrives and is refused still ends it.
 */
#include "Updater.h"

#include "FakeLessonSite.h"
#include "UpdaterTestSupport.h"
#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFTransfer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace updatertest;

namespace {

// The environment variables of these settings are cleared before and after each test, so that
// neither the caller's environment nor an earlier test decides which site or key is used.
const WFSiteSetting kSettings[] = {WFSiteSetting::LessonSiteRoot,      WFSiteSetting::PreviewSiteRoot,
                                   WFSiteSetting::MediaServerRoot,     WFSiteSetting::DownloadServiceRoot,
                                   WFSiteSetting::UpdateVersionUrl,    WFSiteSetting::UpdatePublicKey};

// Holds "&" and "=", which would split a query string if they were sent as they are. The encoded
// form has %26 and %3D in their place. Both forms start with the same six characters, so a search
// of the output for that prefix finds either one.
constexpr char kHash[] = "5eCr3t&Ha5h=1";
constexpr char kHashEncoded[] = "5eCr3t%26Ha5h%3D1";

// What reached the main thread through the indicator.
struct Seen {
    // Grows in step with valueThreads: each call of the show hook adds one entry to both.
    std::vector<double> values;
    std::vector<std::thread::id> valueThreads;
    // Counters rather than flags, so that a second end request or a second thread end fails a test
    // that expects exactly one.
    int ends = 0;
    std::thread::id endThread;
    int threadEnds = 0;
};

// Scratch XDG folders, an in-memory credential store holding the account's
// password hash, the fake site as lesson site and download service, an
// Ed25519 key pair configured as the updater's public key and another one
// that is not, and short transfer limits. The test's thread is the main
// thread: it runs GLib's default main context.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs of the same test at the same time out of each other's
        // folders.
        scratch = ::testing::TempDir() + "/updater-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/media/installers");
        fs::create_directories(scratch + "/outside");
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        // Ends in a slash, as file names are appended to it directly.
        folder = scratch + "/cache/Velmora/VLOne/Stonebright/Fret Tutor/Downloads/";
        marker = scratch + "/marker";
        for (WFSiteSetting setting : kSettings)
            unsetenv(siteSettingVariable(setting));
        WFCredentialStore::setShared(&secrets);
        // Read before anything below can skip or fail, because TearDown runs in those cases too
        // and writes this value back.
        saved = wfTransferLimits();
        // Bounds how long a transfer can hang, such as the stalled one in
        // ACutDownloadLeavesNoFile, which would otherwise hold up the run.
        WFTransferLimits limits;
        limits.connectTimeoutMs = 3000;
        limits.totalTimeoutMs = 3000;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 3;
        wfSetTransferLimits(limits);

        // A skip returns from SetUp here: the test body does not run, but TearDown does, with the
        // site not started.
        if (!haveOpenssl())
            GTEST_SKIP() << "skipped: the openssl command is not installed (Debian package openssl)";
        ASSERT_TRUE(makeKeyPair(scratch + "/good"));
        ASSERT_TRUE(makeKeyPair(scratch + "/other"));
        // An account name with "&" and "=" in it, so that every request made with it also tests
        // the encoding.
        ASSERT_TRUE(prefsSetString(L"Username", L"qwyn&x=1"));
        ASSERT_TRUE(secrets.save(kPassHashSecretKey, widenPath(kHash)));
        std::string error;
        ASSERT_TRUE(site.start({.folder = scratch + "/site", .media = scratch + "/media"}, &error)) << error;
        // The address is asked for only after the site has started. It ends in a slash, so tests
        // append paths without one.
        setenv("VLONE_LESSON_SITE_ROOT", site.root().c_str(), 1);
        setenv("VLONE_UPDATE_PUBLIC_KEY", (scratch + "/good.pub").c_str(), 1);
    }
    void TearDown() override
    {
        // The site stops before the folders it serves from are removed.
        site.stop();
        wfSetTransferLimits(saved);
        // The shared store points at a member of this fixture, so the pointer has to go before the
        // fixture does.
        WFCredentialStore::setShared(nullptr);
        for (WFSiteSetting setting : kSettings)
            unsetenv(siteSettingVariable(setting));
        fs::remove_all(scratch);
    }

    // The installer of a version (by default the next build's): the new
    // application folder with the test's update script and a program file of
    // some size.
    std::string installer(size_t programSize = 1000, int version = getBuildNumber() + 1)
    {
        return makeArchive({
            versionMember(version),
            folderMember("Fret Tutor.app/"),
            fileMember("Fret Tutor.app/Contents/Resources/updatersb.sh", markerScript(marker), 0755),
            fileMember("Fret Tutor.app/Contents/vlone", noise(programSize, 11), 0755),
        });
    }

    // Puts an archive and its signature (by the given key, or none) on the
    // site as the installer of a version.
    void publish(int version, const std::string& archive, const char* signer = "good")
    {
        const std::string path = scratch + "/media/installers/" + std::to_string(version) + ".tar.gz";
        writeFile(path, archive);
        if (signer) {
            ASSERT_TRUE(signFile(scratch + "/" + signer + ".key", path, path + ".sig"));
        }
    }

    // The hooks write to the fixture's record without a lock. That holds as long as they run on
    // the main thread, which is why the thread ids are recorded and checked. They also keep a
    // pointer to the fixture, so they must not run after it is gone.
    std::shared_ptr<UpdaterIndicator> makeIndicator()
    {
        UpdaterIndicator::Hooks hooks;
        hooks.show = [this](double value) {
            seen.values.push_back(value);
            seen.valueThreads.push_back(std::this_thread::get_id());
        };
        hooks.endApplication = [this] {
            ++seen.ends;
            seen.endThread = std::this_thread::get_id();
        };
        hooks.threadEnded = [this] { ++seen.threadEnds; };
        return UpdaterIndicator::create(std::move(hooks));
    }

    // Runs what is waiting in the main loop.
    static void pumpMainLoop()
    {
        // Does not block, and repeats until an iteration dispatches nothing, so work queued by a
        // handler runs as well.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Runs the updater thread's body for a version on a thread of its own,
    // as the application does, while this thread runs the main loop until
    // the updater thread has ended (60 s at most); answers what it printed.
    std::string runUpdater(int version)
    {
        auto indicator = makeIndicator();
        ::testing::internal::CaptureStdout();
        std::thread updater(UpdaterThread, version, indicator);
        bool timedOut = false;
        // Also serves as a wake-up: the loop below blocks inside GLib, and without this source it
        // could wait for ever when the updater reports nothing.
        const guint limit = g_timeout_add_seconds(
            60,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut);
        // The condition is looked at again after each blocking iteration. The count is raised by a
        // hook on this thread, so the loop has to keep running for the end to be noticed.
        while (seen.threadEnds == 0 && !timedOut)
            g_main_context_iteration(nullptr, TRUE);
        // A timeout that has fired removed itself by returning G_SOURCE_REMOVE, and GLib complains
        // when an id that no longer exists is removed.
        if (!timedOut)
            g_source_remove(limit);
        updater.join();
        // Runs what the updater queued just before it ended, while the output is still being
        // captured.
        pumpMainLoop();
        std::fflush(stdout);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(timedOut) << "the updater thread did not end within 60 s";
        return printed;
    }

    // The names in the updater folder.
    std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        std::error_code failed;
        // With an error code given, a missing folder makes an end iterator instead of throwing. An
        // updater folder that was not created therefore counts as empty.
        for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
            names.push_back(it->path().filename().string());
        // Directory order is unspecified; sorted names can be compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> mountFolders()
    {
        std::vector<std::string> names;
        for (const std::string& name : folderNames())
            if (name.rfind(kMountFolderPrefix, 0) == 0)
                names.push_back(name);
        return names;
    }

    std::string scratch;
    std::string folder;
    // The file the test's update script writes when it runs. If it exists, the script ran; its
    // lines show what the script was given.
    std::string marker;
    vltest::FakeLessonSite site;
    WFMemoryCredentialStore secrets;
    WFTransferLimits saved;
    Seen seen;
};

} // namespace

TEST_F(UpdaterTest, TheQueryAsATable)
{
    struct Case {
        int version;
        std::wstring username;
        std::wstring hash;
        std::string installerQuery;
    };
    // The name is sent as UTF-8 and then percent-encoded: "ü" is the two bytes C3 BC and becomes
    // %C3%BC, a space becomes %20 and not "+", and a real "+" becomes %2B. Empty account data
    // keeps both parameters, with nothing after the "=".
    const std::vector<Case> cases = {
        {1234, L"ann", L"h4sh", "filename=installers%2F1234.tar.gz&username=ann&passwordhash=h4sh"},
        {1234, L"ann&x=1", L"h4sh", "filename=installers%2F1234.tar.gz&username=ann%26x%3D1&passwordhash=h4sh"},
        {7, L"J\u00fcrgen M", L"a+b/c", "filename=installers%2F7.tar.gz&username=J%C3%BCrgen%20M&passwordhash=a%2Bb%2Fc"},
        {1234, L"", L"", "filename=installers%2F1234.tar.gz&username=&passwordhash="},
    };
    for (const Case& c : cases) {
        std::string address, signature;
        ASSERT_TRUE(installerAddress(c.version, c.username, c.hash, address));
        ASSERT_TRUE(installerSignatureAddress(c.version, c.username, c.hash, signature));
        EXPECT_EQ(address, site.root() + "download.aspx?" + c.installerQuery);
        // The signature's query differs only in the file name, so the rest is cut from the
        // installer's query. For version 7 that gives "filename=installers%2F7.tar.gz.sig"
        // followed by everything from "&username=" on. The search finds the real separator, since
        // an "&" inside a name is encoded.
        const std::string sigQuery =
            "filename=installers%2F" + std::to_string(c.version) + ".tar.gz.sig" +
            c.installerQuery.substr(c.installerQuery.find("&username="));
        EXPECT_EQ(signature, site.root() + "download.aspx?" + sigQuery);
    }

    // What the updater sends: the signature, then the installer, each with
    // the account name and password hash as the last two parameters.
    publish(1234, installer());
    const std::string printed = runUpdater(1234);
    const std::vector<vltest::FakeRequest> requests = site.requests();
    ASSERT_EQ(requests.size(), 2u) << site.logText();
    EXPECT_EQ(requests[0].path, "/download.aspx");
    EXPECT_EQ(requests[0].rawQuery,
              std::string("filename=installers%2F1234.tar.gz.sig&username=qwyn%26x%3D1&passwordhash=") + kHashEncoded);
    EXPECT_EQ(requests[1].rawQuery,
              std::string("filename=installers%2F1234.tar.gz&username=qwyn%26x%3D1&passwordhash=") + kHashEncoded);
    for (const vltest::FakeRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        // Sent unencoded, the name and the hash would each break in two and give five parameters:
        // filename, username, x, passwordhash and Ha5h.
        EXPECT_EQ(request.query.size(), 3u) << "the \"&\" in the name adds no parameter";
        EXPECT_EQ(request.query.at("username"), "qwyn&x=1");
        EXPECT_EQ(request.query.at("passwordhash"), kHash);
    }
    EXPECT_EQ(printed.find("5eCr3t"), std::string::npos) << printed;
    // The script runs on its own after the updater has ended, so its four lines are waited for
    // before TearDown removes the folder it writes to.
    EXPECT_EQ(waitForMarker(marker).size(), 4u);
}

TEST_F(UpdaterTest, AGoodInstallerRunsItsScriptAndEndsTheApplication)
{
    const std::string archive = installer(300000);
    publish(1234, archive);
    const std::string printed = runUpdater(1234);

    const std::vector<std::string> lines = waitForMarker(marker);
    ASSERT_EQ(lines.size(), 4u) << "the update script ran\n" << printed;
    // One unpacked folder has to stay, because the script, which may outlive the application, is
    // handed a path inside it.
    const std::vector<std::string> mounts = mountFolders();
    ASSERT_EQ(mounts.size(), 1u) << "the first unpacking was removed again\n" << printed;
    EXPECT_EQ(lines[0], folder + "updatersb.sh") << "the copied script";
    EXPECT_EQ(lines[1], runningApplicationFolder()) << "the running application's folder";
    EXPECT_EQ(lines[1].back(), '/');
    EXPECT_EQ(lines[2], folder + mounts[0] + "/Fret Tutor.app/") << "the new application's folder";
    EXPECT_NE(lines[3], std::to_string(getpid())) << "the script is not a child of the application";
    // The noise is the same for the same size and second argument, so the expected bytes are made
    // again here instead of being kept. Both numbers must match those used by installer().
    EXPECT_EQ(readFile(lines[2] + "Contents/vlone"), noise(300000, 11));
    EXPECT_EQ(readFile(folder + "updatersb.sh"), markerScript(marker));
    EXPECT_EQ(readFile(folder + "installer.tar.gz"), archive);

    EXPECT_EQ(seen.ends, 1) << printed;
    EXPECT_EQ(seen.endThread, std::this_thread::get_id()) << "the end request runs on the main thread";
    EXPECT_EQ(seen.threadEnds, 1);
    // With a size the bar rises to 1, on the main thread.
    ASSERT_FALSE(seen.values.empty());
    EXPECT_EQ(seen.values.back(), 1.0);
    // Equal neighbours pass; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end()));
    for (std::thread::id id : seen.valueThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_NE(printed.find("updater: installer unpacked into"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("failed"), std::string::npos) << printed;
}

TEST_F(UpdaterTest, WithoutASizeTheBarStaysAtZero)
{
    publish(1234, installer(200000));
    // Makes the site leave out the length, so the updater has no total to divide by.
    site.script(R"({"/download.aspx": {"no_length": true}})");
    const std::string printed = runUpdater(1234);
    ASSERT_EQ(waitForMarker(marker).size(), 4u) << printed;
    EXPECT_EQ(seen.ends, 1);
    // Without this check the loop below would pass when no report arrived at all.
    ASSERT_FALSE(seen.values.empty());
    for (double value : seen.values)
        EXPECT_EQ(value, 0.0);
}

TEST_F(UpdaterTest, ABadSignatureRunsNothingAndEndsTheApplication)
{
    struct Case {
        const char* what;
        bool tamper;
        const char* signer;
    };
    const Case cases[] = {
        {"tampered installer", true, "good"},
        {"signed by another key", false, "other"},
    };
    for (const Case& c : cases) {
        // The record and the updater folder are shared by the cases; leftovers of the first could
        // make the second pass or fail wrongly.
        seen = Seen();
        fs::remove_all(folder);
        std::string archive = installer();
        publish(1234, archive, c.signer);
        if (c.tamper) {
            // Flips one bit and keeps the length, so only the content differs from what was
            // signed. The file is written directly, since publish() would sign the changed bytes.
            archive[archive.size() - 5] ^= 0x20;
            writeFile(scratch + "/media/installers/1234.tar.gz", archive);
        }
        const std::string printed = runUpdater(1234);
        EXPECT_NE(printed.find("updater: the installer's signature does not verify (the signature does not match"),
                  std::string::npos)
            << c.what << "\n" << printed;
        EXPECT_EQ(printed.find("Mount failed"), std::string::npos) << c.what << ": nothing was unpacked";
        // Refused, yet ended: once both files have arrived, the install step asks for the end
        // whatever its result. Compare the missing-file test, where it is not reached and the
        // count stays 0.
        EXPECT_EQ(seen.ends, 1) << c.what;
        EXPECT_TRUE(mountFolders().empty()) << c.what;
        EXPECT_FALSE(exists(folder + "updatersb.sh")) << c.what;
        EXPECT_FALSE(exists(marker)) << c.what;
        EXPECT_EQ(printed.find("5eCr3t"), std::string::npos) << printed;
    }
}

TEST_F(UpdaterTest, AnInstallerNotNewerThanThisApplicationIsRefused)
{
    // Installers signed with the release key in their day, offered again
    // under the newer version's name: the running version's own, an older
    // one, and one that names no version.
    const int build = getBuildNumber();
    struct Case {
        const char* what;
        std::string archive;
        std::string line;
    };
    // All three are correctly signed, so the signature check lets them through and the version
    // inside the archive decides. An equal version is refused just like an older one.
    const Case cases[] = {
        {"the running version", installer(1000, build),
         "updater: the installer is version " + std::to_string(build) + ", not newer than this application (" +
             std::to_string(build) + "); nothing is installed\n"},
        {"an older version", installer(1000, build - 1),
         "updater: the installer is version " + std::to_string(build - 1) + ", not newer than this application (" +
             std::to_string(build) + "); nothing is installed\n"},
        {"no version", makeArchive({fileMember("Fret Tutor.app/Contents/Resources/updatersb.sh", markerScript(marker))}),
         "updater: the installer's version cannot be read (the archive names no version (no member "
         "\"installer-version\" at its root)); nothing is installed\n"},
    };
    for (const Case& c : cases) {
        seen = Seen();
        fs::remove_all(folder);
        // The file name claims the next build while the archive inside says otherwise, or says
        // nothing.
        publish(build + 1, c.archive);
        const std::string printed = runUpdater(build + 1);
        const size_t line = printed.find("updater: ");
        ASSERT_NE(line, std::string::npos) << c.what << "\n" << printed;
        // Compares from the first "updater: " to the end of the output, so an additional line
        // printed after the refusal fails the test too.
        EXPECT_EQ(printed.substr(line), c.line) << c.what << ": one line, nothing after it\n" << printed;
        EXPECT_EQ(printed.find("Mount failed"), std::string::npos) << c.what;
        EXPECT_EQ(folderNames(), (std::vector<std::string>{kInstallerFileName, kSignatureFileName}))
            << c.what << ": nothing unpacked or copied";
        EXPECT_FALSE(exists(marker)) << c.what;
        EXPECT_EQ(seen.ends, 1) << c.what;
        // Unpacking refuses it on its own as well.
        ::testing::internal::CaptureStdout();
        // Calls the unpacking directly, without the install step's checks before it. An empty path
        // is its answer for a refusal.
        EXPECT_EQ(mountDiskImage(folder + kInstallerFileName), "") << c.what;
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(mountFolders().size(), 0u) << c.what;
    }

    // The newer installer, signed with the same key, installs.
    seen = Seen();
    // Shows that the refusals above came from the version and not from the setup: the name, key
    // and script are the same, and only the version inside has changed.
    publish(build + 1, installer(1000, build + 1));
    const std::string printed = runUpdater(build + 1);
    EXPECT_EQ(waitForMarker(marker).size(), 4u) << printed;
    EXPECT_EQ(mountFolders().size(), 1u) << printed;
}

TEST_F(UpdaterTest, WithoutAKeyNothingIsFetchedOrInstalled)
{
    publish(1234, installer());
    unsetenv("VLONE_UPDATE_PUBLIC_KEY");
    const std::string printed = runUpdater(1234);
    EXPECT_NE(printed.find("updater: no public key is configured (setting \"UpdatePublicKey\" or "
                           "VLONE_UPDATE_PUBLIC_KEY)"),
              std::string::npos)
        << printed;
    // The key is looked for before the first request, so a run that could not verify anything does
    // not send the account name and hash.
    EXPECT_TRUE(site.requests().empty()) << "the account data is not sent\n" << site.logText();
    EXPECT_EQ(seen.ends, 0) << "the application keeps running";
    EXPECT_EQ(seen.threadEnds, 1);
    EXPECT_TRUE(folderNames().empty());
    EXPECT_FALSE(exists(marker));

    // Installing an installer that is already there needs the key as well.
    setenv("VLONE_UPDATE_PUBLIC_KEY", (scratch + "/good.pub").c_str(), 1);
    // A complete run with the key leaves a valid installer and signature in the folder for the
    // second part. Its marker is removed so that a new one could come only from the call below.
    runUpdater(1234);
    ASSERT_EQ(waitForMarker(marker).size(), 4u);
    fs::remove(marker);
    unsetenv("VLONE_UPDATE_PUBLIC_KEY");
    seen = Seen();
    auto indicator = makeIndicator();
    ::testing::internal::CaptureStdout();
    // Runs on this thread, so the end request stays queued until the main loop is pumped.
    installUpdate(folder + kInstallerFileName, indicator);
    const std::string again = ::testing::internal::GetCapturedStdout();
    pumpMainLoop();
    EXPECT_NE(again.find("does not verify (no public key is configured)"), std::string::npos) << again;
    EXPECT_EQ(mountDiskImage(folder + kInstallerFileName), "");
    // Differs from the 0 above because this call starts at the install step, which requests the
    // end even when it refuses.
    EXPECT_EQ(seen.ends, 1);
    EXPECT_FALSE(exists(marker));
}

TEST_F(UpdaterTest, AMissingFileInstallsNothingAndKeepsTheApplication)
{
    struct Case {
        const char* what;
        bool signature;
        bool archive;
        size_t requests;
    };
    // The signature is fetched first, and a failure there stops the run. A missing signature
    // therefore costs one request whether or not the installer exists, and a missing installer
    // costs two.
    const Case cases[] = {
        {"no signature", false, true, 1},
        {"no installer", true, false, 2},
        {"neither", false, false, 1},
    };
    for (const Case& c : cases) {
        seen = Seen();
        fs::remove_all(scratch + "/media/installers");
        fs::create_directories(scratch + "/media/installers");
        // The site's request log grows over the cases, so each one counts from here. The second
        // case starts at 1 and ends at 3, which makes 2.
        const size_t before = site.requests().size();
        const std::string archivePath = scratch + "/media/installers/1234.tar.gz";
        writeFile(archivePath, installer());
        // Signing needs the archive, so both files are made first and the unwanted one is removed
        // afterwards.
        ASSERT_TRUE(signFile(scratch + "/good.key", archivePath, archivePath + ".sig"));
        if (!c.signature)
            fs::remove(archivePath + ".sig");
        if (!c.archive)
            fs::remove(archivePath);
        // Leftovers of an earlier run that ended mid-way go as well.
        fs::create_directories(folder + "mount-OLD123/Fret Tutor.app");
        writeFile(folder + "installer.tar.gz.part-abc123", "partial");
        writeFile(folder + "installer.tar.gz", "an earlier installer");

        const std::string printed = runUpdater(1234);
        EXPECT_EQ(site.requests().size() - before, c.requests) << c.what;
        EXPECT_NE(printed.find("(HTTP status 404)"), std::string::npos) << c.what << "\n" << printed;
        EXPECT_NE(printed.find("updater: version 1234 was not downloaded; nothing is installed"), std::string::npos)
            << c.what;
        EXPECT_EQ(printed.find("5eCr3t"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("qwyn"), std::string::npos) << "the account name is not printed either\n" << printed;
        EXPECT_EQ(seen.ends, 0) << c.what << ": the application keeps running";
        EXPECT_EQ(seen.threadEnds, 1) << c.what;
        EXPECT_TRUE(folderNames().empty()) << c.what << ": no partial file, nothing unpacked";
        EXPECT_FALSE(exists(marker)) << c.what;
    }
}

TEST_F(UpdaterTest, TheAccountTravelsOnlyEncryptedOrToThisMachine)
{
    publish(1234, installer());
    // Replaces the local site's address with a plain http one on another host. The run has to stop
    // before connecting, so the name does not need to resolve.
    setenv("VLONE_LESSON_SITE_ROOT", "http://lessons.example/", 1);
    const std::string printed = runUpdater(1234);
    EXPECT_NE(printed.find("the download service is not reached over https"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("5eCr3t"), std::string::npos) << printed;
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(seen.ends, 0);
    EXPECT_EQ(seen.threadEnds, 1);

    // The transfer itself refuses such an address as well.
    makeUpdaterFolder();
    ::testing::internal::CaptureStdout();
    // Skips the updater's own check of the service address, so that the refusal has to come from
    // the transfer. The callback and its data are null because no progress is wanted.
    EXPECT_FALSE(downloadInstaller("http://lessons.example/download.aspx?filename=x&username=qwyn&passwordhash=h",
                                   folder + "x", nullptr, nullptr));
    const std::string refused = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(refused.find("password hash over plain http"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("qwyn"), std::string::npos) << refused;
    EXPECT_TRUE(folderNames().empty());
}

TEST_F(UpdaterTest, ACutDownloadLeavesNoFile)
{
    writeFile(scratch + "/media/big.bin", noise(100000, 5));
    makeUpdaterFolder();
    const std::string target = folder + "big.bin";
    // An older file under the target name: a failed download must take it away too, so that it
    // cannot be mistaken for the new one.
    writeFile(target, "earlier");
    struct Case {
        const char* rule;
        bool ok;
    };
    // The successful transfer comes last because it leaves its file behind, while the failing
    // cases expect an empty folder.
    const Case cases[] = {
        {R"({"/media/big.bin": {"truncate": 5000}})", false},
        {R"({"/media/big.bin": {"status": 500}})", false},
        {R"({"/media/big.bin": {"stall_after": 100}})", false},
        {R"({})", true},
    };
    for (const Case& c : cases) {
        site.script(c.rule);
        auto indicator = makeIndicator();
        ::testing::internal::CaptureStdout();
        const bool ok = downloadInstaller(site.root() + "media/big.bin", target, installerProgressCallback,
                                          indicator.get());
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.rule;
        if (c.ok)
            EXPECT_EQ(readFile(target), noise(100000, 5));
        else
            EXPECT_NE(printed.find("updater: cannot download"), std::string::npos) << c.rule << printed;
        std::vector<std::string> names = folderNames();
        EXPECT_EQ(names, c.ok ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{}) << c.rule;
    }
    // Progress reports of the downloads may still be queued. They run here, while the record their
    // hooks write to still exists.
    pumpMainLoop();
}

TEST_F(UpdaterTest, AHostileInstallerWritesNothingOutside)
{
    const std::string outside = scratch + "/outside";
    // The link comes before the file that is named through it. If the link were created, writing
    // "escape/planted.txt" would follow it into the outside folder. The version is a newer one and
    // the signature is good, so the run gets as far as unpacking.
    publish(1234, makeArchive({
                      versionMember(getBuildNumber() + 1),
                      fileMember("Fret Tutor.app/Contents/Resources/updatersb.sh", markerScript(marker)),
                      linkMember("Fret Tutor.app/escape", outside),
                      fileMember("Fret Tutor.app/escape/planted.txt", "x"),
                      fileMember("../planted.txt", "x"),
                  }));
    const std::string printed = runUpdater(1234);
    EXPECT_NE(printed.find("Mount failed.\nupdater: member \"Fret Tutor.app/escape\" refused: link to an absolute path"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Unmount failed."), std::string::npos) << printed;
    EXPECT_NE(printed.find("file copy error"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(exists(folder + "../planted.txt"));
    EXPECT_TRUE(mountFolders().empty()) << "a refused unpacking is removed";
    EXPECT_FALSE(exists(folder + "updatersb.sh"));
    EXPECT_FALSE(exists(marker));
    EXPECT_EQ(seen.ends, 1) << "the install steps run to their end, and the application ends";
}

TEST_F(UpdaterTest, AnInstallerWithoutItsScriptEndsTheApplication)
{
    // Carries a valid newer version, so that the missing script is the only thing wrong with it.
    publish(1234, makeArchive({versionMember(getBuildNumber() + 1), fileMember("Fret Tutor.app/Contents/vlone", "program")}));
    makeUpdaterFolder();
    // Puts a script where the copy would go. If the failed copy left it in place, the install step
    // would have an old script to start.
    writeFile(folder + "updatersb.sh", "an earlier version's script");
    const std::string printed = runUpdater(1234);
    EXPECT_NE(printed.find("file copy error: the installer holds no update script at Fret Tutor.app/"
                           "Contents/Resources/updatersb.sh"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(exists(folder + "updatersb.sh")) << "an earlier script is never run in its place";
    EXPECT_EQ(seen.ends, 1);
}

TEST_F(UpdaterTest, TheScriptGetsItsArgumentsAsTheyAre)
{
    const std::string script = scratch + "/script.sh";
    writeFile(script, markerScript(marker));
    // Text that a shell would act on if it parsed it again: a separator with a command, a command
    // substitution, and quotes with backticks. If the second argument were parsed, it would create
    // the file checked for below.
    const std::vector<std::string> arguments = {script, "a b; touch " + scratch + "/pwned", "$(touch x)'\"`x`"};
    std::string error;
    ASSERT_TRUE(startDetachedShell(arguments, &error)) << error;
    const std::vector<std::string> lines = waitForMarker(marker);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], arguments[0]);
    EXPECT_EQ(lines[1], arguments[1]);
    EXPECT_EQ(lines[2], arguments[2]);
    EXPECT_NE(lines[3], std::to_string(getpid()));
    EXPECT_FALSE(exists(scratch + "/pwned"));
    // Nothing is left for this process to wait for.
    int status = 0;
    // A positive result would be the id of an ended child that nobody had collected. Without
    // children waitpid answers -1, and 0 while one is still running.
    EXPECT_LE(waitpid(-1, &status, WNOHANG), 0);
}

TEST_F(UpdaterTest, ProgressIsCoalescedAndShownOnTheMainThread)
{
    auto indicator = makeIndicator();
    // Makes 1003 reports from another thread: 1001 rising from 0 to 1, one without a total, and a
    // last one of 1000 out of 1000. As the main loop is not running, they pile up and only the
    // last value may be shown.
    std::thread reporter([&] {
        for (int i = 0; i <= 1000; ++i)
            installerProgressCallback(indicator.get(), 1000.0, i, 0.0, 0.0);
        installerProgressCallback(indicator.get(), 0.0, 500.0, 0.0, 0.0);
        installerProgressCallback(indicator.get(), 1000.0, 1000.0, 0.0, 0.0);
    });
    reporter.join();
    EXPECT_TRUE(seen.values.empty()) << "nothing is shown before the main loop runs";
    pumpMainLoop();
    ASSERT_EQ(seen.values.size(), 1u) << "the reports waiting are shown once, with the latest value";
    EXPECT_EQ(seen.values[0], 1.0);
    EXPECT_EQ(indicator->value(), 1.0);
    // The arguments after the indicator are the total and the amount so far. A total of 0 gives
    // the value 0 instead of a division by it.
    EXPECT_EQ(installerProgressCallback(indicator.get(), 0.0, 10.0, 0.0, 0.0), 0);
    pumpMainLoop();
    EXPECT_EQ(seen.values.back(), 0.0) << "without a total the value is 0";

    // Once the window is gone nothing more is shown; the end still comes.
    indicator->detach();
    indicator->setValue(0.5);
    indicator->requestTermination();
    pumpMainLoop();
    // Still the two values from before, 1.0 and 0.0; the 0.5 set after detaching was not shown.
    EXPECT_EQ(seen.values.size(), 2u);
    EXPECT_EQ(seen.ends, 1);
}
