// The "Updating" window on a real (virtual) display: run by
// run-under-xvfb.sh. Its updater thread fetches from the fake lesson site.
#include "UpdatingViewController.h"

#include "FakeLessonSite.h"
#include "Updater.h"
#include "UpdaterTestSupport.h"
#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFLessonSite.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFTransfer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace updatertest;

namespace {

// Drives the updating window and its updater thread against a fake lesson site, with the files in
// a scratch folder per test and the credentials in memory. SetUp puts the site's root and the
// public key in the environment, which has to happen before open() loads the window. The tests
// pump GTK's main loop themselves, and the callbacks given to the window count the ends of the
// application and of the updater thread for the checks afterwards.
class UpdatingWindowTest : public ::testing::Test {
protected:
    // gtk_init_check returns false where gtk_init would end the process, so a missing display
    // becomes a failed assertion in SetUp.
    static void SetUpTestSuite() { toolkit = gtk_init_check(nullptr, nullptr); }

    void SetUp() override
    {
        ASSERT_TRUE(toolkit) << "GTK could not open the display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests and parallel runs out of each other's
        // folders.
        scratch = ::testing::TempDir() + "/updating-window-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/media/installers");
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        marker = scratch + "/marker";
        WFCredentialStore::setShared(&secrets);
        WFTransferLimits limits;
        // Both time limits are 3 s, far below the 60 s that runUntilThreadEnds allows, so a stuck
        // transfer should show up as a failed update and not as a test timeout.
        limits.connectTimeoutMs = 3000;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 3;
        wfSetTransferLimits(limits);
        if (!haveOpenssl())
            GTEST_SKIP() << "skipped: the openssl command is not installed (Debian package openssl)";
        ASSERT_TRUE(makeKeyPair(scratch + "/good"));
        ASSERT_TRUE(secrets.save(kPassHashSecretKey, L"h4sh"));
        std::string error;
        ASSERT_TRUE(site.start({.folder = scratch + "/site", .media = scratch + "/media"}, &error)) << error;
        setenv("VLONE_LESSON_SITE_ROOT", site.root().c_str(), 1);
        setenv("VLONE_UPDATE_PUBLIC_KEY", (scratch + "/good.pub").c_str(), 1);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skip or a failed assertion in SetUp too, so this can
        // run for a site that was never started.
        site.stop();
        // The shared store points at a member of this fixture, so it has to be unset before the
        // fixture is destroyed.
        WFCredentialStore::setShared(nullptr);
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_UPDATE_PUBLIC_KEY");
        fs::remove_all(scratch);
    }

    void publishGoodInstaller()
    {
        // The file name has to match the 1234 that newver returns in open().
        const std::string path = scratch + "/media/installers/1234.tar.gz";
        writeFile(path, makeArchive({
                            versionMember(getBuildNumber() + 1),
                            fileMember("Fret Tutor.app/Contents/Resources/updatersb.sh", markerScript(marker)),
                            fileMember("Fret Tutor.app/Contents/vlone", noise(400000, 3), 0755),
                        }));
        // The signature covers the finished archive, so it is made last, with the private half of
        // the key whose public half SetUp exported.
        ASSERT_TRUE(signFile(scratch + "/good.key", path, path + ".sig"));
    }

    // Opens the window for version 1234, as start-up does.
    UpdatingViewController* open()
    {
        UpdatingViewController::Options options;
        options.newver = [] { return 1234; };
        options.endApplication = [this] {
            ++ends;
            endThread = std::this_thread::get_id();
            endFraction = gtk_progress_bar_get_fraction(controller->theProgressIndicator());
        };
        options.threadEnded = [this] { ++threadEnds; };
        // endApplication reads the bar through controller, so it must not run before this
        // assignment; the main loop first turns later, in runUntilThreadEnds.
        controller = UpdatingViewController::loadUpdating(options);
        return controller;
    }

