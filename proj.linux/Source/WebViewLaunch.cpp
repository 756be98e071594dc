// The page's launch calls: the score game ("LaunchGame", "LaunchZML"), the
// debug ruler ("LaunchMeter"), the tuner and its calibration ("LaunchTuner",
// "LaunchCalib"), and the two engine-scene starters nothing calls.
//
// Every launch first asks launchGate whether it may be taken at all (not
// while a game's last picture waits for its page, and not on a display
// without a picture, where the window's own page says so), then goes
// through the launch machine (LaunchMachine.h), which holds one launch at a
// time and says, for each event, what the launch does next. The controller
// turns the machine's steps into work through the launch services
// (LaunchServices.h): a score game's missing files fetched as one job on
// the transfer worker (the window goes on drawing), its sample banks
// awaited while they are decoded off the main thread and the game itself
// while it is prepared in short steps (GamePreparer), then its lesson's
// page images while they are prepared off the main thread, the sound's start
// begun and asked after every LaunchServices::kPollMs, each wait's screen
// shown once that wait has lasted LaunchMachine::kWaitScreenAfterMs, and
// the game put in place. The page's call is held meanwhile and answered
// once, when the launch ends. A lesson whose files could not be fetched
// ends its launch as failed: the window's own page says why, with Try
// again (the same launch again) and Back to the lessons, and the page that
// asked is told through its function "lessonNotFetched", when it has one;
// what became of Try again is told to it through "lessonTriedAgain".
#include "WebViewController.h"

#include "AppTransferWorker.h"
#include "ContentDownloader.h"
#include "GameLaunch.h"
#include "GamePreparer.h"
#include "GameScenes.h"
#include "HideEngine.h"
#include "NSAppDelegate.h"
#include "TunerCallback.h"
#include "WebViewCallback.h"

#include "AbstractVLScene.h"
#include "CCDirector.h"
#include "SCRLResultSubmission.h"
#include "SCRLSynthGlue.h"
#include "ScoreGlance.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLNoSoundLayer.h"
#include "WFFileUtils.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/EAGLView.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

using engine2d::CCDirector;
using engine2d::CCScene;
using Started = LaunchServices::Started;

struct WebViewController::Launch {
    // Main thread: what the launch puts in place once the sound has its
    // outcome (the ruler: at once), for which game; the name its lines
    // start with; what it needs before the game can show.
    std::function<Started()> start;
    VLNoSoundLayer::Game game = VLNoSoundLayer::kScoreGame;
    std::string who;
    LaunchMachine::Needs needs = LaunchMachine::Needs::Sound;
    // The page's call, answered once when the launch ends (none for a
    // launch tried again from the window's own page).
    ScriptReply reply;
    bool triedAgain = false;
    // The fetch of a score game's lesson files (none for other launches).
    std::shared_ptr<LessonFetch> fetch;
    // The score game's lesson as the game will load it (its bundle base
    // set), whose pages are prepared before the game is built.
    SCRLGameInfo record;
    bool hasRecord = false;
    // The banks' screen says the game alone is awaited (the banks decoded).
    bool banksDecodedShown = false;
};

void LessonFetch::setStep(const LessonFetchStep& step)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_step = step;
}

LessonFetchStep LessonFetch::step() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_step;
}

void LessonFetch::setOutcome(const LessonFetchOutcome& outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome = outcome;
}

LessonFetchOutcome LessonFetch::outcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outcome;
}

VLNoSoundLayer::FetchWords fetchWordsOf(const LessonFetchStep& step)
{
    VLNoSoundLayer::FetchWords words;
    words.heading = step.title.empty() ? "Opening the lesson" : "Opening " + step.title;
    if (step.beyondPages)
        words.what = "looking for more pages";
    else if (step.files > 0 && step.file > 0)
        words.what = "fetching the lesson, " + std::to_string(std::min(step.file, step.files)) + " of " +
                     std::to_string(step.files) + " files";
    else if (step.page == 0)
        words.what = "fetching the lesson's score";
    else
        words.what = "fetching the lesson, page " + std::to_string(step.page);
    return words;
}

