// The page's launch calls: the score game ("LaunchGame", "LaunchZML"), the
// debug ruler ("LaunchMeter"), the tuner and its calibration ("LaunchTuner",
// "LaunchCalib"), and the two engine-scene starters nothing calls.
//
// Every launch first asks launchGate whether it may go on: one launch at a
// time, none while a game shows, and none on a display without a picture
// (the window's own page says so, and nothing of the launch starts).
//
// A score-game launch fills the launch record from the page's arguments,
// fetches the lesson's missing files into the Downloads folder, starts the
// game over the page and only then lets the page's call return. The
// downloads block, so they run as one job on the transfer worker while the
// page's call is kept waiting (deferReply); the window goes on drawing
// meanwhile. The main thread starts the game when the job is done.
//
// The game, the tuner and its calibration need the sound, whose start may
// wait on a sound server that does not answer: the stream's start runs on
// a thread of its own (VLAudioEngine::beginResume), and the main loop asks
// after it every kSoundPollMs. The page's call is kept waiting meanwhile;
// once kSoundWaitShownAfterMs have passed without an outcome, the waiting
// screen (VLNoSoundLayer::showWaiting) takes the window, with Exit. The
// outcome shows the game, or the no-sound screen saying why there is none.
#include "WebViewController.h"

#include "AppTransferWorker.h"
#include "ContentDownloader.h"
#include "GameLaunch.h"
#include "GameScenes.h"
#include "HideEngine.h"
#include "NSAppDelegate.h"
#include "TunerCallback.h"
#include "WebViewCallback.h"

#include "AbstractVLScene.h"
#include "CCDirector.h"
#include "SCRLResultSubmission.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLNoSoundLayer.h"
#include "WFFileUtils.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/EAGLView.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

using engine2d::CCDirector;
using engine2d::CCScene;

struct WebViewController::PendingLaunch {
    // Set when the launch no longer wants its files or its game: the window
    // was closed, the controller is gone, or Exit left the waiting screen.
    std::atomic<bool> abandoned{false};
    // Main thread: what the launch starts once the sound has started (or
    // failed to), for which game, and the page's call it then answers (none
    // when the call has returned).
    std::function<void()> start;
    VLNoSoundLayer::Game game = VLNoSoundLayer::kScoreGame;
    std::shared_ptr<ScriptReply> reply;
    // The wait for the sound: the main loop's source asking after it, when
    // it began, and whether the waiting screen shows.
    bool waitsForSound = false;
    guint soundPoll = 0;
    gint64 soundSince = 0;
    bool waitShown = false;
};

namespace {

constexpr guint kSoundPollMs = 20;

// The waiting screen's Exit: the controller whose launch waits (set while
// the screen shows).
class SoundWaitExit : public VLGameListener {
public:
    WebViewController* controller = nullptr;
    void gameExited() override
    {
        if (controller)
            controller->leaveSoundWait();
    }
    void gameExitedWithPost(std::string, std::string) override { gameExited(); }
};
SoundWaitExit gSoundWaitExit;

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

// When the launch's resume could not open the audio stream, the game's
// place is taken by the screen that says so, left through the game's own
// listener; true when it was shown. A game without sound would stand at its
// start as if it played.
bool showedNoSound(VLNoSoundLayer::Game game, VLGameListener* listener)
{
    VLAudioEngine* engine = VLAudioEngine::sharedInstance();
    if (engine->streamRunning())
        return false;
    CCScene* scene =
        VLNoSoundLayer::getInstance()->show(game, engine->streamFault(), engine->streamFailure(), listener);
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(scene);
    director->startAnimation();
    showGlView();
    return true;
}

} // namespace

LessonDownloadHooks contentDownloaderHooks(std::function<bool()> abandoned)
{
    LessonDownloadHooks hooks;
    hooks.present = [](const std::string& name) {
        std::wstring path;
        return downloadFilePath(widenPath(name), path) && fileExists(path);
    };
    hooks.fetch = [](const std::string& address, const std::string& name) {
        return ContentDownloader::instance()->startBlockingDownload(widenPath(address), widenPath(name));
    };
    hooks.abandoned = std::move(abandoned);
    return hooks;
}

bool WebViewController::launchPending() const
{
    return m_pendingLaunch != nullptr;
}

void WebViewController::abandonLaunch()
{
    if (m_pendingLaunch) {
        m_pendingLaunch->abandoned = true;
        if (m_pendingLaunch->soundPoll)
            g_source_remove(m_pendingLaunch->soundPoll);
        // Its stream's start is called off: what it opens is closed on the
        // start's own thread, and the next launch starts afresh.
        if (m_pendingLaunch->waitsForSound)
            VLAudioEngine::sharedInstance()->cancelStreamOpen();
    }
    if (gSoundWaitExit.controller == this)
        gSoundWaitExit.controller = nullptr;
    // The dropped reply answers the page's call with nothing.
    m_pendingLaunch.reset();
}

