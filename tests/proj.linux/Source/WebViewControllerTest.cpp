// The page's calls as the controller answers them, without a display (no
// web view): the dispatch table, the account values and where they are
// kept, the server switch, the external addresses, the offline page, and
// the machine's identifier. The same calls from a real page are tested by
// the application's tests.
#include "WebViewController.h"

#include "AppTransferWorker.h"
#include "FakeLessonSite.h"
#include "VLAudioEngine.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <source_location>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives a WebViewController built without a web view by method name and JSON arguments, then
// checks the answer, the printed lines and what was stored, opened or downloaded. Calls go through
// call(), or through callAnswered() where the reply object matters; both capture standard output
// around the controller's work. The fixture redirects process-wide state (the XDG folders, the
// shared credential store, the external launcher, serverSwitch) before each test body and resets
// the last three afterwards. Tests that download must run GLib's default main context themselves
// with pumpUntil(), since the transfer worker's completions are delivered there.
const char kNotFound[] = " something was pressed but script wasn't found. \n";

// A file that cannot be opened gives an empty string, just as an empty file does, so a caller that
// cares about the difference has to check that the file exists.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the arguments are kept, so the method name "m" is a filler. A decoding error is recorded as
// a test failure but does not stop the test: the arguments are returned as far as they were
// decoded.
ScriptArguments argumentsOf(const std::string& json)
{
    ScriptCall call;
    std::string error;
    EXPECT_TRUE(decodeScriptCall("m", json, call, &error)) << json << ": " << error;
    return call.arguments;
}

class WebViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep scratch folders apart when several test
        // processes run at once. A process id can come round again, so leftovers under the same
        // name are removed before the folder is made.
        scratch = ::testing::TempDir() + "/controller-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // The last argument, 1, replaces a value the environment already has. Both variables must
        // be set before the test body asks for the preferences or the Downloads folder.
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        // The shared store is a plain pointer to a member of this fixture, and the launcher below
        // captures the fixture itself. TearDown has to take both back, or they would outlive the
        // object they point into.
        WFCredentialStore::setShared(&secrets);
        WebViewController::setExternalLauncher([this](const std::string& address) {
            launched.push_back(address);
            return true;
        });
        serverSwitch = 0;
    }
    void TearDown() override
    {
        WebViewController::setExternalLauncher({});
        WFCredentialStore::setShared(nullptr);
        serverSwitch = 0;
        fs::remove_all(scratch);
    }

    // The call's answer and what it printed.
    std::optional<std::string> call(const std::string& name, const std::string& json = "[]",
                                    std::string* printed = nullptr)
    {
        ::testing::internal::CaptureStdout();
        // Answer and output are checked separately because a setter and an unknown name both
        // answer none; only the printed line tells them apart. A caller that passes no string for
        // the output drops it.
        std::optional<std::string> answer = controller.invokeUndefinedMethodFromWebScript(name, argumentsOf(json));
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        return answer;
    }

    // The call as the page makes it, through the bridge's way in: its
    // answer, whenever the controller gives it within the call ("(held)"
    // while it holds the reply).
    std::string callAnswered(const std::string& name, const std::string& json, std::string* printed)
    {
        ScriptCall call;
        std::string error;
        EXPECT_TRUE(decodeScriptCall(name, json, call, &error)) << error;
        // This text survives only if the reply is not given before answerCall returns. A reply
        // without a value becomes "(nothing)", so it can't be confused with a reply that carries
        // an empty text.
        std::string said = "(held)";
        ::testing::internal::CaptureStdout();
        controller.answerCall(call, ScriptReply([&said](const std::optional<std::string>& answer) {
                                  said = answer ? *answer : "(nothing)";
                              }));
        *printed = ::testing::internal::GetCapturedStdout();
        return said;
    }

    std::string scratch;
    WFMemoryCredentialStore secrets;
    std::vector<std::string> launched;
    // Declared last, so it is destroyed first, while the store and the list of launched addresses
    // still exist. It is constructed with the fixture, before SetUp runs, so the scratch folders
    // and the in-memory store are in place for its calls but not for its constructor.
    WebViewController controller{nullptr};
};

} // namespace

