// The controller's launches through the launch machine, with stand-ins for
// what a launch does outside it (LaunchServices): a fetch whose end (and
// outcome) the test hands to the main loop, sample banks, a lesson's pages
// and a sound that are ready when the test says, and screens that are only
// noted. Each row
// launches, then runs its steps (Exit before, at and after each outcome; a
// second launch; Quit; the window closed; a fetch that failed and Try
// again) and checks the page's answer, the screen it leaves and what was
// called off. No display: the controller has no web view.

#include "WebViewController.h"

#include "WFFileUtils.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Sound = LaunchServices::Sound;
using Started = LaunchServices::Started;

// What the stand-ins saw, shared with the test (the controller owns the
// services).
struct Seen {
    std::vector<std::string> log;
    std::string screen = "page";
    // The waiting screen's Exit while it holds the launch; the last one
    // given, kept (an Exit pressed as its screen went).
    std::function<void()> exit;
    std::function<void()> lastExit;
    std::shared_ptr<LessonFetch> fetch;
    std::function<void()> fetchDone;
    Sound sound = Sound::Opening;
    bool banks = true;
    // The banks alone decoded, and what the banks' screen was told last
    // ("" before anything).
    bool banksDecoded = false;
    std::string banksWords;
    bool pages = true;
    // The record the pages were begun for.
    std::string pagesFor;
    Started startAs = Started::Game;
    bool canShow = true;
    VLNoSoundLayer::FetchWords fetchWords;
    // What the sound's start says it waits behind, and what the screen was
    // given to show.
    std::string busyWords;
    std::string shownBusyWords;

    bool saw(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }
};

class StandInServices : public LaunchServices {
public:
    explicit StandInServices(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}

    bool beginFetch(std::shared_ptr<LessonFetch> fetch, std::function<void()> done) override
    {
        m_seen->log.push_back("fetch");
        m_seen->fetch = fetch;
        // As the transfer worker hands its end over: not after a stop.
        m_seen->fetchDone = [fetch, done = std::move(done)] {
            if (!fetch->stop.load())
                done();
        };
        return true;
    }
    bool canShow(const std::string&) override { return m_seen->canShow; }
    void beginBanks() override { m_seen->log.push_back("banks"); }
    bool banksReady() override { return m_seen->banks; }
    bool banksDecoded() override { return m_seen->banksDecoded; }
    void beginPages(const SCRLGameInfo& record) override
    {
        m_seen->log.push_back("pages");
        m_seen->pagesFor = record.bundleBase;
    }
    bool pagesReady() override { return m_seen->pages; }
    void callOffPages() override { m_seen->log.push_back("call off pages"); }
    void beginSound() override { m_seen->log.push_back("sound"); }
    Sound sound() override { return m_seen->sound; }
    void callOffSound() override { m_seen->log.push_back("call off sound"); }
    std::string soundBusyWords() override { return m_seen->busyWords; }
    Started start(const std::function<Started()>&, bool withSound, VLNoSoundLayer::Game) override
    {
        m_seen->log.push_back(withSound ? "start" : "no-sound screen");
        const Started started = withSound ? m_seen->startAs : Started::NoSound;
        if (started == Started::Game)
            m_seen->screen = "game";
        else if (started == Started::NoSound)
            m_seen->screen = "no sound";
        return started;
    }
    void showFetching(const VLNoSoundLayer::FetchWords& words, std::function<void()> exit) override
    {
        m_seen->screen = "fetching";
        m_seen->fetchWords = words;
        m_seen->exit = m_seen->lastExit = std::move(exit);
    }
    void updateFetching(const VLNoSoundLayer::FetchWords& words, float) override { m_seen->fetchWords = words; }
    void showSoundWait(VLNoSoundLayer::Game, std::function<void()> exit) override
    {
        m_seen->screen = "sound";
        m_seen->exit = m_seen->lastExit = std::move(exit);
    }
    void updateSoundWait(const std::string& busyWords) override { m_seen->shownBusyWords = busyWords; }
    void showBanksWait(std::function<void()> exit) override
    {
        m_seen->screen = "banks";
        m_seen->banksWords = "sounds";
        m_seen->exit = m_seen->lastExit = std::move(exit);
    }
    void updateBanksWait(bool decoded) override
    {
        m_seen->log.push_back(decoded ? "banks words: game" : "banks words: sounds");
        m_seen->banksWords = decoded ? "game" : "sounds";
    }
    void showPagesWait(std::function<void()> exit) override
    {
        m_seen->screen = "pages";
        m_seen->exit = m_seen->lastExit = std::move(exit);
    }
    void hideWaiting() override
    {
        m_seen->log.push_back("hide");
        m_seen->screen = "page";
    }
    void endWaits() override
    {
        m_seen->log.push_back("end waits");
        m_seen->exit = nullptr;
    }
    void gameHidden() override { m_seen->log.push_back("game hidden"); }

private:
    std::shared_ptr<Seen> m_seen;
};

