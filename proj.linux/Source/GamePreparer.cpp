#include "GamePreparer.h"

#include "NSAppDelegate.h"

#include "SCRLGamePreparation.h"
#include "SCRLSceneLauncher.h"
#include "platform/linux/CCHost.h"
#include "platform/linux/EAGLView.h"

#include <algorithm>
#include <cstdio>

namespace {

// The GL view whose context the steps need, when it has one.
engine2d::EAGLView* viewWithContext()
{
    NSAppDelegate* delegate = NSAppDelegate::shared();
    engine2d::EAGLView* view = delegate && delegate->engineStarted() ? delegate->glView() : nullptr;
    return view && view->host() && view->host()->hasGLContext() ? view : nullptr;
}

} // namespace

GamePreparer::GamePreparer()
    : m_preparation(std::make_unique<SCRLGamePreparation>(SCRLSceneLauncher::instance(), [] {
          NSAppDelegate* delegate = NSAppDelegate::shared();
          return delegate && delegate->audioEnginePrepared();
      }))
{
}

GamePreparer::~GamePreparer()
{
    end();
}

void GamePreparer::begin()
{
    if (m_begun)
        return;
    m_begun = true;
    m_source = g_timeout_add(kStepMs, &GamePreparer::onStep, this);
}

bool GamePreparer::ready() const
{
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
    engine2d::EAGLView* view = viewWithContext();
    if (view)
        view->lockOpenGLContext();
    m_preparation->cancel();
    if (view)
        view->unlockOpenGLContext();
}

gboolean GamePreparer::next(unsigned ms)
{
    m_source = g_timeout_add(ms, &GamePreparer::onStep, this);
    return G_SOURCE_REMOVE;
}

gboolean GamePreparer::onStep(gpointer data)
{
    auto* self = static_cast<GamePreparer*>(data);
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
    if (!self->m_preparation->begun())
        self->m_preparation->begin();
    const SCRLGamePreparation::Progress progress = self->m_preparation->step();
    view->unlockOpenGLContext();
    const gint64 spent = g_get_monotonic_time() - began;

    switch (progress) {
    case SCRLGamePreparation::Progress::Worked:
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
    self->m_source = 0;
    return G_SOURCE_REMOVE;
}
