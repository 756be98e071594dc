#pragma once
// The screen the score game and the tuner show in their place when there is
// no sound at all: no audio stream could be opened (no sound device, a
// sound server that refuses every rate, a stream that would not start). A
// game without sound would stand at its start as if it played, and a tuner
// would show "--" as for a silent guitar; this screen says instead, in plain
// words, what cannot run, what the audio system answered and what to check,
// over the score game's own background, with the games' Exit button, which
// leaves through the game listener as the game's own does. The next launch
// tries to open the stream again.
//
// There is one layer for the life of the process (getInstance), holding its
// scene, which holds it.
//
// Threads: main thread only.

#include "JexActionListener.h"
#include "JexLayer.h"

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

    // The screen for the game that could not start, with the audio
    // system's answer ("" when there was none) and the listener its Exit
    // tells. Prints the screen's text, one line, starting "No sound: ".
    engine2d::CCScene* show(Game game, const std::string& answer, VLGameListener* listener);

    // The screen's text: the heading, then what cannot run, what the audio
    // system answered, and what to check.
    static std::vector<std::string> lines(Game game, const std::string& answer);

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