TEST_F(WebViewControllerTest, GettersAnswerEmptyTextsBeforeAnySetter)
{
    for (const char* getter : {"getUsername", "getPassHash", "getPurchaseUsername"}) {
        std::string printed;
        const std::optional<std::string> answer = call(getter, "[]", &printed);
        // An optional holding "" and an empty optional are different answers here. The check is an
        // ASSERT because the next line dereferences the answer.
        ASSERT_TRUE(answer.has_value()) << getter << " answers a text, not none";
        EXPECT_EQ(*answer, "") << getter;
        EXPECT_EQ(printed, "") << getter;
    }
}

TEST_F(WebViewControllerTest, AccountValuesAndWhereTheyAreKept)
{
    // The name mixes UTF-8 sequences of one, two, three and four bytes: 7 characters in 13 bytes.
    // A conversion that counts bytes as characters, or stops at 16-bit code points, would change
    // it.
    const std::string name = "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xB8";
    struct Case {
        const char* setter;
        const char* getter;
        std::string argument;
        std::string stored;
    };
    const Case cases[] = {
        {"setUsername", "getUsername", "\"" + name + "\"", name},
        {"setPurchaseUsername", "getPurchaseUsername", "[\"buyer\", \"more\"]", ""},  // a list is no text
        {"setPurchaseUsername", "getPurchaseUsername", "12.5", "12.5"},  // a number as its text
        {"setPassHash", "getPassHash", "\"h4sh-value\"", "h4sh-value"},
        {"setUsername", "getUsername", "null", ""},
    };
    // Each argument is wrapped in one more pair of brackets, so the "buyer" row passes a list as
    // the first argument rather than two arguments. The rows share one controller and run in
    // order: the final null replaces the name stored by the first row.
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_EQ(call(c.setter, "[" + c.argument + "]", &printed), std::nullopt) << c.setter;
        EXPECT_EQ(printed, "") << "setters print nothing";
        EXPECT_EQ(call(c.getter), c.stored) << c.setter << "(" << c.argument << ")";
    }
    // A missing argument stores an empty text.
    call("setPassHash", "[\"again\"]");
    // The default argument list is "[]". The value "again" stored just before makes the empty
    // result meaningful: without it, a call that did nothing would pass as well.
    call("setPassHash");
    EXPECT_EQ(call("getPassHash"), "");

    call("setUsername", "[\"" + name + "\"]");
    call("setPassHash", "[\"s3cret-hash\"]");
    std::wstring value;
    EXPECT_TRUE(prefsGetString(L"Username", value));
    EXPECT_EQ(value, utf8ToWide(name)) << "the user name is kept as its characters";
    EXPECT_TRUE(secrets.load(kPassHashSecretKey, value));
    EXPECT_EQ(value, L"s3cret-hash");
    EXPECT_FALSE(prefsGetString(L"PassHash", value)) << "the hash never goes to the preferences";
    // Searches the raw text of the preferences file, so the hash would be found under whatever key
    // it had been written, not just under "PassHash".
    EXPECT_EQ(readFile(prefsFilePath()).find("s3cret-hash"), std::string::npos);
}

TEST_F(WebViewControllerTest, AnUnreachableCredentialStore)
{
    // With the store unavailable the value has to be dropped: it may not fall back to the
    // preferences, and a printed message may not contain it. The getter still answers an empty
    // text rather than none.
    secrets.setAvailable(false);
    std::string printed;
    EXPECT_EQ(call("setPassHash", "[\"lost\"]", &printed), std::nullopt);
    EXPECT_EQ(printed.find("lost"), std::string::npos) << printed;
    EXPECT_EQ(call("getPassHash"), "");
    std::wstring value;
    EXPECT_FALSE(prefsGetString(L"PassHash", value));
}

