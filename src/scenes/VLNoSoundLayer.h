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
// The same layer shows, while a launch waits, what it waits on, how long it
// has waited (counted up by every frame), and Exit, which stops the wait:
// the window keeps drawing and answering meanwhile, and the launch then
// gives way to the game or to the no-sound screen.
//   - The lesson's files: "Opening TITLE", what is being fetched ("fetching
//     the lesson, 2 of 3 files") and the progress of the file under way,
//     drawn as the download progress layer draws it (VLDownloadProgress).
//   - The score game's preparation, with what it waits on: its sounds,
//     while their sample banks are still being decoded (a lesson launched
//     right after start-up: "Loading the sounds…"), the game itself, once
//     they are decoded but the game is still being built ("Preparing the
//     game…"), and the lesson's pages, while their images are still being
//     made ("Preparing the lesson's pages…"); and that the lesson starts
//     once that is done.
//   - The sound server: that the game starts as soon as it answers, and
//     what the start waits behind, when it waits behind an earlier start or
//     close of the stream ("the sound is still busy with an earlier start
//     (2 s)").
//
// Text is broken into lines between words by the layer itself, to fit its
// width (the engine's own breaking may put a comma or a stop at the head
// of a line).
//
// There is one layer for the life of the process (getInstance), holding its
// scene, which holds it.
//
// Threads: main thread only.

#include "JexActionListener.h"
#include "JexLayer.h"
#include "VLAudioStream.h"

#include <chrono>
#include <functional>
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
        kCalibration,  // the tuner in its calibration mode
    };

    // The screen the layer shows: the one saying there is no sound, or a
    // waiting screen (the sound server's, the fetch's, the preparation's).
    enum class Screen { NoSound, SoundServer, Fetching, Preparing };
    // What the preparation's screen says it waits on.
    enum class Preparing { Sounds, Game, Pages };

    // The fetching screen's words: its heading ("Opening Study in A
    // Minor") and what is fetched ("fetching the lesson, 2 of 3 files").
    struct FetchWords {
        std::string heading;
        std::string what;
        bool operator==(const FetchWords&) const = default;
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
    // What the start waits behind, in words ("" for nothing): said after
    // the count of seconds; a change is printed, one line.
    void setBusyWords(const std::string& words);
    // Its text after `seconds` of waiting: the heading, what starts when,
    // how long it has waited (and what the start waits behind, when it
    // does), and what Exit does.
    static std::vector<std::string> waitingLines(Game game, int seconds, const std::string& busyWords = {});

    // The screen that waits for a lesson's files, with the listener its
    // Exit tells. Prints its words, one line: "HEADING: WHAT".
    engine2d::CCScene* showFetching(const FetchWords& words, VLGameListener* listener);
    // New words (printed, one line, when they changed) and the share of the
    // file under way that has arrived (0 to 1).
    void setFetching(const FetchWords& words, float fraction);
    // Its text after `seconds`: the heading, what is fetched, nothing where
    // the progress bar is drawn, how long it has waited and what Exit does.
    static std::vector<std::string> fetchingLines(const FetchWords& words, int seconds);
    float fetchFraction() const { return m_fetchFraction; }

    // The screen that waits for the score game's preparation, saying what
    // it waits on, with the listener its Exit tells. Prints its text, one
    // line, starting "Loading the sounds: ", "Preparing the game: " or
    // "Preparing the pages: ".
    engine2d::CCScene* showPreparing(Preparing what, VLGameListener* listener);
    // What the preparation waits on now, while its screen shows: a change
    // puts its words in place and prints its line, once; the count of
    // seconds goes on.
    void setPreparing(Preparing what);
    // Its text after `seconds`: the heading, what starts when, how long it
    // has waited and what Exit does.
    static std::vector<std::string> preparingLines(Preparing what, int seconds);

    // The screen that shows, and what the preparation's says it waits on.
    Screen screen() const { return m_screen; }
    Preparing preparing() const { return m_preparing; }

    // The text broken into lines between words ('\n'), each at most `width`
    // wide as `lineWidth` measures it; a word wider than that stands alone
    // on its line. Text that fits is left as it is.
    static std::string wrapBetweenWords(const std::string& text, float width,
                                        const std::function<float(const std::string&)>& lineWidth);

    // The Exit button: prints which screen's Exit was pressed ("No sound
    // screen: Exit was pressed"; on the waiting screens "Sound wait
    // screen", "Fetch wait screen", and for the preparation "Sounds wait
    // screen", "Game wait screen" or "Pages wait screen") and tells the
    // listener, when there is one. Other sources are ignored.
    void actionPerformed(JexComponent* source) override;
    void draw() override;

    engine2d::CCScene* getOwnScene() const { return m_scene; }
    VLGameListener* getGameListener() const { return m_gameListener; }
    JexButtonImaged* getExitButton() const { return m_exit; }
    // The labels of the text, in the order of lines() (broken into lines
    // between words).
    const std::vector<engine2d::CCLabelTTF*>& getLabels() const { return m_labels; }
    // A label's text as one line (its line breaks as spaces).
    std::string labelText(size_t index) const;

private:
    VLNoSoundLayer();
    // Puts the text's lines into the labels, lays the screen out and
    // prints `said`.
    void setText(const std::vector<std::string>& text, const std::string& said);
    // Puts one line of text into a label, broken between words.
    void setLabel(size_t index, const std::string& text);
    void showWaitingScreen(VLGameListener* listener, Screen screen);

    engine2d::CCScene* m_scene = nullptr;
    engine2d::CCSprite* m_background = nullptr;
    std::vector<engine2d::CCLabelTTF*> m_labels;
    JexButtonImaged* m_exit = nullptr;
    VLGameListener* m_gameListener = nullptr;
    // The screen that shows; the waiting screen: for which game, what the
    // preparation waits on, since when, the seconds its text says, what the
    // start waits behind, and the fetch's words and progress.
    Screen m_screen = Screen::NoSound;
    Preparing m_preparing = Preparing::Sounds;
    Game m_waitingGame = kScoreGame;
    std::chrono::steady_clock::time_point m_waitingSince;
    int m_waitedSaid = 0;
    std::string m_busyWords;
    FetchWords m_fetchWords;
    float m_fetchFraction = 0.0f;
    // A label of each line's font, measuring text for the line breaks.
    std::vector<engine2d::CCLabelTTF*> m_measures;
};
