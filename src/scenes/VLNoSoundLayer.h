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
// There is one layer for the life of the process (getInstance), holding its
// scene, which holds it.
//
// Threads: main thread only.

#include "JexActionListener.h"
#include "JexLayer.h"
#include "VLAudioStream.h"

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

    // The Exit button: prints "No sound screen: Exit was pressed" and tells
    // the listener, when there is one. Other sources are ignored.
    void actionPerformed(JexComponent* source) override;
    void draw() override;

    engine2d::CCScene* getOwnScene() const { return m_scene; }
    VLGameListener* getGameListener() const { return m_gameListener; }
    JexButtonImaged* getExitButton() const { return m_exit; }
    // The labels of the text, in the order of lines().
    const std::vector<engine2d::CCLabelTTF*>& getLabels() const { return m_labels; }

private:
    VLNoSoundLayer();

    engine2d::CCScene* m_scene = nullptr;
    engine2d::CCSprite* m_background = nullptr;
    std::vector<engine2d::CCLabelTTF*> m_labels;
    JexButtonImaged* m_exit = nullptr;
    VLGameListener* m_gameListener = nullptr;
};
