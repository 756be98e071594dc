// A fake of what the score game's tick drives: the view, the navigator's
// target, the widgets and the countdown clock, all recorded; the beat comes
// from the test. No GL and no audio, so the ThreadSanitizer pass can use it.
#pragma once

#include "SCRLCountdownClock.h"
#include "SCRLTickMachine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scenestest {

struct ControlsCall {
    bool active;
    bool playing;
    bool optionsOpen;
    bool operator==(const ControlsCall&) const = default;
};

struct EvaluationCall {
    char kind;  // 's' started, 'o' onset, 'p' pitch
    int noteId;
    int value;
    bool operator==(const EvaluationCall&) const = default;
};

class FakeTickHost : public scrl::TickHost {
public:
    bool shown = true;
    double beat = 0.0;
    uint32_t moves = 0;  // the player's moves count: the test adds one for each control that moves it
    scrl::ViewPoint view;
    scrl::ViewPoint target;
    float scoreBottom = 500.0f;  // maxScroll
    // The countdown clock, on a time the test moves.
    double fakeNow = 0.0;
    bool clockOn = false;
    double clockTarget = scrl::kIdleClockTarget;
    void startClock(double seconds)
    {
        clockTarget = fakeNow + seconds;
        clockOn = true;
    }
    void resetClock()
    {
        clockOn = false;
        clockTarget = scrl::kIdleClockTarget;
    }

    // Records.
    std::vector<scrl::ViewPoint> scrolls;
    std::vector<ControlsCall> controls;
    std::vector<EvaluationCall> evaluation;
    std::vector<double> loopPasses;  // the loop start each loopCameRound was given
    std::vector<int> countInDigits;
    std::vector<double> musicInAt;  // the beats the music was told to come in at
    std::vector<int> countdownDigits;  // each showCountdown, the digit shown (0: hidden)
    std::vector<double> followedBeats;  // the beat each followBeat was given
    std::vector<double> shownBeats;     // the beat each showPosition was given
    int follows = 0;
    float followedTicks = 0.0f;  // the ticks the navigator and the display were stepped by
    float shownTicks = 0.0f;
    int loopSeeks = 0;
    int loopClears = 0;
    int accuracies = 0;
    int lastHits = -1;
    int lastCount = -1;
    int rootEnables = 0;
    int expiries = 0;
    int submissions = 0;
    std::function<void()> onExpired;     // what clockExpired does (the scene plays)
    std::function<void()> onSubmit;
    std::function<void()> onLoopStart;  // what seekToLoopStart does besides counting

    bool gameSceneShown() override { return shown; }
    double currentBeat() override { return beat; }
    uint32_t playerMoves() override { return moves; }
    scrl::ViewPoint viewPosition() override { return view; }
    void scrollScoreTo(float x, float y) override
    {
        view = {x, y};
        scrolls.push_back(view);
    }
    float maxScroll() override { return scoreBottom; }
    scrl::ViewPoint followBeat(double at, float ticks) override
    {
        followedBeats.push_back(at);
        ++follows;
        followedTicks += ticks;
        return target;
    }
    void showPosition(double at, float ticks) override
    {
        shownBeats.push_back(at);
        shownTicks += ticks;
    }
    void showRange() override {}
    void showCountInDigit(int digit) override { countInDigits.push_back(digit); }
    void musicCameIn(double at) override { musicInAt.push_back(at); }
    void seekToLoopStart() override
    {
        ++loopSeeks;
        ++moves;
        if (onLoopStart)
            onLoopStart();
    }
    void loopCameRound(double loopStartBeat) override { loopPasses.push_back(loopStartBeat); }
    void clearSequencerLoop() override { ++loopClears; }
    void setScrollTarget(float y) override { target.y = y; }
    void showControls(bool active, bool playing, bool optionsOpen) override
    {
        controls.push_back({active, playing, optionsOpen});
    }
    void showAccuracy(int hits, int count, double) override
    {
        ++accuracies;
        lastHits = hits;
        lastCount = count;
    }
    void enableRootPanel() override { ++rootEnables; }
    bool clockRunning() override { return clockOn; }
    double clockRemaining() override { return clockTarget - fakeNow; }
    void showCountdown() override { countdownDigits.push_back(scrl::countdownDigit(clockRemaining())); }
    void clockExpired() override
    {
        ++expiries;
        if (onExpired)
            onExpired();
    }
    void submitResults() override
    {
        ++submissions;
        if (onSubmit)
            onSubmit();
    }
    void noteStarted(int noteId) override { evaluation.push_back({'s', noteId, 0}); }
    void onsetResult(int noteId, int storedResult) override { evaluation.push_back({'o', noteId, storedResult}); }
    void pitchResult(int noteId, bool correct) override { evaluation.push_back({'p', noteId, correct ? 1 : 0}); }
};

} // namespace scenestest
