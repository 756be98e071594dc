// Where a take of the score game stands, worked out from the scene's flags;
// the frame tick dispatches on it every frame. Also the size the game's own
// engine scene is given when the window has none yet.
#pragma once

#include "cocoa/CCGeometry.h"

enum SCRLSceneState : int {
    kSCRLStateLoading = 0,
    kSCRLStateResetPending = 1,
    kSCRLStatePlaying = 2,
    kSCRLStateIdle = 3,
    kSCRLStateOptionsOpen = 4,
    kSCRLStateFinished = 5,
};

struct SCRLSceneFlags {
    bool viewReady = false;
    bool loading = false;
    bool finished = false;
    bool playing = false;
    bool optionsShown = false;
};

// The first rule that matches decides: the view not ready (reset pending)
// wins over everything, then loading, finished, playing, options open;
// otherwise idle.
constexpr int sceneStateFor(const SCRLSceneFlags& flags)
{
    if (!flags.viewReady)
        return kSCRLStateResetPending;
    if (flags.loading)
        return kSCRLStateLoading;
    if (flags.finished)
        return kSCRLStateFinished;
    if (flags.playing)
        return kSCRLStatePlaying;
    if (flags.optionsShown)
        return kSCRLStateOptionsOpen;
    return kSCRLStateIdle;
}

// The game scene's size: a width below 100 points (the director has no
// window yet, say) becomes 1024 x 768; any other size stays.
inline engine2d::CCSize gameSceneSizeFor(const engine2d::CCSize& size)
{
    if (size.width < 100.0f)
        return engine2d::CCSize(1024.0f, 768.0f);
    return size;
}