TEST_F(WebViewControllerTest, NamesAreExactAndCaseSensitive)
{
    // The names are near misses of real ones (other capitals, a space before or after, a missing
    // last letter) along with unrelated words and the empty name. Each must print the not-found
    // line, which shows that nothing is trimmed or folded before the lookup.
    for (const char* name : {"getusername", "GetUsername", "launchGame", "LAUNCHGAME", "switchserver", "getGuid",
                             "RemoveLocalFile", "getUsername ", " getUsername", "", "stonebright", "then"}) {
        std::string printed;
        EXPECT_EQ(call(name, "[\"x\"]", &printed), std::nullopt) << name;
        EXPECT_EQ(printed, kNotFound) << '"' << name << '"';
    }
    std::wstring value;
    EXPECT_FALSE(prefsGetString(L"Username", value)) << "nothing was stored";
    EXPECT_EQ(serverSwitch, 0);
}

TEST_F(WebViewControllerTest, TheLaunchMethodsReachTheirRoutines)
{
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"LaunchGame", "LAUNCHING GAME (vlone)\n"},
        {"LaunchZML", "LAUNCHING GAME (vlone)\n"},
        {"LaunchMeter", "LAUNCHING DEBUG RULER\n"},
        {"LaunchTuner", "WebViewController startTuner"},
        {"LaunchCalib", "WebViewController startSettings"},
    };
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_EQ(call(c.name, R"(["u", "s", "c", "x", 0, 0])", &printed), std::nullopt) << c.name;
        // rfind with position 0 can match only at the start, so this checks that the output begins
        // with the line. The rows share one controller: a launch still pending from an earlier row
        // would make the next one answer "busy" instead of none.
        EXPECT_EQ(printed.rfind(c.line, 0), 0u) << c.name << ": " << printed;
        EXPECT_EQ(printed.find(kNotFound), std::string::npos) << c.name;
    }
}

TEST_F(WebViewControllerTest, SwitchServer)
{
    struct Case {
        const char* argument;
        int value;
    };
    const Case cases[] = {{"2", 2}, {"1", 1}, {"0", 0}, {"\"1\"", 1}, {"\" -3x\"", -3}, {"1.9", 1},
                          {"-0.5", 0}, {"null", 0}, {"true", 0}, {"\"one\"", 0}, {"", 0}};
    for (const Case& c : cases) {
        // 77 is not the result of any row, so a row that expects 0 proves that the switch was
        // written and not merely left alone. Text is read as a leading number, so " -3x" gives -3
        // and "one" gives 0; fractions are cut towards zero, so 1.9 gives 1 and -0.5 gives 0.
        serverSwitch = 77;
        std::string printed;
        EXPECT_EQ(call("switchServer", std::string("[") + c.argument + "]", &printed), std::nullopt);
        EXPECT_EQ(printed, "switchServer was pressed\n");
        EXPECT_EQ(serverSwitch, c.value) << c.argument;
    }
}

TEST_F(WebViewControllerTest, ExternalAddresses)
{
    struct Case {
        const char* address;
        bool opened;
        const char* line;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c#d", true, ""},
        {"http://example.org", true, ""},
        {"HTTPS://EXAMPLE.ORG/", true, ""},
        {"mailto:someone@example.org?subject=Hi", true, ""},
        {"file:///etc/passwd", false, "refused a \"file\" address"},
        {"javascript:alert(1)", false, "refused a \"javascript\" address"},
        {"ftp://example.org/x", false, "refused a \"ftp\" address"},
        {"smb://server/share", false, "refused a \"smb\" address"},
        {"x-scheme-handler:whatever", false, "refused a \"x-scheme-handler\" address"},
        {"example.org/page", false, "refused a \"(no scheme)\" address"},
        {"", false, "refused a \"(no scheme)\" address"},
        {"http:no-host", false, "refused an address that is not valid"},
        {"https://", false, "refused an address that is not valid"},
        {"http://exa mple.org/", false, "refused an address that is not valid"},
        {"https://example.org/\n", false, "refused an address that is not valid"},
        {"mailto:a@example.org\u0007", false, "refused an address that is not valid"},
    };
    for (const Case& c : cases) {
        launched.clear();
        std::string printed;
        // jsonString turns the address into a JSON text, so the line end and the control character
        // in the last rows reach the controller as characters of the address instead of breaking
        // the argument list.
        EXPECT_EQ(call("LaunchExternalBrowser", std::string("[").append(jsonString(c.address)).append("]"), &printed), std::nullopt);
        if (c.opened) {
            EXPECT_EQ(launched, std::vector<std::string>{c.address}) << c.address;
            EXPECT_EQ(printed, "") << c.address;
        } else {
            EXPECT_TRUE(launched.empty()) << c.address;
            EXPECT_EQ(printed.rfind("LaunchExternalBrowser: ", 0), 0u) << printed;
            EXPECT_NE(printed.find(c.line), std::string::npos) << c.address << ": " << printed;
        }
    }
    launched.clear();
    call("LaunchExternalBrowser");
    EXPECT_TRUE(launched.empty()) << "no argument opens nothing";
}

