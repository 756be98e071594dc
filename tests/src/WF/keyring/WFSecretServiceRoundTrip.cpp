// The Secret Service store against a real keyring: run only through
// run-on-private-bus.sh, which gives it a private bus and keyring.
#include "WFPrefs.h"
#include "WFSecretServiceStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Every byte of every file under the folder.
std::string allBytesUnder(const std::filesystem::path& folder)
{
    std::string bytes;
    // With an error code the walk ends quietly instead of throwing, so a missing folder gives an
    // empty string. Callers that search the result must therefore check that something was read.
    std::error_code failure;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, failure);
         !failure && it != std::filesystem::recursive_directory_iterator(); it.increment(failure)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        bytes += text.str();
    }
    return bytes;
}

} // namespace

TEST(WFSecretServiceStore, RoundTripThroughTheKeyring)
{
    // The variable is also the folder searched at the end. Without it the test is skipped before
    // any store is created, so a developer's own keyring isn't touched.
    const char* keyring = std::getenv("VL_PRIVATE_KEYRING");
    if (!keyring)
        GTEST_SKIP() << "needs the private bus and keyring of run-on-private-bus.sh";

    const std::wstring secret = L"5f933566e6a228758725650790720349-\u00fc";
    // Leaves out the non-ASCII ending of `secret`, so the file search doesn't depend on how that
    // character is stored.
    const std::string secretBytes = "5f933566e6a228758725650790720349";
    WFSecretServiceStore store;
    ::testing::internal::CaptureStdout();
    std::wstring value = L"untouched";
    EXPECT_FALSE(store.load(kPassHashSecretKey, value)) << "a new keyring holds nothing";
    ASSERT_TRUE(store.save(kPassHashSecretKey, secret));
    ASSERT_TRUE(store.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, secret);

    // A second store object (as after a restart) finds it too.
    WFSecretServiceStore again;
    // Emptied so that the value from the first store can't satisfy the comparison.
    value.clear();
    ASSERT_TRUE(again.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, secret);

    // Saving under an existing key replaces its value, and the other store object sees the change
    // at once.
    ASSERT_TRUE(store.save(kPassHashSecretKey, L"replaced"));
    ASSERT_TRUE(again.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, L"replaced");
    ASSERT_TRUE(store.save(L"Other", L"kept"));

    ASSERT_TRUE(store.remove(kPassHashSecretKey));
    EXPECT_FALSE(store.load(kPassHashSecretKey, value));
    ASSERT_TRUE(store.load(L"Other", value)) << "removal touches only its key";
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(store.remove(kPassHashSecretKey)) << "removing nothing is no failure";
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "nothing printed while the service answers";

    // The keyring is written encrypted, and the preferences never hold it.
    ASSERT_TRUE(store.save(kPassHashSecretKey, secret));
    // The value was saved again above because it had been removed; otherwise the searches would
    // prove nothing. This check likewise makes sure that there are bytes to search.
    EXPECT_FALSE(allBytesUnder(keyring).empty()) << "the keyring was written to " << keyring;
    EXPECT_EQ(allBytesUnder(keyring).find(secretBytes), std::string::npos) << "no clear text in the keyring files";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A null pointer can't be turned into a path, so the test stops here if the variable is unset.
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(allBytesUnder(config).find(secretBytes), std::string::npos);
}
