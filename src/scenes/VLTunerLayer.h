#pragma once
// The tuner: a full-window widget layer in a scene of its own, with three
// modes. Mode 0 is the guitar tuner (a meter of the steady pitch of the
// input against the six strings of standard tuning), mode 1 the calibration
// of the audio input latency (a test tone once a second, timed back on the
// input), mode 2 a chord test (a random chord to play, judged every 1.5 s
// from the display peaks). The page opens it in mode 0 or 1; nothing but
// setMode reaches mode 2. It leaves through its exit button, which tells the
// game listener.
//
// Note numbers count semitones with 57 for 440 Hz (the MIDI number minus
// 12); the strings are 28, 33, 38, 43, 47 and 52.
//
// There is one layer for the life of the process (getInstance). It holds its
// scene, and the scene holds it.
//
// Threads: pitchDetected runs on the audio thread and only touches the pitch
// history, which publishes the mean and the steady flag as one pair without
// waiting (VLTunerPitch). Everything else is main thread only.

#include "JexActionListener.h"
#include "JexLayer.h"
#include "TGX_Evaluator.h"
#include "VLTunerPitch.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine2d {
class CCLabelTTF;
class CCScene;
class CCSprite;
}
class JexButtonImaged;
class JexComponent;
class SCRLCanvas;
class VLAudioEngine;
class VLGameListener;

// One peak of the input's spectrum for the displays: the second value is the
// frequency in Hz, the third the magnitude; the others are not read.
struct TunerPeak {
    float first = 0.0f;
    float frequency = 0.0f;
    float magnitude = 0.0f;
    float fourth = 0.0f;
};

class VLTunerLayer : public JexLayer, public JexActionListener, public TGX_PitchListener {
public:
    enum Mode {
        kModeTuner = 0,
        kModeCalibration = 1,
        kModeChordTest = 2,
    };

    // The layer, made on first use (with the process's audio engine, which
    // it joins as pitch listener); every call puts it back in mode 0.
    static VLTunerLayer* getInstance();
    // The layer's scene (through getInstance, so also mode 0).
    static engine2d::CCScene* getScene();

    // Widget clicks: the mode buttons select their mode; the exit button
    // prints "Tuner layer buttonExit was pressed" and, with a listener,
    // "Tuner layer inside gameListener != NULL" and tells it. Other sources
    // are ignored.
    void actionPerformed(JexComponent* source) override;
    // Operations that do nothing and that nothing calls.
    virtual void unusedIntInt(int, int) {}
    virtual void unusedIntBool(int, bool) {}
    virtual void unusedDoubleIntBool(double, int, bool) {}
    // Audio thread: one pitch report (a MIDI number; minus infinity for no
    // pitch) into the history.
    void pitchDetected(double midi) override;

    // The labels, the calibration image and the widgets. Prints its steps;
    // answers false (nothing reads it).
    bool init() override;
    // The widgets, then the display of the mode; once the audio stream was
    // lost, the no-sound screen in the tuner's place instead
    // (showLostSound).
    void draw() override;
    // When the audio stream was lost: the no-sound screen, saying so, with
    // the tuner's listener for its Exit, replaces the tuner; true then.
    bool showLostSound();

    void setGameListener(VLGameListener* listener) { m_gameListener = listener; }
    VLGameListener* getGameListener() const { return m_gameListener; }
    // Prints "Tuner layer setMode", stores the mode and sets pitch detection
    // and what each mode shows (mode 2 switches pitch detection off, any
    // other on; an unknown mode changes nothing else).
    void setMode(int mode);
    int getMode() const { return m_mode; }

    // The displays, one frame each.
    void drawTuner();
    void drawCalibration();
    void drawChordTest();
    // A tuner driven by the display peaks in place of the pitch reports;
    // nothing calls it.
    void drawStringTuner();

    // The string whose pitch is nearest (0..5): distances are the
    // differences truncated toward zero, ties go to the lower string; -1 when
    // none is nearer than 120 semitones (or the pitch is not a number).
    int nearestString(float pitch) const;
    // Where the pitch lies on the meter's scale, 0..1, the strings 0.2 apart:
    // 0 below the lowest string, 1 at or above the highest.
    float stringScalePosition(float pitch) const;
    // Shows the text in the two centre labels.
    void setStringLabels(const char* text);

    // Where the displays draw (the engine's primitives unless a test gives
    // its own; not owned).
    void setCanvas(SCRLCanvas* canvas) { m_canvas = canvas; }
    // The clock of the calibration and the chord test, in milliseconds
    // (monotonicMillis unless a test gives its own).
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // The random numbers that choose chords (rand unless a test gives its
    // own).
    void setRandom(std::function<int()> random) { m_random = std::move(random); }
    // Fills the display peaks each frame (the audio engine's
    // fillDisplayData, which leaves them as they are, unless a test gives its
    // own).
    void setPeakSource(std::function<void(std::vector<TunerPeak>&)> source) { m_peakSource = std::move(source); }