TEST_F(WebViewControllerTest, RemoveLocalFilesDeletesNothing)
{
    std::string downloads;
    ASSERT_TRUE(narrowPath(getDownloadFolderPath(), downloads));
    // The folder's path ends with a separator, so file names are appended directly. Each stream is
    // a temporary that closes at the end of its statement, so both files are complete before the
    // call.
    std::ofstream(downloads + "lesson.xml") << "<score/>";
    std::ofstream(downloads + "offline.html") << "offline";
    std::string printed;
    EXPECT_EQ(call("RemoveLocalFiles", "[1]", &printed), std::nullopt);
    EXPECT_EQ(printed, "rlf RemoveLocalFiles was pressed \n");
    EXPECT_TRUE(fs::exists(downloads + "lesson.xml"));
    EXPECT_TRUE(fs::exists(downloads + "offline.html"));
}

TEST_F(WebViewControllerTest, AReplyCanBeDeferredOnlyDuringACall)
{
    EXPECT_FALSE(controller.deferReply().pending());
}

// The reload itself (lastURL loaded again on a network change) is tested in
// the window: shell_app_webview.
TEST_F(WebViewControllerTest, ReachabilityNeedsANetworkMonitor)
{
    // A plain GObject stands for a notification from the wrong kind of sender. The test owns this
    // reference and releases it below, whereas the default network monitor belongs to GLib and
    // must not be released here.
    GObject* other = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    ::testing::internal::CaptureStdout();
    controller.reachabilityChanged(other);
    controller.reachabilityChanged(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WebViewController reachabilityChanged: the notification's object is not a network monitor\n"
              "WebViewController reachabilityChanged: the notification's object is not a network monitor\n");
    g_object_unref(other);

    GNetworkMonitor* monitor = g_network_monitor_get_default();
    controller.setHostReachability(monitor);
    EXPECT_EQ(controller.hostReachability(), monitor);
    controller.setLastURL(std::string("https://example.org/"));
    ::testing::internal::CaptureStdout();
    controller.reachabilityChanged(G_OBJECT(monitor));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a network monitor is accepted";
    controller.setHostReachability(nullptr);
}

TEST_F(WebViewControllerTest, UserAgent)
{
    EXPECT_EQ(WebViewController::userAgent(7256266), "VLOne Mac 7256266");
    EXPECT_EQ(WebViewController::userAgent(7256267), "VLOne Mac 7256267");
}