// Runs the default main context until the condition holds, 30 s at most.
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Runs what the main loop has ready now, nothing more.
void pumpReady()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

ScriptCall callOf(const std::string& method, const std::string& json)
{
    ScriptCall call;
    std::string error;
    EXPECT_TRUE(decodeScriptCall(method, json, call, &error)) << error;
    return call;
}

// One launch's call and its answer, once it comes.
struct PageCall {
    bool answered = false;
    std::optional<std::string> answer;
    std::string said() const { return !answered ? "(waiting)" : answer ? *answer : "(nothing)"; }
};

class WebViewLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = ::testing::TempDir() + "/launch-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        fresh();
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        controller.reset();
        ::testing::internal::GetCapturedStdout();
        fs::remove_all(scratch);
    }

    void fresh()
    {
        ::testing::internal::CaptureStdout();
        controller.reset();
        ::testing::internal::GetCapturedStdout();
        seen = std::make_shared<Seen>();
        controller = std::make_unique<WebViewController>(nullptr);
        controller->setLaunchServices(std::make_unique<StandInServices>(seen));
    }

    // A launch through the bridge's way in: the score game whose lesson has
    // files to fetch, or the tuner (the sound only).
    std::shared_ptr<PageCall> launch(const std::string& what)
    {
        auto page = std::make_shared<PageCall>();
        ScriptCall call = what == "lesson"
                              ? callOf("LaunchGame", R"(["u", "s", "lesson", "http://127.0.0.1:9/c/lesson", 0, 0])")
                              : callOf("LaunchTuner", "[]");
        ::testing::internal::CaptureStdout();
        controller->answerCall(call, ScriptReply([page](const std::optional<std::string>& answer) {
                                   page->answered = true;
                                   page->answer = answer;
                               }));
        printed += ::testing::internal::GetCapturedStdout();
        return page;
    }

    // The steps a row runs, by name.
    void step(const std::string& name)
    {
        ::testing::internal::CaptureStdout();
        if (name == "waiting screen")
            EXPECT_TRUE(pumpUntil([this] {
                return seen->screen == "fetching" || seen->screen == "banks" || seen->screen == "pages" ||
                       seen->screen == "sound";
            })) << "no waiting screen";
        else if (name == "fetched")
            deliver(seen->fetchDone);
        else if (name == "fetch fails") {
            ASSERT_TRUE(seen->fetch);
            LessonFetchOutcome outcome;
            outcome.failed = true;
            outcome.address = "http://127.0.0.1:9/c/lesson.xml";
            outcome.why = {WFTransferFailure::HttpStatus, 404, "HTTP status 404"};
            seen->fetch->setOutcome(outcome);
            deliver(seen->fetchDone);
        } else if (name == "banks loading")
            seen->banks = false;
        else if (name == "banks ready") {
            seen->banks = true;
            EXPECT_TRUE(pumpUntil([this] { return controller->launchState() != LaunchMachine::State::Banks &&
                                                  controller->launchState() != LaunchMachine::State::BanksShown; }))
                << "the poll did not see the banks ready";
        } else if (name == "banks decoded")
            seen->banksDecoded = true;
        else if (name == "pages preparing")
            seen->pages = false;
        else if (name == "pages ready") {
            seen->pages = true;
            EXPECT_TRUE(pumpUntil([this] { return controller->launchState() != LaunchMachine::State::Pages &&
                                                  controller->launchState() != LaunchMachine::State::PagesShown; }))
                << "the poll did not see the pages ready";
        } else if (name == "try again")
            controller->runPageAction(PageAction::Retry);
        else if (name == "back to the lessons")
            controller->runPageAction(PageAction::BackToLessons);
        else if (name == "fetch ends")  // handed to the main loop, not yet run
            post(seen->fetchDone);
        else if (name == "sound runs" || name == "sound fails") {
            seen->sound = name == "sound runs" ? Sound::Running : Sound::Failed;
            EXPECT_TRUE(pumpUntil([this] { return !controller->launchPending(); })) << "the poll saw no outcome";
        } else if (name == "sound runs, unseen")
            seen->sound = Sound::Running;
        else if (name == "exit")
            deliver(seen->exit);
        else if (name == "late exit")
            deliver(seen->lastExit);
        else if (name == "game left")
            controller->gameViewShown(false);
        else if (name == "press")
            controller->pagePressed();
        else if (name == "window closed")
            controller.reset();
        else if (name == "pump")
            pumpReady();
        else
            ADD_FAILURE() << "no step " << name;
        printed += ::testing::internal::GetCapturedStdout();
    }

    void deliver(const std::function<void()>& what)
    {
        ASSERT_TRUE(what) << "nothing to call";
        what();
    }
    void post(const std::function<void()>& what)
    {
        ASSERT_TRUE(what) << "nothing to post";
        auto* copy = new std::function<void()>(what);
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            copy, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    std::string scratch;
    std::shared_ptr<Seen> seen;
    std::unique_ptr<WebViewController> controller;
    std::string printed;
};

struct Row {
    const char* name;
    const char* what;  // "lesson" (files, then sound) or "tuner" (sound)
    std::vector<std::string> steps;
    const char* answer;  // the page's call: "(nothing)", "left", "no sound", "failed", "not used", "(waiting)"
    const char* screen;  // what the window shows at the end
    std::vector<std::string> saw;
    std::vector<std::string> never;
};

TEST_F(WebViewLaunchTest, EachOutcomeExitAndQuit)
{
    const Row rows[] = {
        // The lesson: its files, then the sound.
        {"files, then the sound at once", "lesson", {"fetched"}, "(waiting)", "page", {"fetch", "sound"}, {"start"}},
        {"files, sound, game", "lesson", {"fetched", "sound runs"}, "(nothing)", "game", {"fetch", "sound", "start"},
         {"hide"}},
        {"the fetch's screen, then the game", "lesson", {"waiting screen", "fetched", "sound runs"}, "(nothing)",
         "game", {"start"}, {"hide"}},
        {"Exit before the fetch's end", "lesson", {"waiting screen", "exit", "fetched"}, "left", "page", {"hide"},
         {"sound", "start"}},
        {"Exit at the fetch's end", "lesson", {"waiting screen", "fetch ends", "exit", "pump"}, "left", "page",
         {"hide"}, {"sound", "start"}},
        {"Exit after the fetch, the sound awaited", "lesson", {"fetched", "waiting screen", "exit"}, "left", "page",
         {"sound", "call off sound", "hide"}, {"start"}},
        {"Exit at the sound's outcome", "lesson", {"fetched", "waiting screen", "sound runs, unseen", "exit", "pump"},
         "left", "page", {"call off sound", "hide"}, {"start"}},
        {"Exit after the outcome", "lesson", {"fetched", "waiting screen", "sound runs", "late exit"}, "(nothing)", "game",
         {"start"}, {"call off sound", "hide"}},
        {"no sound", "lesson", {"fetched", "waiting screen", "sound fails"}, "no sound", "no sound",
         {"no-sound screen"}, {"start", "call off sound"}},
        {"the window closed while fetching", "lesson", {"waiting screen", "window closed"}, "left", "fetching", {},
         {"sound", "hide"}},
        {"the window closed while the sound is awaited", "lesson", {"fetched", "window closed"}, "left", "page",
         {"call off sound"}, {"start"}},
        // The sample banks still being decoded: awaited, with their own
        // screen, before the sound.
        {"the banks awaited, then the game", "lesson", {"banks loading", "fetched", "banks ready", "sound runs"},
         "(nothing)", "game", {"banks", "sound", "start"}, {"hide"}},
        {"the banks' screen, then the game", "lesson",
         {"banks loading", "fetched", "waiting screen", "banks ready", "sound runs"}, "(nothing)", "game",
         {"banks", "start"}, {"hide"}},
        {"Exit while the banks load", "lesson", {"banks loading", "fetched", "waiting screen", "exit", "banks ready"},
         "left", "page", {"banks", "hide"}, {"sound", "start"}},
        {"the window closed while the banks load", "lesson", {"banks loading", "fetched", "window closed"}, "left",
         "page", {"banks"}, {"sound", "start"}},
        // The lesson's pages still being prepared: awaited after the banks,
        // with their own screen, before the sound; called off when the
        // launch is.
        {"the pages at once, then the sound", "lesson", {"fetched"}, "(waiting)", "page", {"banks", "pages", "sound"},
         {"call off pages", "start"}},
        {"the pages awaited, then the game", "lesson", {"pages preparing", "fetched", "pages ready", "sound runs"},
         "(nothing)", "game", {"pages", "sound", "start"}, {"hide", "call off pages"}},
        {"the pages' screen, then the game", "lesson",
         {"pages preparing", "fetched", "waiting screen", "pages ready", "sound runs"}, "(nothing)", "game",
         {"pages", "start"}, {"hide", "call off pages"}},
        {"Exit while the pages are prepared", "lesson",
         {"pages preparing", "fetched", "waiting screen", "exit", "pages ready"}, "left", "page",
         {"pages", "call off pages", "hide"}, {"sound", "start"}},
        {"the window closed while the pages are prepared", "lesson", {"pages preparing", "fetched", "window closed"},
         "left", "page", {"pages", "call off pages"}, {"sound", "start"}},
        // The game's picture gone, and no launch under way: what only a game
        // on screen needs may go (the lesson's pages); never while a launch
        // waits.
        {"the game left", "lesson", {"fetched", "sound runs", "game left"}, "(nothing)", "game",
         {"start", "game hidden"}, {}},
        {"a picture gone while the pages are prepared", "lesson",
         {"pages preparing", "fetched", "game left", "pages ready", "sound runs"}, "(nothing)", "game", {"start"},
         {"game hidden"}},
        {"slow banks, then slow pages", "lesson",
         {"banks loading", "pages preparing", "fetched", "waiting screen", "banks ready", "pages ready", "sound runs"},
         "(nothing)", "game", {"banks", "pages", "start"}, {"call off pages"}},
        // The lesson's files could not be fetched: nothing starts.
        {"the fetch failed", "lesson", {"fetch fails"}, "failed", "page", {"fetch"}, {"banks", "sound", "start"}},
        {"the fetch failed on its screen", "lesson", {"waiting screen", "fetch fails"}, "failed", "page", {"hide"},
         {"banks", "sound", "start"}},
        // The tuner: the sound only.
        {"tuner: the sound's screen, then the tuner", "tuner", {"waiting screen", "sound runs"}, "(nothing)", "game",
         {"sound", "start"}, {"hide", "fetch"}},
        {"tuner: Exit while the sound is awaited", "tuner", {"waiting screen", "exit", "sound runs, unseen", "pump"},
         "left", "page", {"call off sound", "hide"}, {"start"}},
        {"tuner: no sound", "tuner", {"sound fails"}, "no sound", "no sound", {"no-sound screen"}, {"hide"}},
        {"tuner: the window closed on its screen", "tuner", {"waiting screen", "window closed"}, "left", "sound",
         {"call off sound"}, {"start"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        printed.clear();
        const std::shared_ptr<PageCall> page = launch(row.what);
        EXPECT_FALSE(page->answered) << "the call waits for the launch";
        for (const std::string& name : row.steps)
            step(name);
        EXPECT_EQ(page->said(), row.answer) << printed;
        EXPECT_EQ(seen->screen, row.screen);
        for (const std::string& what : row.saw)
            EXPECT_TRUE(seen->saw(what)) << "no " << what;
        for (const std::string& what : row.never)
            EXPECT_FALSE(seen->saw(what)) << what << " came";
        // Whatever happens later, the call is answered once: a sound that
        // runs now, or a fetch handed over late, starts nothing of a launch
        // that was left.
        if (controller && page->answered && std::string(row.answer) == "left") {
            seen->sound = Sound::Running;
            const size_t starts = std::count(seen->log.begin(), seen->log.end(), "start");
            ::testing::internal::CaptureStdout();
            if (seen->fetchDone)
                seen->fetchDone();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            pumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
            printed += ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(std::count(seen->log.begin(), seen->log.end(), "start"), starts) << "a left launch started";
        }
    }
}

// A second launch in each state: refused "busy" with a line while one is
// under way or shows, and after one left or failed until the page is
// pressed again; taken otherwise.
TEST_F(WebViewLaunchTest, ASecondLaunchInEachState)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        const char* second;  // "busy", or "taken" (its call held)
        const char* line;
    };
    const Case cases[] = {
        {"fetching", {}, "busy", "LaunchGame: the launch before this one is still fetching its lesson"},
        {"fetching, its screen shown", {"waiting screen"}, "busy", "still fetching its lesson"},
        {"the sound awaited", {"fetched"}, "busy", "still waiting for the sound server"},
        {"the sound's screen shown", {"fetched", "waiting screen"}, "busy", "still waiting for the sound server"},
        {"the game shows", {"fetched", "sound runs"}, "busy", "a game is showing"},
        {"the no-sound screen shows", {"fetched", "sound fails"}, "busy", "a game is showing"},
        {"the game was left", {"fetched", "sound runs", "game left"}, "taken", ""},
        {"the banks awaited", {"banks loading", "fetched"}, "busy", "still loading its sounds"},
        {"the pages awaited", {"pages preparing", "fetched"}, "busy", "still preparing its lesson's pages"},
        {"left from the waiting screen", {"waiting screen", "exit"}, "not used", "was left"},
        {"left, then the page pressed", {"waiting screen", "exit", "press"}, "taken", ""},
        {"not fetched", {"fetch fails"}, "not used", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        printed.clear();
        launch("lesson");
        for (const std::string& name : c.steps)
            step(name);
        printed.clear();
        const std::shared_ptr<PageCall> second = launch("lesson");
        if (std::string(c.second) != "taken") {
            EXPECT_EQ(second->said(), c.second);
            EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
            EXPECT_EQ(printed.find("Game name is"), std::string::npos) << "a refused launch plans nothing";
        } else {
            EXPECT_FALSE(second->answered) << second->said();
            EXPECT_TRUE(controller->launchPending());
        }
    }
}

// A launch that fails within its call (no engine to show it in) answers
// "failed", shows nothing, and the next launch is taken.
TEST_F(WebViewLaunchTest, ALaunchThatCannotShowFailsAndHoldsNothingBack)
{
    seen->canShow = false;
    const std::shared_ptr<PageCall> tuner = launch("tuner");
    EXPECT_EQ(tuner->said(), "failed");
    EXPECT_FALSE(seen->saw("sound")) << "no sound opened for nothing to show";
    seen->canShow = true;
    const std::shared_ptr<PageCall> next = launch("tuner");
    EXPECT_FALSE(next->answered) << next->said();
    EXPECT_TRUE(seen->saw("sound"));

    // A game that cannot start once its sound runs: "failed", its waiting
    // screen gone; the press held behind it starts nothing.
    fresh();
    seen->startAs = Started::Nothing;
    const std::shared_ptr<PageCall> lesson = launch("lesson");
    step("waiting screen");
    step("fetched");
    step("sound runs");
    EXPECT_EQ(lesson->said(), "failed");
    EXPECT_EQ(seen->screen, "page");
    EXPECT_EQ(launch("lesson")->said(), "not used");
}

// The fetch's waiting screen names the lesson and what it fetches, as the
// fetch goes on; the sound's names what the start waits behind.
TEST_F(WebViewLaunchTest, TheWaitingScreensSayWhatTheLaunchWaitsOn)
{
    launch("lesson");
    step("waiting screen");
    EXPECT_EQ(seen->fetchWords.heading, "Opening the lesson");
    EXPECT_EQ(seen->fetchWords.what, "fetching the lesson's score");
    ASSERT_TRUE(seen->fetch);
    LessonFetchStep next;
    next.file = 2;
    next.files = 3;
    next.page = 1;
    next.title = "Study in A Minor";
    seen->fetch->setStep(next);
    EXPECT_TRUE(pumpUntil([this] { return seen->fetchWords.what == "fetching the lesson, 2 of 3 files"; }))
        << seen->fetchWords.what;
    EXPECT_EQ(seen->fetchWords.heading, "Opening Study in A Minor");

    step("fetched");
    // The sound's own screen once its wait is due; what the start waits
    // behind reaches it, and follows a change.
    EXPECT_TRUE(pumpUntil([this] { return seen->screen == "sound"; }));
    seen->busyWords = "the sound is still busy with an earlier start (2 s)";
    EXPECT_TRUE(pumpUntil([this] { return seen->shownBusyWords == seen->busyWords; })) << seen->shownBusyWords;
    seen->busyWords = "the sound is still busy with an earlier start (3 s)";
    EXPECT_TRUE(pumpUntil([this] { return seen->shownBusyWords == seen->busyWords; })) << seen->shownBusyWords;
}

// A lesson that could not be fetched: the page's call answered "failed",
// the window's own page saying what and why, with Try again, which takes
// the same launch again at once (its fetch's screen over the window, no
// call of the page to answer), and says when it was tried again when it
// fails again; then the lesson plays. Back to the lessons leaves it.
TEST_F(WebViewLaunchTest, ALessonNotFetchedCanBeTriedAgain)
{
    const std::shared_ptr<PageCall> page = launch("lesson");
    step("fetch fails");
    EXPECT_EQ(page->said(), "failed");
    EXPECT_EQ(controller->handOverState(), SiteHandOver::State::LessonNotFetched);
    ASSERT_TRUE(controller->ownPage());
    std::string text = pagePlainText(*controller->ownPage());
    EXPECT_NE(text.find("The lesson could not be fetched"), std::string::npos) << text;
    EXPECT_NE(text.find("Its score could not be fetched from 127.0.0.1:9: the lesson site does not have this "
                        "lesson's score (it answered 404)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("http://127.0.0.1:9/c/lesson.xml"), std::string::npos) << text;
    EXPECT_FALSE(seen->saw("banks") || seen->saw("sound") || seen->saw("start"));

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "tried again, failed again" : "tried again, fetched");
        const size_t fetches = std::count(seen->log.begin(), seen->log.end(), "fetch");
        step("try again");
        EXPECT_EQ(std::count(seen->log.begin(), seen->log.end(), "fetch"), static_cast<long>(fetches) + 1);
        EXPECT_EQ(seen->screen, "fetching") << "the fetch's screen takes the page's place at once";
        EXPECT_FALSE(controller->showsOwnPage());
        EXPECT_TRUE(controller->launchPending());
        if (attempt == 0) {
            step("fetch fails");
            EXPECT_EQ(seen->screen, "page");
            ASSERT_TRUE(controller->ownPage());
            text = pagePlainText(*controller->ownPage());
            EXPECT_NE(text.find("Tried again at"), std::string::npos) << text;
        } else {
            step("fetched");
            step("sound runs");
            EXPECT_EQ(seen->screen, "game");
        }
    }
    EXPECT_EQ(page->said(), "failed") << "the page's call was answered once";

    // Back to the lessons instead: the page goes, nothing more is launched.
    fresh();
    launch("lesson");
    step("fetch fails");
    step("back to the lessons");
    EXPECT_NE(controller->handOverState(), SiteHandOver::State::LessonNotFetched);
    step("try again");
    EXPECT_EQ(std::count(seen->log.begin(), seen->log.end(), "fetch"), 1) << "no Try again left to press";
}

// Try again's launch answers no call of the page's: the page is told what
// became of it as its own call would have been answered (null when the
// lesson opened), through its own function; a fetch that failed again is
// told as the first was. Only Try again's launch tells it so.
TEST_F(WebViewLaunchTest, ThePageHearsWhatBecameOfTryAgain)
{
    const std::string notFetched =
        R"(lessonNotFetched("the lesson", "its score could not be fetched: the lesson site does not have this )"
        R"x(lesson's score (it answered 404)"))x";
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::string told;
    } rows[] = {
        {"opened", {"fetched", "sound runs"}, R"(lessonTriedAgain("Study in A Minor", null))"},
        {"no sound", {"fetched", "sound fails"}, R"(lessonTriedAgain("Study in A Minor", "no sound"))"},
        {"left from its waiting screen", {"exit"}, R"(lessonTriedAgain("Study in A Minor", "left"))"},
        {"failed again", {"fetch fails"}, R"(lessonTriedAgain("Study in A Minor", "failed"))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        printed.clear();
        launch("lesson");
        step("fetch fails");
        EXPECT_NE(printed.find("the page is told " + notFetched), std::string::npos) << printed;
        EXPECT_EQ(printed.find("lessonTriedAgain"), std::string::npos) << "no Try again yet\n" << printed;
        step("try again");
        // The score Try again fetched names the lesson.
        ASSERT_TRUE(seen->fetch);
        LessonFetchStep named;
        named.title = "Study in A Minor";
        seen->fetch->setStep(named);
        for (const std::string& name : row.steps)
            step(name);
        const size_t told = printed.find("the page is told " + row.told);
        EXPECT_NE(told, std::string::npos) << printed;
        EXPECT_EQ(printed.find("lessonTriedAgain", printed.find("lessonTriedAgain") + 1), std::string::npos)
            << "told once\n" << printed;
        const size_t notFetchedAgain = printed.find("lessonNotFetched(\"Study in A Minor\"");
        if (row.told.find("failed") != std::string::npos) {
            EXPECT_NE(notFetchedAgain, std::string::npos) << printed;
            EXPECT_GT(notFetchedAgain, told) << "why it failed is the page's newest word\n" << printed;
        } else {
            EXPECT_EQ(notFetchedAgain, std::string::npos) << printed;
        }
    }

    // A launch of the page's own is answered through its call, never told.
    fresh();
    printed.clear();
    launch("lesson");
    step("fetched");
    step("sound runs");
    EXPECT_EQ(printed.find("the page is told"), std::string::npos) << printed;
}