    // State for the host and tests.
    engine2d::CCScene* getOwnScene() const { return m_scene; }
    bool isReady() const { return m_ready; }
    engine2d::CCLabelTTF* getNameLabel() const { return m_nameLabel; }
    engine2d::CCLabelTTF* getNoteLabel() const { return m_noteLabel; }
    engine2d::CCLabelTTF* getMarkerLabel() const { return m_markerLabel; }
    engine2d::CCLabelTTF* getChordTitle() const { return m_chordTitle; }
    engine2d::CCSprite* getCalibrationText() const { return m_calibrationText; }
    JexButtonImaged* getTunerButton() const { return m_tunerButton; }
    JexButtonImaged* getCalibrationButton() const { return m_calibrationButton; }
    JexButtonImaged* getChordButton() const { return m_chordButton; }
    JexButtonImaged* getExitButton() const { return m_buttonExit; }
    const VLTunerPitch& pitchHistory() const { return m_pitch; }
    float getDeviation() const { return m_deviation; }
    float getShownPitch() const { return m_shownPitch; }
    int getTunedString() const { return m_tunedString; }
    float getTunedFlash() const { return m_tunedFlash; }
    bool isStringTuned(int string) const { return m_stringTuned[string]; }
    int getLatencySampleCount() const { return m_latencySampleCount; }
    int getChordCountdown() const { return m_chordCountdown; }
    int getChordNoteCount() const { return m_chordNoteCount; }
    int getChordNote(int index) const { return m_chordNotes[index]; }
    float getNoteEnergy(int note) const { return m_noteEnergy[note]; }
    const std::vector<float>& getNoteHistory() const { return m_noteHistory; }

    static constexpr int kStrings = 6;
    static constexpr int kLatencyRing = 8;
    // The centre label's size for the note name and the calibration's
    // figure.
    static constexpr float kNameFontSize = 48.0f;
    // What the calibration shows in its figure's place from its opening
    // until it has measured a figure of its own (a figure of an earlier
    // opening, on another stream or another rate, is not this one's), and
    // the smaller size that fits the word in the label's box.
    static constexpr const char* kMeasuringText = "Measuring\u2026";
    static constexpr float kMeasuringFontSize = 30.0f;
    static constexpr int kMaxChordNotes = 5;
    static constexpr int kNotes = 128;

private:
    VLTunerLayer();

    void initChordTest();
    void initTuner();
    void initWidgets();
    // Lays the widgets out for the layer's size (every frame of the tuner
    // and of the calibration).
    void layoutRootPanel();
    // Sets the widget layout size to the layer's size and lays the widgets
    // out: at construction and at every mode change, so that an opening's
    // first frame already has them in place.
    void layoutWidgets();
    void fillPeaks();
    int64_t now() const;
    int nextRandom() const;
    void chooseChord();
    static void setLabelOpacity(engine2d::CCLabelTTF* label, int opacity);

    int m_chordPeriod = 0;
    bool m_ready = false;
    JexButtonImaged* m_tunerButton = nullptr;
    JexButtonImaged* m_calibrationButton = nullptr;
    JexButtonImaged* m_chordButton = nullptr;
    JexButtonImaged* m_buttonExit = nullptr;
    engine2d::CCScene* m_scene = nullptr;
    VLGameListener* m_gameListener = nullptr;
    int m_mode = kModeChordTest;
    double m_latencySamples[kLatencyRing] = {};
    int m_latencySampleCount = 0;
    int m_lastToneSecond = 0;
    engine2d::CCLabelTTF* m_nameLabel = nullptr;
    engine2d::CCLabelTTF* m_noteLabel = nullptr;
    engine2d::CCLabelTTF* m_markerLabel = nullptr;
    engine2d::CCSprite* m_calibrationText = nullptr;
    std::vector<float> m_noteHistory;
    VLTunerPitch m_pitch;
    int m_stringPitches[kStrings] = {28, 33, 38, 43, 47, 52};
    float m_deviation = -100.0f;
    float m_shownPitch = 0.0f;
    int m_tunedString = -1;
    float m_tunedFlash = 0.0f;
    bool m_stringTuned[kStrings] = {};
    std::vector<TunerPeak> m_peaks;
    engine2d::CCLabelTTF* m_chordTitle = nullptr;
    int m_chordCountdown = 50;
    int m_chordNotes[kMaxChordNotes] = {};
    int m_chordNoteCount = 0;
    float m_noteEnergy[kNotes] = {};

    VLAudioEngine* m_engine = nullptr;
    SCRLCanvas* m_canvas = nullptr;
    std::function<int64_t()> m_clock;
    std::function<int()> m_random;
    std::function<void(std::vector<TunerPeak>&)> m_peakSource;
};
