/*
 * Checks the preferences store, a text file below XDG_CONFIG_HOME that keeps floats, flags and
 * wide strings under named keys. The tests write through the setters and read back through the
 * getters, which return whether the key was found and leave the caller's variable alone when it
 * was not. Some tests step around the functions and work on the file itself, or write from a
 * second process, to show that values live on disk and that damage to one line stays there.
 */
#include "WFPrefs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each test gets its own configuration folder.
class WFPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = ::testing::TempDir() + "/prefs-" + info->name() + "-" + std::to_string(getpid());
        // Has to come before the first preference call of the test, since the file's path is
        // derived from this variable.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string folder;
};

// Returns the whole file as bytes, or an empty string if it cannot be opened. A search that finds
// nothing therefore proves something only when the file is known to exist.
std::string readAll(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        // An int and not a char, so that the byte 0xFF stays distinct from EOF.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            text.push_back(static_cast<char>(c));
        std::fclose(file);
    }
    return text;
}

} // namespace

TEST_F(WFPrefsTest, AbsentKeysLeaveDefaults)
{
    // The variables start with defaults and must come back unchanged, so callers can preset a
    // value and ignore the result.
    float f = 7.5f;
    bool b = true;
    std::wstring s = L"default";
    EXPECT_FALSE(prefsGetFloat(L"WindowHeight", f));
    EXPECT_FALSE(prefsGetBool(L"DevBuilds", b));
    EXPECT_FALSE(prefsGetString(L"Username", s));
    EXPECT_EQ(f, 7.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, L"default");
    EXPECT_EQ(prefsFilePath(), folder + "/Velmora/VLOne/preferences");
}

TEST_F(WFPrefsTest, TypedValuesRoundTrip)
{
    // 0.1 and one third have no exact binary form, and 3.4028235e38 is the largest float. Written
    // with too few digits they would read back as a neighbouring value, which the exact comparison
    // below would notice.
    const float values[] = {768.0f, 0.1f, -1.0e-30f, 3.4028235e38f, 1.0f / 3.0f};
    for (float v : values) {
        ASSERT_TRUE(prefsSetFloat(L"WindowHeight", v));
        float read = 0.0f;
        ASSERT_TRUE(prefsGetFloat(L"WindowHeight", read));
        EXPECT_EQ(read, v) << "bit-exact";
    }
    ASSERT_TRUE(prefsSetBool(L"DevBuilds", true));
    bool flag = false;
    ASSERT_TRUE(prefsGetBool(L"DevBuilds", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(prefsSetBool(L"DevBuilds", false));
    ASSERT_TRUE(prefsGetBool(L"DevBuilds", flag));
    EXPECT_FALSE(flag);

    // Space, tab, line end and percent sign all have a meaning in the file, so they must be
    // escaped to come back. The empty text must count as present, and the last value lies far
    // beyond Unicode, so no range check may drop it.
    const std::wstring texts[] = {L"", L"alice", L"a b\tc\nd%e;f", std::wstring(L"J\u00fcrgen \u263A \U0001F3B8"),
                                  std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))};
    for (const std::wstring& t : texts) {
        ASSERT_TRUE(prefsSetString(L"Username", t));
        // Starts non-empty, so the empty text passes only if the getter really writes it.
        std::wstring read = L"x";
        ASSERT_TRUE(prefsGetString(L"Username", read));
        EXPECT_EQ(read, t);
    }
    // Keys may hold any characters too.
    ASSERT_TRUE(prefsSetString(L"key with spaces \u00e9", L"v"));
    std::wstring read;
    ASSERT_TRUE(prefsGetString(L"key with spaces \u00e9", read));
    EXPECT_EQ(read, L"v");
}

TEST_F(WFPrefsTest, TextIsReadUpToItsFirstZero)
{
    // The explicit length of 5 carries the zero and "cd" into the string; built from the literal
    // alone it would already end at "ab".
    ASSERT_TRUE(prefsSetString(L"PurchaseUser", std::wstring(L"ab\0cd", 5)));
    std::wstring read;
    ASSERT_TRUE(prefsGetString(L"PurchaseUser", read));
    EXPECT_EQ(read, L"ab");
}

