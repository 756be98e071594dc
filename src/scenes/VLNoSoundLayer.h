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
//   - The score game's sounds, while their sample banks are still being
//     decoded (a lesson launched right after start-up): "Loading the
//     sounds…", and that the lesson starts once they are loaded.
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

    // The screen that waits for the lesson's sounds (their sample banks),
    // with the listener its Exit tells. Prints its text, one line, starting
    // "Loading the sounds: ".
    engine2d::CCScene* showLoadingSounds(VLGameListener* listener);
    // Its text after `seconds`: the heading, what starts when, how long it
    // has waited and what Exit does.
    static std::vector<std::string> loadingSoundsLines(int seconds);

    // Whether a waiting screen shows (rather than the no-sound screen), and
    // whether it is the fetch's, or the sounds'.
    bool waiting() const { return m_waiting; }
    bool fetching() const { return m_waiting && m_fetching; }
    bool loadingSounds() const { return m_waiting && m_loadingSounds; }

    // The text broken into lines between words ('\n'), each at most `width`
    // wide as `lineWidth` measures it; a word wider than that stands alone
    // on its line. Text that fits is left as it is.
    static std::string wrapBetweenWords(const std::string& text, float width,
                                        const std::function<float(const std::string&)>& lineWidth);

    // The Exit button: prints "No sound screen: Exit was pressed" (on the
    // waiting screen "Sound wait screen: Exit was pressed") and tells the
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
    void showWaitingScreen(VLGameListener* listener, bool fetching, bool loadingSounds = false);

    engine2d::CCScene* m_scene = nullptr;
    engine2d::CCSprite* m_background = nullptr;
    std::vector<engine2d::CCLabelTTF*> m_labels;
    JexButtonImaged* m_exit = nullptr;
    VLGameListener* m_gameListener = nullptr;
    // The waiting screen: for which game (or the fetch), since when, the
    // seconds its text says, what the start waits behind, and the fetch's
    // words and progress.
    bool m_waiting = false;
    bool m_fetching = false;
    bool m_loadingSounds = false;
    Game m_waitingGame = kScoreGame;
    std::chrono::steady_clock::time_point m_waitingSince;
    int m_waitedSaid = 0;
    std::string m_busyWords;
    FetchWords m_fetchWords;
    float m_fetchFraction = 0.0f;
    // A label of each line's font, measuring text for the line breaks.
    std::vector<engine2d::CCLabelTTF*> m_measures;
};
