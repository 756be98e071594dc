/*
 * Prepares the score game, and then a lesson's page textures, in small steps on the GLib main
 * loop, so that the window stays responsive meanwhile. One timer, m_source, drives both: onStep
 * advances the game's preparation until it is done and from then on hands over to pagesStep. Each
 * step that works takes the GL context for its own duration and then pauses for at least as long
 * as it took. preparePages may be called at any stage; its pages wait their turn.
 */
#include "GamePreparer.h"

#include "NSAppDelegate.h"

#include "SCRLGameInfo.h"
#include "SCRLGamePreparation.h"
#include "SCRLScene.h"
#include "SCRLSceneLauncher.h"
#include "platform/linux/CCHost.h"
#include "platform/linux/EAGLView.h"
#include "textures/CCTextureCache.h"

#include <algorithm>
#include <cstdio>

namespace {

// The GL view whose context the steps need, when it has one.
engine2d::EAGLView* viewWithContext()
{
    NSAppDelegate* delegate = NSAppDelegate::shared();
    engine2d::EAGLView* view = delegate && delegate->engineStarted() ? delegate->glView() : nullptr;
    // Looked up afresh for each step, because the engine may not have started yet and the window
    // may have gone since the last one.
    return view && view->host() && view->host()->hasGLContext() ? view : nullptr;
}

// The GL context current while it lives, when there is one.
class ContextScope {
public:
    ContextScope() : m_view(viewWithContext())
    {
        if (m_view)
            m_view->lockOpenGLContext();
    }
    ~ContextScope()
    {
        if (m_view)
            m_view->unlockOpenGLContext();
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    bool current() const { return m_view != nullptr; }

private:
    engine2d::EAGLView* m_view;
};

} // namespace

GamePreparer::GamePreparer()
    : m_preparation(std::make_unique<SCRLGamePreparation>(SCRLSceneLauncher::instance(), [] {
          // Asks the delegate at the time of the call; while there is no delegate the audio engine
          // counts as not prepared.
          NSAppDelegate* delegate = NSAppDelegate::shared();
          return delegate && delegate->audioEnginePrepared();
      }))
{
}

GamePreparer::~GamePreparer()
{
    // The timer holds a bare pointer to this object, so it must be removed before the object goes.
    end();
}

void GamePreparer::begin()
{
    // A second timer would overwrite m_source, and end() could then no longer remove the first.
    if (m_begun)
        return;
    m_begun = true;
    m_source = g_timeout_add(kStepMs, &GamePreparer::onStep, this);
}

bool GamePreparer::ready() const
{
    // Counts as ready when nothing can be prepared, so that whoever waits on it is not held up for
    // good.
    return m_unavailable || m_preparation->done();
}

void GamePreparer::end()
{
    if (m_source != 0)
        g_source_remove(m_source);
    m_source = 0;
    if (!m_begun || m_unavailable)
        return;
    // A texture half made is deleted with the context current; once the
    // window (and the context with it) has gone, its GL objects went too.
    ContextScope context;
    m_preparation->cancel();
    m_pagesPending = false;
}

void GamePreparer::preparePages(const SCRLGameInfo& record)
{
    if (m_unavailable)
        return;
    ContextScope context;
    if (!context.current())
        return; // no picture: the game's build reads the pages as it can
    m_pages.prepare(SCRLLessonPages::pageFiles(record));
    m_pagesPending = true;
    m_pagesStartedUs = g_get_monotonic_time();
    m_pagesLongestUs = 0;
    m_pagesSteps = 0;
    // Lets end() clean up even if begin() was never called. A timer already running is kept and
    // reaches the pages once the game is done; otherwise a new one starts, which first completes
    // the game's preparation if that is still open.
    m_begun = true;
    if (m_source == 0)
        m_source = g_timeout_add(kStepMs, &GamePreparer::onStep, this);
}

bool GamePreparer::pagesReady() const
{
    return m_unavailable || m_pages.ready();
}

void GamePreparer::callOffPages()
{
    ContextScope context;
    m_pages.callOff();
    // The timer is left alone: its next pagesStep finds nothing pending and ends it without
    // printing the summary.
    m_pagesPending = false;
}

void GamePreparer::letGoOfPages()
{
    ContextScope context;
    if (!context.current())
        return;
    if (SCRLScene* scene = SCRLSceneLauncher::instance()->getScene())
        scene->letGoOfPages();
    m_pages.letGo();
}

gboolean GamePreparer::pagesStep()
{
    if (!m_pagesPending || m_pages.ready()) {
        if (m_pagesPending)
            std::printf("Lesson pages prepared: %zu pages, %d steps in %lld ms, the longest %.1f ms\n",
                        m_pages.files().size(), m_pagesSteps,
                        static_cast<long long>((g_get_monotonic_time() - m_pagesStartedUs) / 1000),
                        static_cast<double>(m_pagesLongestUs) / 1000.0);
        std::fflush(stdout);
        m_pagesPending = false;
        m_source = 0;
        return G_SOURCE_REMOVE;
    }
    engine2d::EAGLView* view = viewWithContext();
    if (!view)
        return next(kWaitMs);
    const gint64 began = g_get_monotonic_time();
    view->lockOpenGLContext();
    const auto progress =
        engine2d::CCTextureCache::sharedTextureCache()->prepareStep(SCRLGamePreparation::kStripBytes);
    view->unlockOpenGLContext();
    const gint64 spent = g_get_monotonic_time() - began;
    // No work was done, so the next look comes after kWaitMs and the step is left out of the
    // figures.
    if (progress != engine2d::CCTextureCache::PrepareProgress::Worked)
        return next(kWaitMs);
    ++m_pagesSteps;
    m_pagesLongestUs = std::max(m_pagesLongestUs, spent);
    // Microseconds are rounded up to whole milliseconds: a step of 2300 gives (2300 + 999) / 1000
    // = 3 ms, unless kStepMs is longer.
    return next(static_cast<unsigned>(std::max<gint64>(kStepMs, (spent + 999) / 1000)));
}

gboolean GamePreparer::next(unsigned ms)
{
    // The pause changes from step to step, so each one gets a new one-shot timer. Returning
    // G_SOURCE_REMOVE drops the one that just fired; keeping it would leave two running.
    m_source = g_timeout_add(ms, &GamePreparer::onStep, this);
    return G_SOURCE_REMOVE;
}

gboolean GamePreparer::onStep(gpointer data)
{
    auto* self = static_cast<GamePreparer*>(data);
    if (self->m_gameSaid)
        return self->pagesStep();
    NSAppDelegate* delegate = NSAppDelegate::shared();
    if (!delegate || delegate->noPicture()) {
        // Nothing can be shown, so nothing is prepared.
        self->m_unavailable = true;
        self->m_source = 0;
        return G_SOURCE_REMOVE;
    }
    engine2d::EAGLView* view = viewWithContext();
    if (!view)
        return self->next(kWaitMs); // the engine's start has not come yet

    const gint64 began = g_get_monotonic_time();
    view->lockOpenGLContext();
    // Begun here rather than in begin(), because only now is the context sure to be current.
    if (!self->m_preparation->begun())
        self->m_preparation->begin();
    const SCRLGamePreparation::Progress progress = self->m_preparation->step();
    view->unlockOpenGLContext();
    const gint64 spent = g_get_monotonic_time() - began;

    switch (progress) {
    case SCRLGamePreparation::Progress::Worked:
        // Set at the first step that worked, so the time spent waiting for the engine before it is
        // not in the printed total.
        if (self->m_startedUs == 0)
            self->m_startedUs = began;
        self->m_longestUs = std::max(self->m_longestUs, spent);
        // As long a pause as the step took, and never less than kStepMs.
        return self->next(static_cast<unsigned>(std::max<gint64>(kStepMs, (spent + 999) / 1000)));
    case SCRLGamePreparation::Progress::Waiting:
        return self->next(kWaitMs);
    case SCRLGamePreparation::Progress::Done:
        break;
    }
    std::printf("Score game prepared: %d steps in %lld ms, the longest %.1f ms\n", self->m_preparation->steps(),
                static_cast<long long>((g_get_monotonic_time() - self->m_startedUs) / 1000),
                static_cast<double>(self->m_longestUs) / 1000.0);
    std::fflush(stdout);
    self->m_gameSaid = true;
    // The lesson's pages, when a launch asked for them meanwhile.
    return self->pagesStep();
}