namespace {

// The engine draws scenes only once it has started with a GL context; a
// game launched before start-up has started it starts it now.
engine2d::EAGLView* runningGlView()
{
    NSAppDelegate* delegate = NSAppDelegate::shared();
    return delegate && delegate->ensureEngineStarted() ? delegate->glView() : nullptr;
}

// Engine calls outside the frame loop need the GL context current.
class GLContextLock {
public:
    explicit GLContextLock(engine2d::EAGLView* view) : m_view(view) { m_view->lockOpenGLContext(); }
    ~GLContextLock() { m_view->unlockOpenGLContext(); }
    GLContextLock(const GLContextLock&) = delete;
    GLContextLock& operator=(const GLContextLock&) = delete;

private:
    engine2d::EAGLView* m_view;
};

void showGlView()
{
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->setGlViewHidden(false);
}

void runScene(CCScene* scene)
{
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(scene);
    director->startAnimation();
    showGlView();
}

// A waiting screen's Exit: calls what the launch gave it.
class WaitExit : public VLGameListener {
public:
    std::function<void()> exit;
    void gameExited() override
    {
        if (exit)
            exit();
    }
    void gameExitedWithPost(std::string, std::string) override { gameExited(); }
};
WaitExit gWaitExit;

// The progress of the file the transfer worker is fetching, for the fetch
// the worker's job runs (set by that job, on that thread).
thread_local LessonFetch* tFetching = nullptr;

class FetchFraction : public VLCacheProgressListener {
public:
    void progressChanged(int, float fraction, std::string) override
    {
        if (tFetching)
            tFetching->fraction.store(fraction);
    }
};
FetchFraction gFetchFraction;

// The window's own launch services: the transfer worker, the audio engine
// and the engine's GL view.
class WindowLaunchServices : public LaunchServices {
public:
    bool beginFetch(std::shared_ptr<LessonFetch> fetch, std::function<void()> done) override
    {
        ContentDownloader::instance()->setProgressListener(&gFetchFraction);
        return appTransferWorker().post(
            [fetch] {
                // Exit ends the transfer under way, as the worker's own stop does.
                WFTransferStopScope scope(&fetch->stop);
                tFetching = fetch.get();
                const auto step = [fetch](const LessonFetchStep& next) {
                    fetch->fraction.store(0.0f);
                    fetch->setStep(next);
                };
                fetch->setOutcome(downloadLessonFiles(
                    fetch->plan, contentDownloaderHooks(fetch->plan, [fetch] { return fetch->stop.load(); }, step)));
                tFetching = nullptr;
            },
            [fetch, done = std::move(done)] {
                if (!fetch->stop.load())
                    done();
            });
    }

    bool canShow(const std::string& who) override
    {
        if (runningGlView())
            return true;
        std::printf("%s: the engine is not running; nothing is launched\n", who.c_str());
        return false;
    }

    // The banks' decoding and the game's preparation begin together, and a
    // launch waits for both.
    void beginBanks() override
    {
        beginLoadingScoreGameBanks();
        m_preparer.begin();
    }
    bool banksReady() override { return scoreGameBanksReady() && m_preparer.ready(); }
    bool banksDecoded() override { return scoreGameBanksReady(); }

    void beginPages(const SCRLGameInfo& record) override { m_preparer.preparePages(record); }
    bool pagesReady() override { return m_preparer.pagesReady(); }
    void callOffPages() override { m_preparer.callOffPages(); }

    void beginSound() override { VLAudioEngine::sharedInstance()->beginResume(); }

    Sound sound() override
    {
        VLAudioEngine* engine = VLAudioEngine::sharedInstance();
        if (engine->streamOpening())
            return Sound::Opening;
        return engine->streamRunning() ? Sound::Running : Sound::Failed;
    }

    void callOffSound() override { VLAudioEngine::sharedInstance()->cancelStreamOpen(); }

    std::string soundBusyWords() override { return VLAudioEngine::sharedInstance()->streamBusyWords(); }

