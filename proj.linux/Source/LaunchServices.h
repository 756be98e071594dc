#pragma once
// What a launch from the page does outside the web view's controller: fetch
// the lesson's files, start the sound, show the waiting screens and put the
// game in place. The controller drives a launch through LaunchMachine and
// asks these for the work; the window's own (windowLaunchServices,
// WebViewLaunch.cpp) run the downloads on the transfer worker, the sound
// through the audio engine and the screens in the engine's GL view, and
// tests put stand-ins in their place.
//
// Threads: main thread only, but for LessonFetch, which the fetch's job
// writes from the transfer worker.

#include "GameLaunch.h"
#include "VLNoSoundLayer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// One launch's fetch of its lesson's files: what to fetch, its call-off,
// where it stands and what became of it.
struct LessonFetch {
    GameLaunchPlan plan;
    // Set when the launch no longer wants the files: the job fetches nothing
    // more and a transfer under way is aborted.
    std::atomic<bool> stop{false};
    // Transfer worker: the step the job has come to. Main thread: read.
    void setStep(const LessonFetchStep& step);
    LessonFetchStep step() const;
    // The share of the file under way that has arrived (0 to 1; 0 while its
    // size is unknown).
    std::atomic<float> fraction{0.0f};
    // Transfer worker: what became of the downloads, once they ended. Main
    // thread: read once the fetch has handed its end over.
    void setOutcome(const LessonFetchOutcome& outcome);
    LessonFetchOutcome outcome() const;

private:
    mutable std::mutex m_mutex;
    LessonFetchStep m_step;
    LessonFetchOutcome m_outcome;
};

// The waiting screen's words for a fetch: "Opening Study in A Minor" (or
// "Opening the lesson" while its title is unknown), and what it fetches
// ("fetching the lesson, 2 of 3 files"; "fetching the lesson's score";
// "looking for more pages").
VLNoSoundLayer::FetchWords fetchWordsOf(const LessonFetchStep& step);

class LaunchServices {
public:
    // Where the sound's start stands.
    enum class Sound { Opening, Running, Failed };
    // What the launch's start put in place.
    enum class Started { Game, NoSound, Nothing };

    virtual ~LaunchServices() = default;

    // Runs the fetch's downloads away from the main thread and calls `done`
    // on the main thread once they have ended (not after the fetch's stop
    // was set, nor once the application ends). False, with nothing begun,
    // when no downloads can run any more (the application is ending).
    virtual bool beginFetch(std::shared_ptr<LessonFetch> fetch, std::function<void()> done) = 0;

    // Whether anything can be shown over the page (the engine runs, with a
    // GL context); false, after a line that `who` starts, when not.
    virtual bool canShow(const std::string& who) = 0;

    // The score game's sample banks and the game itself: the banks'
    // decoding begun off the main thread and the game's preparation begun
    // (nothing for what was begun, or is ready), and whether both are ready
    // (cheap: asked every kPollMs).
    virtual void beginBanks() = 0;
    virtual bool banksReady() = 0;
    // The banks alone are decoded (the game may still be being prepared):
    // what the banks' screen says it waits on. Cheap: asked every kPollMs
    // while that screen shows.
    virtual bool banksDecoded() = 0;

    // The lesson's page images, prepared off the main thread before its
    // game is built: begun for the lesson's record (its bundle base as the
    // game will load it), whether all of them are ready (cheap: asked
    // every kPollMs), and called off when the launch ends without the game.
    virtual void beginPages(const SCRLGameInfo& record) = 0;
    virtual bool pagesReady() = 0;
    virtual void callOffPages() = 0;

    // The sound: its start begun (nothing when it runs), where it stands
    // (cheap: asked every kPollMs), called off, and what the start waits
    // behind, in words ("" for nothing).
    virtual void beginSound() = 0;
    virtual Sound sound() = 0;
    virtual void callOffSound() = 0;
    virtual std::string soundBusyWords() = 0;

    // Puts what the launch starts in place over the page: `start` with the
    // sound running, or the screen saying there is no sound for `game`.
    virtual Started start(const std::function<Started()>& start, bool withSound, VLNoSoundLayer::Game game) = 0;

    // The waiting screens, with Exit calling `exit`: the fetch's (words
    // updated as it goes on) and the sound server's (with what the start
    // waits behind).
    virtual void showFetching(const VLNoSoundLayer::FetchWords& words, std::function<void()> exit) = 0;
    virtual void updateFetching(const VLNoSoundLayer::FetchWords& words, float fraction) = 0;
    virtual void showSoundWait(VLNoSoundLayer::Game game, std::function<void()> exit) = 0;
    virtual void updateSoundWait(const std::string& busyWords) = 0;
    // The screen that waits for the sample banks and the game's
    // preparation ("Loading the sounds…"), and the words it says while the
    // game alone is awaited ("Preparing the game…"; `decoded`).
    virtual void showBanksWait(std::function<void()> exit) = 0;
    virtual void updateBanksWait(bool decoded) = 0;
    // The screen that waits for the lesson's pages ("Preparing the
    // lesson's pages…").
    virtual void showPagesWait(std::function<void()> exit) = 0;
    // The waiting screen goes: the page shows again.
    virtual void hideWaiting() = 0;
    // The launch that showed waiting screens has ended, whatever took their
    // place (the game, the page, the window's close): their Exit lets go of
    // it.
    virtual void endWaits() = 0;
    // A game's (or a screen's) picture has gone and no launch is under way:
    // what only a game on screen needs (its lesson's pages) may be let go.
    virtual void gameHidden() {}

    // How often the controller asks after the sound, the fetch, the banks and
    // the pages.
    static constexpr unsigned kPollMs = 20;
};