    // Runs the main loop until the updater thread has ended (60 s at most).
    void runUntilThreadEnds()
    {
        bool timedOut = false;
        // The timer also wakes the blocking iteration below, which could otherwise wait forever
        // for a thread that never reports.
        const guint limit = g_timeout_add_seconds(
            60,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut);
        while (threadEnds == 0 && !timedOut)
            g_main_context_iteration(nullptr, TRUE);
        // A timer that fired has already removed itself. One that has not must go now, because it
        // holds a pointer to the local timedOut.
        if (!timedOut)
            g_source_remove(limit);
        // Dispatches whatever is still queued, so the checks see the final state of the window.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_FALSE(timedOut) << "the updater thread did not end within 60 s";
    }

    static inline bool toolkit = false;
    std::string scratch;
    std::string marker;
    vltest::FakeLessonSite site;
    WFMemoryCredentialStore secrets;
    UpdatingViewController* controller = nullptr;
    int ends = 0;
    int threadEnds = 0;
    // A default id matches no running thread, so the thread check fails if the callback never ran.
    std::thread::id endThread;
    // Lies outside the 0 to 1 range of a progress bar, so it cannot pass for a real reading.
    double endFraction = -1.0;
};

} // namespace

TEST_F(UpdatingWindowTest, TheBarFollowsTheDownloadAndTheApplicationEnds)
{
    publishGoodInstaller();
    open();
    GtkWidget* window = controller->window();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Updating");
    EXPECT_TRUE(gtk_widget_get_visible(window));
    ASSERT_TRUE(GTK_IS_PROGRESS_BAR(controller->theProgressIndicator()));
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(controller->theProgressIndicator()), window));
    // Read before the main loop has turned, so this is the state the window opens with.
    EXPECT_EQ(gtk_progress_bar_get_fraction(controller->theProgressIndicator()), 0.0) << "the bar starts empty";

    runUntilThreadEnds();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endThread, std::this_thread::get_id()) << "the application ends on the main thread";
    EXPECT_EQ(endFraction, 1.0) << "the bar is full when the application ends";
    EXPECT_EQ(gtk_progress_bar_get_fraction(controller->theProgressIndicator()), 1.0);
    EXPECT_EQ(waitForMarker(marker).size(), 4u) << "the update script ran";
    gtk_widget_destroy(window);
}

TEST_F(UpdatingWindowTest, AMissingInstallerKeepsTheWindowOpen)
{
    open();
    runUntilThreadEnds();
    EXPECT_EQ(ends, 0) << "the application keeps running";
    EXPECT_TRUE(gtk_widget_get_visible(controller->window())) << "the updating window stays open";
    EXPECT_EQ(gtk_progress_bar_get_fraction(controller->theProgressIndicator()), 0.0);
    // Exactly one request means the updater stopped at the missing signature and did not go on to
    // ask for the archive.
    EXPECT_EQ(site.requests().size(), 1u) << "the signature was asked for and not found";
    gtk_widget_destroy(controller->window());
}

TEST_F(UpdatingWindowTest, ReportsAfterTheWindowIsGoneShowNothing)
{
    UpdatingViewController::Options options;
    // No updater runs here; the test's own thread below plays its part, which fixes the moment of
    // the reports to after the window's destruction.
    options.startUpdater = false;
    options.endApplication = [this] { ++ends; };
    controller = UpdatingViewController::loadUpdating(options);
    // This shared pointer keeps the indicator alive once the window and its controller are no
    // longer used.
    std::shared_ptr<UpdaterIndicator> indicator = controller->indicator();
    gtk_widget_destroy(controller->window());
    controller = nullptr;
    // The join blocks the main thread, so neither call may wait for the main loop, or the test
    // would deadlock. It also ensures that both reports were made before the loop is drained.
    std::thread([indicator] {
        indicator->setValue(0.5);
        indicator->requestTermination();
    }).join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(indicator->value(), 0.0);
    EXPECT_EQ(ends, 1) << "the end of the application still comes";
}