    Started start(const std::function<Started()>& start, bool withSound, VLNoSoundLayer::Game game) override
    {
        if (withSound)
            return start ? start() : Started::Nothing;
        // No sound: the game's place is taken by the screen that says so,
        // left through the game's own listener. A game without sound would
        // stand at its start as if it played.
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return Started::Nothing;
        GLContextLock lock(view);
        VLAudioEngine* engine = VLAudioEngine::sharedInstance();
        VLGameListener* listener = game == VLNoSoundLayer::kScoreGame ? static_cast<VLGameListener*>(&webViewCallback)
                                                                       : static_cast<VLGameListener*>(&tunerCallback);
        runScene(VLNoSoundLayer::getInstance()->show(game, engine->streamFault(), engine->streamFailure(), listener));
        return Started::NoSound;
    }

    void showFetching(const VLNoSoundLayer::FetchWords& words, std::function<void()> exit) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        gWaitExit.exit = std::move(exit);
        runScene(VLNoSoundLayer::getInstance()->showFetching(words, &gWaitExit));
    }

    void updateFetching(const VLNoSoundLayer::FetchWords& words, float fraction) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        VLNoSoundLayer::getInstance()->setFetching(words, fraction);
    }

    void showSoundWait(VLNoSoundLayer::Game game, std::function<void()> exit) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        gWaitExit.exit = std::move(exit);
        runScene(VLNoSoundLayer::getInstance()->showWaiting(game, &gWaitExit));
    }

    void updateSoundWait(const std::string& busyWords) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        VLNoSoundLayer::getInstance()->setBusyWords(busyWords);
    }

    void showBanksWait(std::function<void()> exit) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        gWaitExit.exit = std::move(exit);
        runScene(VLNoSoundLayer::getInstance()->showPreparing(VLNoSoundLayer::Preparing::Sounds, &gWaitExit));
    }

    void updateBanksWait(bool decoded) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        VLNoSoundLayer::getInstance()->setPreparing(decoded ? VLNoSoundLayer::Preparing::Game
                                                            : VLNoSoundLayer::Preparing::Sounds);
    }

    void showPagesWait(std::function<void()> exit) override
    {
        engine2d::EAGLView* view = runningGlView();
        if (!view)
            return;
        GLContextLock lock(view);
        gWaitExit.exit = std::move(exit);
        runScene(VLNoSoundLayer::getInstance()->showPreparing(VLNoSoundLayer::Preparing::Pages, &gWaitExit));
    }

    void hideWaiting() override
    {
        gWaitExit.exit = nullptr;
        leaveGame();
    }

    void endWaits() override { gWaitExit.exit = nullptr; }

    void gameHidden() override { m_preparer.letGoOfPages(); }

private:
    GamePreparer m_preparer;
};

} // namespace

LessonDownloadHooks contentDownloaderHooks(const GameLaunchPlan& plan, std::function<bool()> abandoned,
                                           std::function<void(const LessonFetchStep& step)> step)
{
    LessonDownloadHooks hooks;
    hooks.present = [](const std::string& name) {
        std::wstring path;
        return downloadFilePath(widenPath(name), path) && fileExists(path);
    };
    hooks.fetch = [](const std::string& address, const std::string& name) {
        FileFetch fetch;
        fetch.arrived =
            ContentDownloader::instance()->startBlockingDownload(widenPath(address), widenPath(name), &fetch.failure);
        return fetch;
    };
    hooks.abandoned = std::move(abandoned);
    hooks.glance = [zml = plan.record.zmlScore](const std::string& name) {
        LessonGlance glance;
        std::wstring wide;
        std::string path;
        ScoreGlance score;
        if (downloadFilePath(widenPath(name), wide) && narrowPath(wide, path) && glanceAtScore(path, zml, score)) {
            glance.title = score.title;
            glance.pages = score.pages;
        }
        return glance;
    };
    hooks.step = std::move(step);
    return hooks;
}

// ---------------------------------------------------------------- the machine's steps

LaunchServices& WebViewController::launchServices()
{
    if (!m_launchServices)
        m_launchServices = std::make_unique<WindowLaunchServices>();
    return *m_launchServices;
}

void WebViewController::setLaunchServices(std::unique_ptr<LaunchServices> services)
{
    m_launchServices = std::move(services);
}