TEST_F(WFPrefsTest, ValuesSurviveARestart)
{
    // A separate process writes; this one reads what it left behind.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status because its test failures would not reach the
    // parent. It leaves with _exit so that it never runs TearDown, which would delete the folder
    // the parent is about to read.
    if (child == 0) {
        bool ok = prefsSetFloat(L"WindowWidth", 1280.0f) && prefsSetBool(L"DevBuilds", true) &&
                  prefsSetString(L"Username", L"bob");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    float width = 0.0f;
    bool dev = false;
    std::wstring user;
    EXPECT_TRUE(prefsGetFloat(L"WindowWidth", width));
    EXPECT_TRUE(prefsGetBool(L"DevBuilds", dev));
    EXPECT_TRUE(prefsGetString(L"Username", user));
    EXPECT_EQ(width, 1280.0f);
    EXPECT_TRUE(dev);
    EXPECT_EQ(user, L"bob");
}

TEST_F(WFPrefsTest, ReadableAfterACrashMidWrite)
{
    ASSERT_TRUE(prefsSetFloat(L"WindowHeight", 900.0f));
    // A crash during a later write leaves at most a stray temporary file and
    // a torn line must not hide the rest.
    std::string stray = prefsFilePath() + ".Abc123";
    FILE* file = std::fopen(stray.c_str(), "wb");
    ASSERT_TRUE(file);
    // The stray file holds a different height, 1, so reading it by mistake would show up against
    // the expected 900.
    std::fputs("f WindowHeight 1", file);
    std::fclose(file);
    file = std::fopen(prefsFilePath().c_str(), "ab");
    ASSERT_TRUE(file);
    // Appended behind the good entry: an escape that is not hexadecimal, then a last line without
    // its line end.
    std::fputs("s Broken %zz\nf Torn 12", file);
    std::fclose(file);
    float height = 0.0f;
    ASSERT_TRUE(prefsGetFloat(L"WindowHeight", height));
    EXPECT_EQ(height, 900.0f);
    std::wstring broken;
    EXPECT_FALSE(prefsGetString(L"Broken", broken));
    ASSERT_TRUE(prefsSetBool(L"DevBuilds", true)) << "a new write replaces the damaged file";
    // The write of another key must carry the undamaged entries over into the new file.
    ASSERT_TRUE(prefsGetFloat(L"WindowHeight", height));
    EXPECT_EQ(height, 900.0f);
}

TEST_F(WFPrefsTest, PasswordHashNeverReachesTheFile)
{
    EXPECT_FALSE(prefsSetString(L"PassHash", L"5f4dcc3b5aa765d61d8327deb882cf99"));
    std::wstring read = L"none";
    EXPECT_FALSE(prefsGetString(L"PassHash", read));
    EXPECT_EQ(read, L"none");
    // Makes sure there is a file to search. Without a successful write the check below would pass
    // on an empty text.
    ASSERT_TRUE(prefsSetString(L"Username", L"carol"));
    EXPECT_EQ(readAll(prefsFilePath()).find("5f4dcc3b"), std::string::npos);
}

TEST_F(WFPrefsTest, OtherKindsAndRemoval)
{
    ASSERT_TRUE(prefsSetString(L"Number", L"2.5"));
    float f = 0.0f;
    // A stored text is converted on reading: "2.5" gives the float 2.5, and the flag is true
    // because that is not zero.
    ASSERT_TRUE(prefsGetFloat(L"Number", f)) << "any stored value counts as present";
    EXPECT_EQ(f, 2.5f);
    bool b = false;
    ASSERT_TRUE(prefsGetBool(L"Number", b));
    EXPECT_TRUE(b);
    // Writing under the same key replaces the text, whatever kind it was, and 0 reads as false.
    ASSERT_TRUE(prefsSetFloat(L"Number", 0.0f));
    ASSERT_TRUE(prefsGetBool(L"Number", b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(prefsRemove(L"Number"));
    EXPECT_FALSE(prefsGetFloat(L"Number", f));
    // Removing a key that is already gone counts as success: the result says that the key is
    // absent, not that something was deleted.
    EXPECT_TRUE(prefsRemove(L"Number"));
}

TEST_F(WFPrefsTest, UnwritableStoreReportsFailure)
{
    // A plain file where the folder should be: no one, root included, can
    // make folders below it.
    std::system(("mkdir -p '" + folder + "' && touch '" + folder + "/file'").c_str());
    // TearDown still cleans up, because it uses the folder member and not this variable.
    setenv("XDG_CONFIG_HOME", (folder + "/file").c_str(), 1);
    EXPECT_FALSE(prefsSetFloat(L"WindowHeight", 1.0f));
}