// A launch that showed waiting screens lets go of their Exit when it ends,
// whatever took the screen's place: the game, the page, the window's close.
TEST_F(WebViewLaunchTest, AWaitingScreensExitIsLetGoWhenTheLaunchEnds)
{
    const std::vector<std::vector<std::string>> ends = {
        {"waiting screen", "fetched", "sound runs"},
        {"waiting screen", "exit"},
        {"waiting screen", "fetch fails"},
        {"fetched", "waiting screen", "sound fails"},
        {"banks loading", "fetched", "waiting screen", "banks ready", "sound runs"},
        {"pages preparing", "fetched", "waiting screen", "exit"},
    };
    for (const std::vector<std::string>& steps : ends) {
        fresh();
        launch("lesson");
        for (const std::string& name : steps)
            step(name);
        EXPECT_FALSE(controller->launchPending());
        EXPECT_FALSE(seen->exit) << "the waiting screen's Exit still holds the launch after " << steps.back();
        EXPECT_TRUE(seen->saw("end waits"));
    }
}

// The pages' wait: begun after the banks for the lesson as the game will
// load it (its bundle base), its own screen once due, in the banks'
// screen's place; PagesReady goes on to the sound. The banks' screen says
// the game alone is awaited once the banks are decoded, told once.
TEST_F(WebViewLaunchTest, ALaunchWaitsForItsPagesAfterItsBanks)
{
    launch("lesson");
    step("banks loading");
    step("pages preparing");
    step("fetched");
    EXPECT_TRUE(seen->saw("banks"));
    EXPECT_FALSE(seen->saw("pages")) << "the pages are begun once the banks are ready";
    step("waiting screen");
    EXPECT_EQ(seen->screen, "banks");
    EXPECT_EQ(seen->banksWords, "sounds");
    step("banks decoded");
    EXPECT_TRUE(pumpUntil([this] { return seen->banksWords == "game"; })) << "the banks' screen still says sounds";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    pumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(std::count(seen->log.begin(), seen->log.end(), "banks words: game"), 1) << "told once";
    step("banks ready");
    EXPECT_EQ(controller->launchState(), LaunchMachine::State::Pages);
    ASSERT_TRUE(seen->saw("pages"));
    EXPECT_TRUE(seen->pagesFor.size() > 7 && seen->pagesFor.rfind("/lesson") == seen->pagesFor.size() - 7)
        << "the pages of the lesson's record, with its bundle base: " << seen->pagesFor;
    EXPECT_EQ(seen->screen, "banks") << "the banks' screen stays until the pages' wait is due";
    EXPECT_FALSE(seen->saw("sound"));
    step("waiting screen");
    EXPECT_TRUE(pumpUntil([this] { return seen->screen == "pages"; })) << seen->screen;
    EXPECT_EQ(controller->launchState(), LaunchMachine::State::PagesShown);
    ASSERT_TRUE(seen->exit);
    step("pages ready");
    EXPECT_TRUE(seen->saw("sound"));
    EXPECT_EQ(controller->launchState(), LaunchMachine::State::Sound);
    step("sound runs");
    EXPECT_EQ(seen->screen, "game");
    EXPECT_FALSE(seen->saw("call off pages"));

    // Tried again after a lesson that could not be fetched: the same
    // lesson's pages.
    fresh();
    launch("lesson");
    step("fetch fails");
    const std::string first = seen->pagesFor;
    step("try again");
    step("fetched");
    EXPECT_TRUE(seen->saw("pages"));
    EXPECT_NE(seen->pagesFor, "") << "the launch tried again kept its lesson's record";
    EXPECT_EQ(first, "") << "no pages were begun for the lesson not fetched";
}

TEST(LaunchFetchWords, WhatTheFetchSays)
{
    const struct {
        LessonFetchStep step;
        const char* heading;
        const char* what;
    } cases[] = {
        {{1, 0, 0, false, ""}, "Opening the lesson", "fetching the lesson's score"},
        {{2, 3, 1, false, "Study in A Minor"}, "Opening Study in A Minor", "fetching the lesson, 2 of 3 files"},
        {{1, 2, 1, false, "Ode"}, "Opening Ode", "fetching the lesson, 1 of 2 files"},
        {{3, 2, 3, true, "Ode"}, "Opening Ode", "looking for more pages"},
        {{2, 0, 1, false, ""}, "Opening the lesson", "fetching the lesson, page 1"},
    };
    for (const auto& c : cases) {
        const VLNoSoundLayer::FetchWords words = fetchWordsOf(c.step);
        EXPECT_EQ(words.heading, c.heading);
        EXPECT_EQ(words.what, c.what);
    }
}

} // namespace