bool WebViewController::launchPending() const
{
    return m_launchMachine.pending();
}

void WebViewController::feedLaunch(const LaunchMachine::Event& event)
{
    m_launchEvents.push_back(event);
    if (m_feedingLaunch)
        return;
    m_feedingLaunch = true;
    while (!m_launchEvents.empty()) {
        const LaunchMachine::Event next = m_launchEvents.front();
        m_launchEvents.erase(m_launchEvents.begin());
        applyLaunchStep(m_launchMachine.handle(next));
    }
    m_feedingLaunch = false;
    syncLaunchScreen();
}

void WebViewController::applyLaunchStep(const LaunchMachine::Step& step)
{
    for (const std::string& line : step.lines)
        std::printf("%s\n", line.c_str());
    if (step.answerCall)
        m_arrivingAnswer = LaunchMachine::answerText(*step.answerCall);
    if (step.holdCall && m_arrivingLaunch) {
        m_launch = std::move(m_arrivingLaunch);
        if (!m_launch->triedAgain)
            m_launch->reply = deferReply();
    }
    const std::shared_ptr<Launch> launch = m_launch;
    if (!launch) {
        std::fflush(stdout);
        return;
    }
    if (step.callOffFetch && launch->fetch)
        launch->fetch->stop.store(true);
    if (step.callOffPages)
        launchServices().callOffPages();
    if (step.callOffSound)
        launchServices().callOffSound();
    if (step.startWait) {
        if (m_launchWaitSource != 0)
            g_source_remove(m_launchWaitSource);
        m_launchWaitSource = g_timeout_add(LaunchMachine::kWaitScreenAfterMs, &WebViewController::onLaunchWait, this);
    }
    if (step.beginFetch) {
        const bool begun = launchServices().beginFetch(launch->fetch, [this, launch] {
            if (m_launch == launch)
                feedLaunch(LaunchMachine::Event::fetched(!launch->fetch->outcome().failed));
        });
        if (!begun) {
            std::printf("%s: the application is ending; the lesson is not fetched\n", launch->who.c_str());
            feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::Closed));
        } else {
            startLaunchPoll();
        }
    }
    if (step.beginBanks) {
        // A launch with nothing to show waits for nothing.
        if (!launchServices().canShow(launch->who)) {
            feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::NotShown));
        } else {
            launchServices().beginBanks();
            if (launchServices().banksReady())
                feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::BanksReady));
            else
                startLaunchPoll();
        }
    }
    if (step.beginPages) {
        // Only the score game's launches wait for pages; one without its
        // record has none to prepare.
        if (launch->hasRecord)
            launchServices().beginPages(launch->record);
        if (!launch->hasRecord || launchServices().pagesReady())
            feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::PagesReady));
        else
            startLaunchPoll();
    }
    if (step.beginSound) {
        if (!launchServices().canShow(launch->who)) {
            feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::NotShown));
        } else {
            launchServices().beginSound();
            const LaunchServices::Sound sound = launchServices().sound();
            if (sound != LaunchServices::Sound::Opening)
                feedLaunch(LaunchMachine::Event::soundReady(sound == LaunchServices::Sound::Running));
            else
                startLaunchPoll();
        }
    }
    if (step.startGame) {
        const Started started = launchServices().start(launch->start, step.withSound, launch->game);
        if (started == Started::Nothing)
            feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::NotShown));
        else
            feedLaunch(LaunchMachine::Event::shown(started == Started::NoSound));
    }
    if (step.answerHeld) {
        const std::optional<std::string> answer = LaunchMachine::answerText(*step.answerHeld);
        if (launch->reply.pending())
            std::printf("%s: the page's call is answered %s\n", launch->who.c_str(),
                        answer ? ("\"" + *answer + "\"").c_str() : "with nothing (the game shows)");
        launch->reply.answer(answer);
        if (*step.answerHeld == LaunchMachine::Answer::Shown)
            m_gapWatch.shown(launch->who);
        else
            m_gapWatch.stop();
        if (launch->triedAgain)
            tellTriedAgain(launch, answer);
    }
    if (step.fetchFailed)
        lessonNotFetched(launch);
    if (step.release)
        releaseLaunch();
    std::fflush(stdout);
}