void WebViewController::startWithSound(std::shared_ptr<PendingLaunch> pending)
{
    VLAudioEngine* engine = VLAudioEngine::sharedInstance();
    engine->beginResume();
    if (!engine->streamOpening()) {
        // The stream runs (or could not start at once): no wait.
        finishWithSound(pending);
        return;
    }
    // The page's call returns once the game shows.
    if (!pending->reply)
        pending->reply = std::make_shared<ScriptReply>(deferReply());
    pending->waitsForSound = true;
    pending->soundSince = g_get_monotonic_time();
    pending->soundPoll = g_timeout_add(kSoundPollMs, &WebViewController::onSoundPoll, this);
    m_pendingLaunch = std::move(pending);
}

gboolean WebViewController::onSoundPoll(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    const std::shared_ptr<PendingLaunch> pending = controller->m_pendingLaunch;
    if (!pending || !pending->waitsForSound)
        return G_SOURCE_REMOVE;
    if (VLAudioEngine::sharedInstance()->streamOpening()) {
        if (!pending->waitShown &&
            g_get_monotonic_time() - pending->soundSince >= int64_t{kSoundWaitShownAfterMs} * 1000)
            controller->showSoundWait();
        return G_SOURCE_CONTINUE;
    }
    pending->soundPoll = 0;
    controller->finishWithSound(pending);
    return G_SOURCE_REMOVE;
}

void WebViewController::finishWithSound(const std::shared_ptr<PendingLaunch>& pending)
{
    if (m_pendingLaunch == pending)
        m_pendingLaunch.reset();
    if (gSoundWaitExit.controller == this)
        gSoundWaitExit.controller = nullptr;
    pending->start();
    if (pending->reply)
        pending->reply->answer(std::nullopt);
}

void WebViewController::showSoundWait()
{
    PendingLaunch& pending = *m_pendingLaunch;
    pending.waitShown = true;
    engine2d::EAGLView* view = runningGlView();
    if (!view)
        return;
    GLContextLock lock(view);
    gSoundWaitExit.controller = this;
    CCScene* scene = VLNoSoundLayer::getInstance()->showWaiting(pending.game, &gSoundWaitExit);
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(scene);
    director->startAnimation();
    showGlView();
}

void WebViewController::leaveSoundWait()
{
    if (!m_pendingLaunch || !m_pendingLaunch->waitsForSound)
        return;
    std::printf("%s: left while waiting for the sound server; nothing is launched\n",
                m_pendingLaunch->game == VLNoSoundLayer::kTuner ? "WebViewController" : "LaunchGame");
    abandonLaunch();
    leaveGame();
}

std::optional<WebViewController::LaunchAnswer> WebViewController::launchGate(const std::string& who)
{
    // The page's call waits while a launch fetches its lesson, and a second
    // click on a launch button comes in once it returns, the game running:
    // a second launch then would start the lesson again over the first
    // (its time tracking started twice and stopped once).
    if (m_pendingLaunch) {
        std::printf("%s: the launch before this one is still %s; this launch is refused\n", who.c_str(),
                    m_pendingLaunch->waitsForSound ? "waiting for the sound server" : "fetching its lesson");
        return LaunchAnswer::Busy;
    }
    NSAppDelegate* delegate = NSAppDelegate::shared();
    // The game just left is handing its results to the site and the page
    // asked for is loading over the one that calls: a game started now
    // would have that post land during it, and its answer show when it is
    // left.
    if (delegate && delegate->isGlViewHidePending()) {
        std::printf("%s: the last game's page is still loading; this launch is refused\n", who.c_str());
        return LaunchAnswer::Busy;
    }
    if (delegate && !delegate->isGlViewHidden()) {
        std::printf("%s: a game is showing; this launch is ignored\n", who.c_str());
        return LaunchAnswer::Busy;
    }
    // Without a picture nothing of the launch may start: no lesson fetched,
    // no sound opened, no game's time tracking. A launch before start-up
    // has started the engine starts it here.
    std::string answer;
    if (delegate && !delegate->ensureEngineStarted() && delegate->noPicture(&answer)) {
        std::printf("%s: this display gives no OpenGL picture; nothing is launched\n", who.c_str());
        handle(SiteHandOver::Event::noPicture(answer));
        return LaunchAnswer::Taken;
    }
    return std::nullopt;
}

WebViewController::LaunchAnswer WebViewController::launchGame(const ScriptArguments& arguments, bool zml)
{
    std::printf("LAUNCHING GAME (vlone)\n");
    if (const std::optional<LaunchAnswer> stopped = launchGate("LaunchGame"))
        return *stopped;
    auto plan = std::make_shared<GameLaunchPlan>();
    std::string refusal;
    if (!planGameLaunch(arguments, zml, *plan, &refusal)) {
        std::printf("%s\n", refusal.c_str());
        return LaunchAnswer::Taken;
    }
    // The lesson launched now is the one shown: a take of the one before
    // still being submitted is called off.
    scrl::cancelSubmissions("another lesson is launched");
    if (!plan->download) {
        // Only web addresses are fetched; the lesson's files already in the
        // Downloads folder are used as they are.
        std::printf("LaunchGame: the lesson's address is not an http or https address; nothing is downloaded\n");
        finishGameLaunch(plan->record);
        return LaunchAnswer::Taken;
    }

    // The page's call returns when the game runs.
    auto reply = std::make_shared<ScriptReply>(deferReply());
    auto pending = std::make_shared<PendingLaunch>();
    const bool posted = appTransferWorker().post(
        [plan, pending] {
            downloadLessonFiles(*plan, contentDownloaderHooks([pending] { return pending->abandoned.load(); }));
        },
        [this, plan, pending, reply] {
            // Abandoned: the controller may be gone; the dropped reply
            // answers the page's call with nothing.
            if (pending->abandoned)
                return;
            m_pendingLaunch.reset();
            finishGameLaunch(plan->record, reply);
        });
    if (!posted) {
        std::printf("LaunchGame: the application is ending; the lesson is not fetched\n");
        return LaunchAnswer::Taken;
    }
    m_pendingLaunch = std::move(pending);
    return LaunchAnswer::Taken;
}