TEST_F(WebViewControllerTest, WideStrings)
{
    // The four characters take one, two, three and four bytes in UTF-8, 10 in all. On Linux a
    // wchar_t has 32 bits, so the last is a single wide character and not a surrogate pair.
    EXPECT_EQ(newStringFromWide(L"a\u00e9\u20ac\U0001F3B8"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8");
}

TEST_F(WebViewControllerTest, TheMachineIdentifier)
{
    const std::string id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    const auto identifierOf = [this](const std::string& text) {
        const std::string path = scratch + "/machine-id";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // Starting from a value shows that a failed read clears the result. If
        // copySerialNumberFrom just returned early, "stale" would come back and the checks for
        // none would fail.
        std::optional<std::string> serial = std::string("stale");
        copySerialNumberFrom(path, serial);
        return serial;
    };
    const std::optional<std::string> serial = identifierOf(id + "\n");
    ASSERT_TRUE(serial.has_value());
    // 8-4-4-4-12 upper-case hexadecimal digits.
    ASSERT_EQ(serial->size(), 36u) << *serial;
    std::string digits;
    for (size_t i = 0; i < serial->size(); ++i) {
        const char c = (*serial)[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(c, '-') << *serial;
        } else {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << *serial;
            // Dashes are left out and capitals made small, which brings the 36 characters back to
            // 32 digits in the form of the machine id. Without this the comparison below would
            // differ by format alone and prove nothing.
            digits.push_back(static_cast<char>(c >= 'A' ? c - 'A' + 'a' : c));
        }
    }
    EXPECT_NE(digits, id) << "never the machine id itself";
    EXPECT_EQ(identifierOf(id), serial) << "without the line end";
    EXPECT_EQ(identifierOf("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), serial) << "in capitals";
    EXPECT_NE(identifierOf("3d1219c7c4c5404aaa1f6d2a48adfda5\n"), serial) << "another machine";

    // Nothing readable: none.
    const std::string bad[] = {"", "\n", id.substr(0, 31), id + "0", "3d1219c7c4c5404aaa1f6d2a48adfdaz",
                               "uninitialized\n"};
    // The rejected texts include one digit too few (31), one too many (33), and the right length
    // with a "z" that is no hexadecimal digit, so both length and digits have to be checked.
    for (const std::string& text : bad)
        EXPECT_EQ(identifierOf(text), std::nullopt) << '"' << text << '"';
    std::optional<std::string> missing = std::string("stale");
    copySerialNumberFrom(scratch + "/no-such-file", missing);
    EXPECT_EQ(missing, std::nullopt);

    // The same in another process, as after a restart.
    const std::string path = scratch + "/machine-id";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << id << "\n";
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<std::string> again;
        copySerialNumberFrom(path, again);
        const std::string text = again.value_or("none");
        const ssize_t written = write(channel[1], text.data(), text.size());
        // _exit ends the child without running exit handlers or flushing the stdio buffers copied
        // from the parent; a plain exit could print the parent's pending test output a second
        // time.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own write end before reading. Otherwise a child that died without
    // writing would leave read waiting for ever, since the pipe would still have a writer. With it
    // closed, read returns 0 and the comparison fails on an empty text.
    close(channel[1]);
    char buffer[128] = {};
    const ssize_t got = read(channel[0], buffer, sizeof buffer - 1);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), *serial);
}

TEST_F(WebViewControllerTest, GetGuidAnswersTheIdentifierOrAnEmptyText)
{
    std::optional<std::string> serial;
    copySerialNumber(serial);
    const std::optional<std::string> answer = call("getGUID");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, serial.value_or("")) << "this machine's identifier, or \"\" without a machine id";
    if (!serial)
        std::printf("this machine has no readable /etc/machine-id: getGUID answered \"\"\n");
}

namespace {

// Runs the default main context (where the transfer worker hands its
// completions) until the condition holds, 30 s at most (generous for a
// sanitizer build on a busy machine); a deadline passed is named on the
// error output with the caller's line.
bool pumpUntil(const std::function<bool()>& condition, std::source_location where = std::source_location::current())
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The iteration does not block, so the deadline is checked even when no event arrives, and the
    // short sleep keeps an idle wait from using a whole processor. The condition is asked once
    // more after the loop, so one that came true at the deadline still counts.
    while (!condition() && std::chrono::steady_clock::now() < end) {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (condition())
        return true;
    std::fprintf(stderr, "pumpUntil (WebViewControllerTest.cpp line %u): waited 30 s for what did not come\n",
                 static_cast<unsigned>(where.line()));
    return false;
}

} // namespace

TEST_F(WebViewControllerTest, LaunchesThatFetchNothing)
{
    std::string downloads;
    narrowPath(getDownloadFolderPath(), downloads);
    struct Case {
        const char* method;
        std::string arguments;
        std::vector<std::string> lines;  // in this order
    };
    const std::vector<Case> cases = {
        {"LaunchGame", R"(["u", "s", "../up", "http://127.0.0.1:9/x", 0, 0])",
         {"LAUNCHING GAME (vlone)\n",
          "LaunchGame: refused the content name \"../up\" (file name '../up' contains a path separator); nothing is downloaded "
          "or launched\n"}},
        {"LaunchZML", R"(["u", "s", "", "http://127.0.0.1:9/x", 0, 0])",
         {"LAUNCHING GAME (vlone)\n", "LaunchGame: refused the content name \"\""}},
        // A file: stem fetches nothing and the launch goes on with the
        // Downloads folder's files (here: to the engine, which is not running).
        {"LaunchGame", R"(["u", "s", "abc", "file:///etc/abc", 0, 0])",
         {"LAUNCHING GAME (vlone)\n", "Game name is abc\n", "WRITE TO: " + downloads + "abc\n",
          "LaunchGame: the lesson's address is not an http or https address; nothing is downloaded\n",
          "LaunchGame: the engine is not running; nothing is launched\n"}},
        {"LaunchMeter", "[]", {"LAUNCHING DEBUG RULER\n", "LaunchMeter: the engine is not running; nothing is launched\n"}},
        {"LaunchTuner", "[]", {"WebViewController startTuner: the engine is not running; nothing is launched\n"}},
        {"LaunchCalib", "[]", {"WebViewController startSettings: the engine is not running; nothing is launched\n"}},
    };
    for (const Case& c : cases) {
        std::string printed;
        // Pausing before each row gives the refused launches a known state to keep: the check
        // below can then tell whether a refusal switched the audio back on.
        VLAudioEngine::sharedInstance()->setPausedOn();
        // Refused, or with nothing to show in: the page is told it failed.
        EXPECT_EQ(callAnswered(c.method, c.arguments, &printed), "failed") << c.method << " " << c.arguments;
        if (printed.find("refused the content name") != std::string::npos) {
            EXPECT_TRUE(VLAudioEngine::sharedInstance()->paused()) << "a refused launch leaves the audio paused";
        }
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = printed.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.method << " " << c.arguments << ": no \"" << line
                                                << "\" in order in:\n" << printed;
            // The next search starts after the line just found, so lines that are all present but
            // in the wrong order fail. After a missing line the position stays, so the remaining
            // lines are still checked.
            at = found == std::string::npos ? at : found + line.size();
        }
        EXPECT_EQ(printed.find("DOWNLOADING"), std::string::npos) << printed;
        EXPECT_FALSE(controller.launchPending());
    }
    EXPECT_TRUE(fs::is_empty(downloads)) << "nothing was written to the Downloads folder";
}

