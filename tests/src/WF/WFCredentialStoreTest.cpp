/*
 * Tests the credential store interface through an in-memory store, the shared instance that
 * callers use, and the Secret Service store when no bus answers. A store that can't be reached
 * must act as if it were empty: each call returns false, output values stay as they were, and one
 * line is printed in all. The tests also check that secrets don't reach that line or the
 * preferences.
 */
#include "WFCredentialStore.h"

#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFSecretServiceStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Counts newline characters, so a last line without one is not counted.
size_t countLines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

TEST(WFMemoryCredentialStore, KeepsReplacesAndRemovesSecrets)
{
    WFMemoryCredentialStore store;
    // The preset text shows that a failed load leaves the output value alone.
    std::wstring value = L"untouched";
    EXPECT_FALSE(store.load(kPassHashSecretKey, value)) << "nothing stored yet";
    EXPECT_EQ(value, L"untouched");

    ASSERT_TRUE(store.save(kPassHashSecretKey, L"h4sh \u00fc"));
    ASSERT_TRUE(store.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, L"h4sh \u00fc");
    ASSERT_TRUE(store.save(kPassHashSecretKey, L"second"));
    ASSERT_TRUE(store.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, L"second");
    EXPECT_EQ(store.size(), 1u);

    // A second key shows that remove takes away only the one it is given.
    ASSERT_TRUE(store.save(L"Other", L"x"));
    ASSERT_TRUE(store.remove(kPassHashSecretKey));
    EXPECT_FALSE(store.load(kPassHashSecretKey, value));
    EXPECT_TRUE(store.remove(kPassHashSecretKey)) << "removing nothing leaves nothing";
    ASSERT_TRUE(store.load(L"Other", value));
    EXPECT_EQ(value, L"x");
}

TEST(WFMemoryCredentialStore, UnavailableStoreFindsNothingAndSaysSoOnce)
{
    WFMemoryCredentialStore store;
    ASSERT_TRUE(store.save(kPassHashSecretKey, L"s3cret"));
    store.setAvailable(false);

    ::testing::internal::CaptureStdout();
    std::wstring value = L"untouched";
    // Four refused calls follow, load twice, so that the single printed line is shown to hold
    // across calls and not per operation.
    EXPECT_FALSE(store.load(kPassHashSecretKey, value));
    EXPECT_FALSE(store.save(kPassHashSecretKey, L"n3w"));
    EXPECT_FALSE(store.remove(kPassHashSecretKey));
    EXPECT_FALSE(store.load(kPassHashSecretKey, value));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, L"untouched");
    EXPECT_EQ(countLines(printed), 1u) << printed;
    EXPECT_NE(printed.find("no Secret Service answered"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("s3cret"), std::string::npos);
    EXPECT_EQ(printed.find("n3w"), std::string::npos);

    // Being unavailable only hides the content, so the secret saved earlier is found again.
    store.setAvailable(true);
    ASSERT_TRUE(store.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, L"s3cret") << "the refused save changed nothing";
}

TEST(WFCredentialStore, SharedStoreCanBeReplacedAndRestored)
{
    WFCredentialStore& original = WFCredentialStore::shared();
    EXPECT_NE(dynamic_cast<WFSecretServiceStore*>(&original), nullptr) << "the Secret Service by default";
    WFMemoryCredentialStore fake;
    // Only a pointer to the local store is passed, so the shared store must be reset before fake
    // goes out of scope.
    WFCredentialStore::setShared(&fake);
    EXPECT_EQ(&WFCredentialStore::shared(), &fake);
    ASSERT_TRUE(WFCredentialStore::shared().save(kPassHashSecretKey, L"x"));
    EXPECT_EQ(fake.size(), 1u);
    WFCredentialStore::setShared(nullptr);
    // Passing null brings back the same default object, not a new one.
    EXPECT_EQ(&WFCredentialStore::shared(), &original);
}

TEST(WFCredentialStore, PreferencesRefuseThePassHash)
{
    const std::string folder = ::testing::TempDir() + "/cred-prefs-" + std::to_string(getpid());
    // Sends the preferences to a folder of this test's own, so the user's real settings are
    // neither read nor written.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_FALSE(prefsSetString(kPassHashSecretKey, L"s3cret"));
    std::wstring value;
    // Checked by reading as well, since a refusal that had still written the value would pass the
    // line above.
    EXPECT_FALSE(prefsGetString(kPassHashSecretKey, value));
    std::system(("rm -rf '" + folder + "'").c_str());
}

// With no session bus to reach, the Secret Service store prints its one
// line and behaves as if nothing were stored. Runs in a child process, so
// the bus address it is given cannot leak into other tests' connections.
TEST(WFSecretServiceStore, NoBusMeansNothingStored)
{
    // The child reports through its exit code, because expectations that fail in there don't reach
    // the parent. A death test matches its pattern against stderr only, so the captured stdout is
    // printed again there. The exit code is 0 only if all three calls failed, the value is
    // untouched, and exactly one line without the secret was printed.
    EXPECT_EXIT(
        {
            const std::string socket = ::testing::TempDir() + "/no-such-bus-" + std::to_string(getpid());
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
            unsetenv("DISPLAY");
            WFSecretServiceStore store;
            std::wstring value = L"untouched";
            ::testing::internal::CaptureStdout();
            bool loaded = store.load(kPassHashSecretKey, value);
            bool saved = store.save(kPassHashSecretKey, L"s3cret");
            bool removed = store.remove(kPassHashSecretKey);
            std::string printed = ::testing::internal::GetCapturedStdout();
            std::fprintf(stderr, "%s", printed.c_str());
            bool oneLine = countLines(printed) == 1 && printed.find("no Secret Service answered") != std::string::npos &&
                           printed.find("s3cret") == std::string::npos;
            std::exit(!loaded && !saved && !removed && value == L"untouched" && oneLine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "credential store: no Secret Service answered");
}