void WebViewController::releaseLaunch()
{
    if (m_launchWaitSource != 0)
        g_source_remove(m_launchWaitSource);
    m_launchWaitSource = 0;
    if (m_launchPollSource != 0)
        g_source_remove(m_launchPollSource);
    m_launchPollSource = 0;
    // A fetch whose launch ended hands nothing over any more.
    if (m_launch && m_launch->fetch)
        m_launch->fetch->stop.store(true);
    m_launch.reset();
    launchServices().endWaits();
}

void WebViewController::lessonNotFetched(const std::shared_ptr<Launch>& launch)
{
    if (!launch->fetch)
        return;
    const LessonFetchOutcome outcome = launch->fetch->outcome();
    const std::string title = launch->fetch->step().title;
    const std::string what = outcome.noPages    ? "its pages"
                             : outcome.page == 0 ? "its score"
                                                 : "page " + std::to_string(outcome.page);
    const std::string file = outcome.noPages    ? "any of this lesson's pages"
                             : outcome.page == 0 ? "this lesson's score"
                                                 : "page " + std::to_string(outcome.page) + " of this lesson";
    const std::string why = fetchFailureWords(outcome.why, file);
    // Try again launches it again as it was asked for, with a fetch of its own.
    m_failedLaunch = launch;
    handle(SiteHandOver::Event::notFetched(title, what, why, outcome.address, launch->triedAgain));
    // The page that asked hears why, when it listens, right after its call
    // was answered "failed" (or, for Try again's launch, after
    // lessonTriedAgain said "failed"): why it failed is its newest word.
    const std::string lesson = title.empty() ? std::string("the lesson") : title;
    const std::string call = "lessonNotFetched(" + jsonString(lesson) + ", " +
                             jsonString(what + " could not be fetched: " + why) + ")";
    std::printf("%s: the page is told %s\n", launch->who.c_str(), call.c_str());
    loadJsCall("if (typeof window.lessonNotFetched === 'function') window." + call + ";");
}

void WebViewController::tellTriedAgain(const std::shared_ptr<Launch>& launch,
                                       const std::optional<std::string>& answer)
{
    // The page's last word on the lesson was its failure: without this it
    // would still say so after Try again opened the lesson. A window that
    // closes has no page to tell.
    if (m_launchMachine.state() == LaunchMachine::State::Closed)
        return;
    const std::string title = launch->fetch ? launch->fetch->step().title : std::string();
    const std::string call = "lessonTriedAgain(" + jsonString(title.empty() ? std::string("the lesson") : title) +
                             ", " + (answer ? jsonString(*answer) : std::string("null")) + ")";
    std::printf("%s: Try again has ended; the page is told %s\n", launch->who.c_str(), call.c_str());
    loadJsCall("if (typeof window.lessonTriedAgain === 'function') window." + call + ";");
}

void WebViewController::relaunch()
{
    const std::shared_ptr<Launch> failed = std::exchange(m_failedLaunch, nullptr);
    if (!failed || !failed->fetch) {
        std::printf("WebViewController: Try again, with no lesson to launch again\n");
        return;
    }
    auto launch = std::make_shared<Launch>();
    launch->start = failed->start;
    launch->game = failed->game;
    launch->who = failed->who;
    launch->needs = failed->needs;
    launch->triedAgain = true;
    launch->fetch = std::make_shared<LessonFetch>();
    launch->fetch->plan = failed->fetch->plan;
    launch->record = failed->record;
    launch->hasRecord = failed->hasRecord;
    m_arrivingLaunch = std::move(launch);
    feedLaunch(LaunchMachine::Event::retry(m_arrivingLaunch->needs, m_arrivingLaunch->who));
    m_arrivingLaunch.reset();
    // The window's page that offered Try again has gone: the launch's own
    // waiting screen takes its place at once.
    if (m_launch && m_launchMachine.waits())
        feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::WaitDue));
}