void WebViewController::finishGameLaunch(const SCRLGameInfo& record, std::shared_ptr<ScriptReply> reply)
{
    const GameScenes& scenes = gameScenes();
    const char* refusal = nullptr;
    if (!scenes.hasScoreGame())
        refusal = "LaunchGame: this build has no score game; nothing is launched\n";
    else if (!runningGlView())
        refusal = "LaunchGame: the engine is not running; nothing is launched\n";
    if (refusal) {
        std::printf("%s", refusal);
        if (reply)
            reply->answer(std::nullopt);
        return;
    }
    auto pending = std::make_shared<PendingLaunch>();
    pending->game = VLNoSoundLayer::kScoreGame;
    pending->reply = std::move(reply);
    pending->start = [this, record] { startScoreGame(record); };
    startWithSound(std::move(pending));
}

void WebViewController::startScoreGame(const SCRLGameInfo& record)
{
    const GameScenes& scenes = gameScenes();
    engine2d::EAGLView* view = runningGlView();
    if (!view) {
        std::printf("LaunchGame: the engine is not running; nothing is launched\n");
        return;
    }
    GLContextLock lock(view);
    if (showedNoSound(VLNoSoundLayer::kScoreGame, &webViewCallback))
        return;
    CCScene* scene = scenes.launchScoreGame(record);
    if (!scene) {
        std::printf("LaunchGame: the score game could not start the lesson\n");
        return;
    }
    scenes.setScoreGameListener(&webViewCallback);
    CCDirector* director = CCDirector::sharedDirector();
    // The switch happens at the start of the next frame. The extra
    // reference keeps the launcher's one scene alive whatever the director
    // does with it; it is never given back.
    director->replaceScene(scene);
    scene->retain();
    director->startAnimation();
    showGlView();
}

WebViewController::LaunchAnswer WebViewController::launchMeter()
{
    std::printf("LAUNCHING DEBUG RULER\n");
    if (const std::optional<LaunchAnswer> stopped = launchGate("LaunchMeter"))
        return *stopped;
    engine2d::EAGLView* view = runningGlView();
    if (!view) {
        std::printf("LaunchMeter: the engine is not running; nothing is launched\n");
        return LaunchAnswer::Taken;
    }
    GLContextLock lock(view);
    CCDirector* director = CCDirector::sharedDirector();
    director->startAnimation();
    showGlView();
    // A click or Escape leaves the ruler as a game is left.
    director->replaceScene(AbstractVLScene::createDebugRulerScene(&webViewCallback));
    return LaunchAnswer::Taken;
}

WebViewController::LaunchAnswer WebViewController::showTuner(int mode, const char* caller)
{
    const GameScenes& scenes = gameScenes();
    if (!scenes.hasTuner()) {
        std::printf("WebViewController %s: this build has no tuner; nothing is launched\n", caller);
        return LaunchAnswer::Taken;
    }
    if (const std::optional<LaunchAnswer> stopped = launchGate(std::string("WebViewController ") + caller))
        return *stopped;
    engine2d::EAGLView* view = runningGlView();
    if (!view) {
        std::printf("WebViewController %s: the engine is not running; nothing is launched\n", caller);
        return LaunchAnswer::Taken;
    }
    auto pending = std::make_shared<PendingLaunch>();
    pending->game = VLNoSoundLayer::kTuner;
    pending->start = [mode, caller] {
        engine2d::EAGLView* running = runningGlView();
        if (!running) {
            std::printf("WebViewController %s: the engine is not running; nothing is launched\n", caller);
            return;
        }
        showGlView();
        GLContextLock lock(running);
        if (showedNoSound(VLNoSoundLayer::kTuner, &tunerCallback))
            return;
        const GameScenes& games = gameScenes();
        CCScene* scene = games.tunerScene();
        games.setTunerListener(&tunerCallback);
        games.setTunerMode(mode);
        CCDirector* director = CCDirector::sharedDirector();
        director->replaceScene(scene);
        director->startAnimation();
    };
    startWithSound(std::move(pending));
    return LaunchAnswer::Taken;
}

WebViewController::LaunchAnswer WebViewController::startTuner()
{
    return showTuner(0, "startTuner");
}

WebViewController::LaunchAnswer WebViewController::startSettings()
{
    return showTuner(1, "startSettings");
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
