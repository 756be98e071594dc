#pragma once
// The score game prepared in the window's main loop before its first launch
// (SCRLGamePreparation: its images decoded off the main thread and uploaded
// in strips, the no-sound layer, the game built but not started), so that
// a launch right after start-up holds the main loop no longer than any
// other. It is begun once the home page shows, as the sample banks are (a
// launch that comes earlier begins it); a launch waits for it as for the
// banks (LaunchServices::banksReady).
//
// Each step runs from the main loop, with the GL context current, as long
// after the one before as that one took (kStepMs at least): the steps take
// at most about half of the main loop, and in between whatever else is due
// runs (input, the page's work, the window's and a waiting screen's
// frames). On a busy machine the frames then still come between the steps
// (the page's paint is seen by them), and frames that are always due (each
// one longer than the display's period) never hold the steps back.
// While nothing can be done (the engine not started yet, files still being
// decoded, the audio engine still being made) it looks again every
// kWaitMs. It ends with one line:
//   "Score game prepared: N steps in M ms, the longest L ms"
// On a display that gave the GL view no OpenGL context nothing is prepared,
// and ready() says there is nothing to wait for.
//
// Threads: main thread only.

#include "SCRLLessonPages.h"

#include <glib.h>

#include <memory>

class SCRLGameInfo;
class SCRLGamePreparation;

class GamePreparer {
public:
    GamePreparer();
    // Calls off what is left (end).
    ~GamePreparer();
    GamePreparer(const GamePreparer&) = delete;
    GamePreparer& operator=(const GamePreparer&) = delete;

    // Begins the preparation; once only.
    void begin();
    // The game is prepared, or nothing can be (no picture). False before
    // begin.
    bool ready() const;
    // The application is ending: no step runs any more, the images not yet
    // made are dropped and the texture cache's loader thread ends; what was
    // built stays.
    void end();

    // The page images of a lesson about to start (its files in place),
    // prepared as the game's own images are: decoded off the main thread,
    // their textures made in strips by the same steps. The pages of the
    // lesson prepared before that this one does not show are let go.
    void preparePages(const SCRLGameInfo& record);
    // Every page of the lesson last asked for is ready (or failed, to fail
    // again as it always did when the game is built); true when no pages
    // were asked for.
    bool pagesReady() const;
    // The launch that asked for them is gone: nothing of its pages is left
    // half made, and what was made of them is let go.
    void callOffPages();
    // The score game has been left and its picture has gone: its page
    // sprites are removed and the lesson's pages let go, unless they are
    // small enough to keep for its next launch (SCRLLessonPages::kKeptBytes).
    void letGoOfPages();

    // The least time from one step to the next, and the time from a look
    // at which nothing could be done to the next.
    static constexpr unsigned kStepMs = 1;
    static constexpr unsigned kWaitMs = 10;

private:
    static gboolean onStep(gpointer self);
    // The next step in ms; returns what the running source is to do.
    gboolean next(unsigned ms);
    // One step of the lesson's pages.
    gboolean pagesStep();

    std::unique_ptr<SCRLGamePreparation> m_preparation;
    guint m_source = 0;
    bool m_begun = false;
    bool m_unavailable = false;
    // When the first step worked, and the longest step so far (microseconds).
    gint64 m_startedUs = 0;
    gint64 m_longestUs = 0;
    // The game prepared and said so.
    bool m_gameSaid = false;
    // The lesson's pages: asked for and not yet said ready, since when, the
    // steps and the longest one.
    SCRLLessonPages m_pages;
    bool m_pagesPending = false;
    gint64 m_pagesStartedUs = 0;
    gint64 m_pagesLongestUs = 0;
    int m_pagesSteps = 0;
};