void WebViewController::syncLaunchScreen()
{
    using Screen = LaunchMachine::Screen;
    // A closed window shows nothing any more.
    if (m_launchMachine.state() == LaunchMachine::State::Closed) {
        m_launchScreen = Screen::None;
        return;
    }
    const Screen screen = m_launchMachine.screen();
    if (screen == m_launchScreen)
        return;
    const Screen shown = m_launchScreen;
    m_launchScreen = screen;
    const auto exit = [this] { leaveLaunchWait(); };
    switch (screen) {
    case Screen::Fetching:
        if (m_launch && m_launch->fetch)
            launchServices().showFetching(fetchWordsOf(m_launch->fetch->step()), exit);
        break;
    case Screen::Banks:
        if (m_launch) {
            m_launch->banksDecodedShown = false;
            launchServices().showBanksWait(exit);
        }
        break;
    case Screen::Pages:
        if (m_launch)
            launchServices().showPagesWait(exit);
        break;
    case Screen::Sound:
        if (m_launch)
            launchServices().showSoundWait(m_launch->game, exit);
        break;
    case Screen::None:
        // A waiting screen gives way to the page; a game goes its own way.
        if (shown == Screen::Fetching || shown == Screen::Banks || shown == Screen::Pages || shown == Screen::Sound)
            launchServices().hideWaiting();
        break;
    case Screen::Game:
        break;
    }
}

void WebViewController::startLaunchPoll()
{
    if (m_launchPollSource == 0)
        m_launchPollSource = g_timeout_add(LaunchServices::kPollMs, &WebViewController::onLaunchPoll, this);
}

gboolean WebViewController::onLaunchPoll(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    const std::shared_ptr<Launch> launch = controller->m_launch;
    using State = LaunchMachine::State;
    const State state = controller->m_launchMachine.state();
    if (!launch) {
        controller->m_launchPollSource = 0;
        return G_SOURCE_REMOVE;
    }
    LaunchServices& services = controller->launchServices();
    if (state == State::Banks || state == State::BanksShown) {
        if (services.banksReady()) {
            controller->feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::BanksReady));
        } else if (state == State::BanksShown && controller->m_launchScreen == LaunchMachine::Screen::Banks) {
            // The screen's words follow what is awaited: the sounds, then
            // the game alone. Told only when that changes.
            const bool decoded = services.banksDecoded();
            if (decoded != launch->banksDecodedShown) {
                launch->banksDecodedShown = decoded;
                services.updateBanksWait(decoded);
            }
        }
        return controller->m_launchPollSource != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    if (state == State::Pages || state == State::PagesShown) {
        if (services.pagesReady())
            controller->feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::PagesReady));
        return controller->m_launchPollSource != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    if (state == State::Sound || state == State::SoundShown) {
        const LaunchServices::Sound sound = services.sound();
        if (sound != LaunchServices::Sound::Opening) {
            controller->feedLaunch(LaunchMachine::Event::soundReady(sound == LaunchServices::Sound::Running));
            // The step that ended the launch removed this source.
            return controller->m_launchPollSource != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        }
        if (state == State::SoundShown && controller->m_launchScreen == LaunchMachine::Screen::Sound)
            services.updateSoundWait(services.soundBusyWords());
    } else if (state == State::FetchingShown && launch->fetch &&
               controller->m_launchScreen == LaunchMachine::Screen::Fetching) {
        services.updateFetching(fetchWordsOf(launch->fetch->step()), launch->fetch->fraction.load());
    }
    return G_SOURCE_CONTINUE;
}

gboolean WebViewController::onLaunchWait(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_launchWaitSource = 0;
    controller->feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::WaitDue));
    return G_SOURCE_REMOVE;
}

void WebViewController::leaveLaunchWait()
{
    feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::Exit));
}

void WebViewController::linkTakesWindow()
{
    feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::Link));
}

void WebViewController::pagePressed()
{
    m_gapWatch.pressed();
    feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::PageInput));
}

gboolean WebViewController::onPageInput(GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<WebViewController*>(self)->pagePressed();
    return FALSE;
}

gboolean WebViewController::onPageTouch(GtkWidget*, GdkEvent* event, gpointer self)
{
    // A tap is a press once the finger leaves: the page's own click comes
    // from it then.
    if (event && event->type == GDK_TOUCH_END)
        static_cast<WebViewController*>(self)->pagePressed();
    return FALSE;
}

