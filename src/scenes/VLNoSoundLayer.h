#pragma once
// The screen the score game and the tuner show in their place when there is
// no sound: no audio stream could be opened (no sound device, an output but
// no input, a sound server that refuses the stream or does not answer), or
// the stream went away while the game ran (the sound server stopped,
// restarted or hung). A game without sound would stand still as if it
// played, and a tuner would show "--" as for a silent guitar; this screen
// says instead, in plain words, what cannot run or what stopped, what the
// audio system answered and what to check, over the score game's own
// background, with the games' Exit button, which leaves through the game
// listener as the game's own does. The next launch opens the stream afresh.
//
// The same layer shows, while a launch waits for the sound server to
// answer, that the game starts as soon as it does, how long it has waited
// (counted up by every frame), and Exit, which stops the wait: the window
// keeps drawing and answering meanwhile, and the launch then gives way to
// the game or to the no-sound screen.
//
// There is one layer for the life of the process (getInstance), holding its
// scene, which holds it.
//
// Threads: main thread only.

#include "JexActionListener.h"
#include "JexLayer.h"
#include "VLAudioStream.h"

#include <chrono>
#include <string>
#include <vector>

namespace engine2d {
class CCLabelTTF;
class CCScene;
class CCSprite;
}
class JexButtonImaged;
class JexComponent;
class VLGameListener;

class VLNoSoundLayer : public JexLayer, public JexActionListener {
public:
    enum Game {
        kScoreGame,
        kTuner,
    };

    static VLNoSoundLayer* getInstance();

    // The screen for the game that has no sound: why (the stream's fault),
    // the audio system's answer ("" when there was none), whether a take
    // under way was dropped when the sound went, and the listener its Exit
    // tells. Prints the screen's text, one line, starting "No sound: " (or
    // "Sound lost: " when the sound went during the game).
    engine2d::CCScene* show(Game game, AudioStreamFault fault, const std::string& answer, VLGameListener* listener,
                            bool takeDropped = false);

    // The screen's text: the heading, then what cannot run or what stopped
    // (and what became of the take), what the audio system answered, and
    // what to check.
    static std::vector<std::string> lines(Game game, AudioStreamFault fault, const std::string& answer,
                                          bool takeDropped = false);

    // The screen that waits for the sound server, for the game that waits,
    // with the listener its Exit tells. Prints its text, one line, starting
    // "Waiting for the sound server: ".
    engine2d::CCScene* showWaiting(Game game, VLGameListener* listener);
    // Its text after `seconds` of waiting: the heading, what starts when,
    // how long it has waited, and what Exit does.
    static std::vector<std::string> waitingLines(Game game, int seconds);
    // Whether the waiting screen shows (rather than the no-sound screen).
    bool waiting() const { return m_waiting; }

    // The Exit button: prints "No sound screen: Exit was pressed" (on the
    // waiting screen "Sound wait screen: Exit was pressed") and tells the
    // listener, when there is one. Other sources are ignored.
    void actionPerformed(JexComponent* source) override;
    void draw() override;

    engine2d::CCScene* getOwnScene() const { return m_scene; }
    VLGameListener* getGameListener() const { return m_gameListener; }
    JexButtonImaged* getExitButton() const { return m_exit; }
    // The labels of the text, in the order of lines().
    const std::vector<engine2d::CCLabelTTF*>& getLabels() const { return m_labels; }

private:
    VLNoSoundLayer();
    // Puts the text's lines into the labels, lays the screen out and
    // prints `said`.
    void setText(const std::vector<std::string>& text, const std::string& said);

    engine2d::CCScene* m_scene = nullptr;
    engine2d::CCSprite* m_background = nullptr;
    std::vector<engine2d::CCLabelTTF*> m_labels;
    JexButtonImaged* m_exit = nullptr;
    VLGameListener* m_gameListener = nullptr;
    // The waiting screen: for which game, since when, and the seconds its
    // text says.
    bool m_waiting = false;
    Game m_waitingGame = kScoreGame;
    std::chrono::steady_clock::time_point m_waitingSince;
    int m_waitedSaid = 0;
};