TEST_F(WebViewControllerTest, ALaunchThatFetchesIsPendingUntilItsFilesAreIn)
{
    vltest::FakeLessonSite site;
    std::string error;
    const std::string media = scratch + "/media";
    fs::create_directories(media + "/c");
    std::ofstream(media + "/c/lesson.xml") << "<score-partwise/>";
    std::ofstream(media + "/c/lesson1.png") << "png";
    std::ofstream(media + "/c/slow.xml") << "<score-partwise/>";
    ASSERT_TRUE(site.start({.folder = scratch + "/site", .media = media}, &error)) << error;
    std::string downloads;
    narrowPath(getDownloadFolderPath(), downloads);

    // The address is a stem without an extension. The requests checked below are "lesson" with
    // .xml, 1.png and 2.png added: the site has no second page, so the request for lesson2.png
    // finds nothing and ends the search for pages.
    const std::string launch = "[\"u\", \"s\", \"lesson\", \"" + site.root() + "media/c/lesson\", 0, 0]";
    std::string printed;
    call("LaunchGame", launch, &printed);
    EXPECT_TRUE(controller.launchPending());
    // A second launch meanwhile is refused with a line, answered busy, and
    // fetches nothing; so is the tuner.
    EXPECT_EQ(call("LaunchZML", launch, &printed), std::optional<std::string>("busy"));
    std::string tunerPrinted;
    EXPECT_EQ(call("LaunchTuner", "[]", &tunerPrinted), std::optional<std::string>("busy"));
    EXPECT_NE(tunerPrinted.find("WebViewController startTuner: the launch before this one is still fetching its "
                                "lesson; this launch is refused\n"),
              std::string::npos)
        << tunerPrinted;
    EXPECT_NE(printed.find("LaunchGame: the launch before this one is still fetching its lesson; this launch is "
                           "refused\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Game name is"), std::string::npos) << printed;

    ::testing::internal::CaptureStdout();
    const bool finished = pumpUntil([this] { return !controller.launchPending(); });
    printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished) << "the launch ended";
    EXPECT_NE(printed.find("LaunchGame: the engine is not running; nothing is launched\n"), std::string::npos)
        << "the game's start comes after the downloads:\n" << printed;
    EXPECT_TRUE(fs::is_regular_file(downloads + "lesson.xml"));
    EXPECT_TRUE(fs::is_regular_file(downloads + "lesson1.png"));
    std::vector<std::string> paths;
    for (const vltest::FakeRequest& request : site.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/media/c/lesson.xml", "/media/c/lesson1.png", "/media/c/lesson2.png"}))
        << "one launch's files only";

    // A controller destroyed while its launch fetches: the transfer under
    // way is ended, the job asks for no more files, leaves no file behind,
    // and its end touches nothing.
    site.script(R"({"/media/c/slow.xml": {"delay_ms": 3000}})");
    // Held by pointer so that it can be destroyed in the middle of its launch, while the fixture's
    // controller, the site and the transfer worker live on.
    auto doomed = std::make_unique<WebViewController>(nullptr);
    ::testing::internal::CaptureStdout();
    doomed->invokeUndefinedMethodFromWebScript(
        "LaunchGame", argumentsOf("[\"u\", \"s\", \"slow\", \"" + site.root() + "media/c/slow\", 0, 0]"));
    EXPECT_TRUE(doomed->launchPending());
    const size_t asked = site.requests().size();
    EXPECT_TRUE(pumpUntil([&site, asked] { return site.requests().size() > asked; })) << "the score is asked for";
    const auto goneAt = std::chrono::steady_clock::now();
    doomed.reset();
    // The transfer worker runs its jobs in order: one posted now ends once
    // the launch's has.
    bool jobsDone = false;
    ASSERT_TRUE(appTransferWorker().post([] {}, [&jobsDone] { jobsDone = true; }));
    EXPECT_TRUE(pumpUntil([&jobsDone] { return jobsDone; })) << "the launch's downloads ended";
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - goneAt).count();
    printed = ::testing::internal::GetCapturedStdout();
    // The site holds slow.xml back for 3000 ms, so an end within 2.5 s of the controller's
    // destruction is possible only if the transfer was cut short.
    EXPECT_LT(seconds, 2.5) << "the slow transfer was ended, not waited for";
    EXPECT_EQ(printed.find("LaunchGame: the engine is not running"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(downloads + "slow.xml"));
    // Looks for names that begin with "slow", not just slow.xml, so that a partly written file
    // with another ending would be noticed too.
    for (const auto& entry : fs::directory_iterator(downloads))
        EXPECT_EQ(entry.path().filename().string().rfind("slow", 0), std::string::npos)
            << "left behind: " << entry.path();
    paths.clear();
    for (const vltest::FakeRequest& request : site.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths.back(), "/media/c/slow.xml") << "no page was asked for after the controller went";
}

TEST_F(WebViewControllerTest, EngineSceneStartersWithoutTheEngine)
{
    ::testing::internal::CaptureStdout();
    controller.StartNewEngineScene(1, 2, 3, 4);
    // The longer form prints the same engine line and then its own line with the file and part
    // names, which must come out as unchanged UTF-8 even though no scene is started.
    controller.StartNewEngineScene(1, 2, 3, 4, "lesson \xC3\xA9t\xC3\xA9.xml", "P1 \xE2\x82\xAC", 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "WebViewController StartNewEngineScene: the engine is not running\n"
                       "WebViewController StartNewEngineScene: the engine is not running\n"
                       "mxlfile lesson \xC3\xA9t\xC3\xA9.xml mxlpart P1 \xE2\x82\xAC in startnewenginescene \n");
}