// ---------------------------------------------------------------- taking a launch

std::optional<std::string> WebViewController::launchGate(const std::string& who)
{
    NSAppDelegate* delegate = NSAppDelegate::shared();
    // The game just left is handing its results to the site and the page
    // asked for is loading over the one that calls: a game started now
    // would have that post land during it, and its answer show when it is
    // left.
    if (delegate && delegate->isGlViewHidePending()) {
        std::printf("%s: the last game's page is still loading; this launch is refused\n", who.c_str());
        return std::string(kBusyAnswer);
    }
    if (!m_launchMachine.pending() && m_launchMachine.state() != LaunchMachine::State::Showing && delegate &&
        !delegate->isGlViewHidden()) {
        std::printf("%s: a game is showing; this launch is ignored\n", who.c_str());
        return std::string(kBusyAnswer);
    }
    // Without a picture nothing of the launch may start: no lesson fetched,
    // no sound opened, no game's time tracking. A launch before start-up
    // has started the engine starts it here.
    std::string answer;
    if (m_launchMachine.state() == LaunchMachine::State::Idle && delegate && !delegate->ensureEngineStarted() &&
        delegate->noPicture(&answer)) {
        std::printf("%s: this display gives no OpenGL picture; nothing is launched\n", who.c_str());
        handle(SiteHandOver::Event::noPicture(answer));
        return LaunchMachine::answerText(LaunchMachine::Answer::Failed);
    }
    return std::nullopt;
}

std::optional<std::string> WebViewController::takeLaunch(std::shared_ptr<Launch> launch, LaunchMachine::Needs needs)
{
    m_arrivingLaunch = std::move(launch);
    m_arrivingAnswer.reset();
    feedLaunch(LaunchMachine::Event::launch(needs, m_arrivingLaunch->who));
    // Held by the machine, or refused.
    m_arrivingLaunch.reset();
    // The call goes back to the page now (answered, or its reply held).
    feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::CallReturned));
    return std::exchange(m_arrivingAnswer, std::nullopt);
}

std::optional<std::string> WebViewController::launchGame(const ScriptArguments& arguments, bool zml)
{
    std::printf("LAUNCHING GAME (vlone)\n");
    const std::string who = "LaunchGame";
    if (std::optional<std::string> refused = launchGate(who))
        return refused;
    if (m_launchMachine.state() != LaunchMachine::State::Idle) {
        // Refused by the machine, with its line, before anything is planned.
        auto refused = std::make_shared<Launch>();
        refused->who = who;
        return takeLaunch(refused, LaunchMachine::Needs::Nothing);
    }
    const LaunchMachine::Answer failed = LaunchMachine::Answer::Failed;
    auto fetch = std::make_shared<LessonFetch>();
    std::string refusal;
    if (!planGameLaunch(arguments, zml, fetch->plan, &refusal)) {
        std::printf("%s\n", refusal.c_str());
        return LaunchMachine::answerText(failed);
    }
    if (!gameScenes().hasScoreGame()) {
        std::printf("LaunchGame: this build has no score game; nothing is launched\n");
        return LaunchMachine::answerText(failed);
    }
    // The lesson launched now is the one shown: a take of the one before
    // still being submitted is called off.
    scrl::cancelSubmissions("another lesson is launched");

    auto launch = std::make_shared<Launch>();
    launch->who = who;
    launch->game = VLNoSoundLayer::kScoreGame;
    const SCRLGameInfo record = fetch->plan.record;
    launch->record = record;
    launch->hasRecord = true;
    launch->start = [record]() -> Started {
        engine2d::EAGLView* view = runningGlView();
        if (!view) {
            std::printf("LaunchGame: the engine is not running; nothing is launched\n");
            return Started::Nothing;
        }
        GLContextLock lock(view);
        const GameScenes& scenes = gameScenes();
        CCScene* scene = scenes.launchScoreGame(record);
        if (!scene) {
            std::printf("LaunchGame: the score game could not start the lesson\n");
            return Started::Nothing;
        }
        scenes.setScoreGameListener(&webViewCallback);
        // The switch happens at the start of the next frame. The extra
        // reference keeps the launcher's one scene alive whatever the
        // director does with it; it is never given back.
        scene->retain();
        runScene(scene);
        return Started::Game;
    };
    if (!fetch->plan.download) {
        // Only web addresses are fetched; the lesson's files already in the
        // Downloads folder are used as they are.
        std::printf("LaunchGame: the lesson's address is not an http or https address; nothing is downloaded\n");
        launch->needs = LaunchMachine::Needs::Banks;
        return takeLaunch(launch, launch->needs);
    }
    launch->fetch = std::move(fetch);
    launch->needs = LaunchMachine::Needs::Fetch;
    return takeLaunch(launch, launch->needs);
}

std::optional<std::string> WebViewController::launchMeter()
{
    std::printf("LAUNCHING DEBUG RULER\n");
    const std::string who = "LaunchMeter";
    if (std::optional<std::string> refused = launchGate(who))
        return refused;
    auto launch = std::make_shared<Launch>();
    launch->who = who;
    launch->start = [who]() -> Started {
        engine2d::EAGLView* view = runningGlView();
        if (!view) {
            std::printf("%s: the engine is not running; nothing is launched\n", who.c_str());
            return Started::Nothing;
        }
        GLContextLock lock(view);
        // A click or Escape leaves the ruler as a game is left.
        runScene(AbstractVLScene::createDebugRulerScene(&webViewCallback));
        return Started::Game;
    };
    return takeLaunch(launch, LaunchMachine::Needs::Nothing);
}

std::optional<std::string> WebViewController::launchTuner(int mode, const std::string& who)
{
    if (!gameScenes().hasTuner()) {
        std::printf("%s: this build has no tuner; nothing is launched\n", who.c_str());
        return LaunchMachine::answerText(LaunchMachine::Answer::Failed);
    }
    if (std::optional<std::string> refused = launchGate(who))
        return refused;
    auto launch = std::make_shared<Launch>();
    launch->who = who;
    launch->game = mode == 1 ? VLNoSoundLayer::kCalibration : VLNoSoundLayer::kTuner;
    launch->start = [mode, who]() -> Started {
        engine2d::EAGLView* view = runningGlView();
        if (!view) {
            std::printf("%s: the engine is not running; nothing is launched\n", who.c_str());
            return Started::Nothing;
        }
        showGlView();
        GLContextLock lock(view);
        const GameScenes& games = gameScenes();
        CCScene* scene = games.tunerScene();
        games.setTunerListener(&tunerCallback);
        games.setTunerMode(mode);
        CCDirector* director = CCDirector::sharedDirector();
        director->replaceScene(scene);
        director->startAnimation();
        return Started::Game;
    };
    return takeLaunch(launch, LaunchMachine::Needs::Sound);
}

std::optional<std::string> WebViewController::startTuner()
{
    return launchTuner(0, "WebViewController startTuner");
}

std::optional<std::string> WebViewController::startSettings()
{
    return launchTuner(1, "WebViewController startSettings");
}

void WebViewController::StartNewEngineScene(int, int, int, int)
{
    engine2d::EAGLView* view = runningGlView();
    if (!view) {
        std::printf("WebViewController StartNewEngineScene: the engine is not running\n");
        return;
    }
    CCDirector::sharedDirector()->startAnimation();
    // The stream's start runs on without the window waiting for it.
    VLAudioEngine::sharedInstance()->beginResume();
    showGlView();
}

void WebViewController::StartNewEngineScene(int ord, int withord, int withuser, int withsku, const std::string& file,
                                            const std::string& part, int)
{
    StartNewEngineScene(ord, withord, withuser, withsku);
    // The texts as their characters, printed back as UTF-8 whatever the
    // process's locale.
    const std::wstring wideFile = utf8ToWide(file);
    const std::wstring widePart = utf8ToWide(part);
    std::printf("mxlfile %s mxlpart %s in startnewenginescene \n", wideToUtf8(wideFile).c_str(),
                wideToUtf8(widePart).c_str());
}
