#pragma once
// The score game's display layer: the widget host layer that holds the
// scene's control panel, and on top of the widgets what the scene reports
// each frame: a coloured box over each evaluated note head (beneath the
// widgets), the input level bar along the bottom, two level meters at the
// left and right edges with a metronome and a microphone icon, a play or
// pause icon that fades out in the middle, and at the end of a take the
// score and accuracy texts. It owns the dynamic layer (cursor, loop
// brackets, evaluation marks) as a child and forwards those calls to it.
//
// Coordinates: the scene scrolls by moving its camera and tells the layer
// the offset; what stays at a fixed place on screen is drawn relative to
// the visible area, whose lower-left corner is (-scrollX, scrollY). Layout
// rectangles (pixels downward from the page top) become y' = H - y.
//
// Threads: setNoteResult, addMarkRow, markProgress, syncMarkCursor and
// removeMarkRow with a note key may run on the evaluator's thread (results
// are atomic, marks are locked inside the dynamic layer); everything else
// runs on the main thread. setTracks and setLayout run while a lesson loads
// and must not overlap setNoteResult.

#include "JexLayer.h"
#include "SCRLCanvas.h"
#include "SCRLDynamicLayer.h"
#include "SCRLNoteResults.h"

#include "ccTypes.h"

#include <functional>
#include <vector>

class ScoreLayout;
namespace engine2d {
class CCLabelTTF;
class CCSprite;
class CCSpriteBatchNode;
}

class SCRLPresentationLayer : public JexLayer {
public:
    // Sounds one note of the star arpeggio (pitch, velocity); the scene
    // hands it to its synthesizer.
    using StarSound = std::function<void(int pitch, int velocity)>;

    struct NoteMarkSprites {
        int key = 0;
        engine2d::CCSprite* correct = nullptr;
        engine2d::CCSprite* incorrect = nullptr;
        int shown = 0;
    };

    // The sprite batches and the four icons (opacity 0), scaled to the
    // window width.
    explicit SCRLPresentationLayer(const engine2d::CCSize& size);
    ~SCRLPresentationLayer() override;

    // The dynamic layer, the score and accuracy labels and the stars.
    bool init() override;
    void setPosition(float x, float y) override;
    void draw() override;
    virtual void moveTo(const engine2d::CCPoint& point);

    // Set-up (main thread).
    void setLayout(ScoreLayout* layout);
    void setTracks(const ScoreTrackSet& set);
    // Nothing when unchanged; else the dynamic layer's offset (0, y) and
    // the widgets' scroll offset.
    void setScrollOffset(int x, int y);
    void resize(engine2d::CCSize size);
    void relayout();
    void setPlaying(bool playing);

    // Per tick (main thread).
    void setCursor(int x, int top, int bottom, int spare);
    void setLoopStartMarker(int x, int top, int bottom, int spare);
    void setLoopEndMarker(int x, int top, int bottom, int spare);
    void setCursorVisible(bool visible);
    void setMarksVisible(bool visible);
    void setLoopStartVisible(bool visible);
    void setLoopEndVisible(bool visible);
    void setResultBoxesEnabled(bool enabled) { m_resultBoxesEnabled = enabled; }
    void setInputLevel(float level) { m_inputLevel = level; }
    // true: the next frame draws the tall bar once.
    void flashInputLevel(bool flash);
    void setLevels(int a, int b, float fill1, float fill2);
    // One tick of the star animation.
    void updateStars(double unused);
    // The animations stepped for `ticks` ticks of 0.01 s (the time since the
    // last step over 0.01 s): the stars, and the play and pause icons'
    // fades, which draw only shows.
    void advance(float ticks);
    void showAccuracy(int hits, int total, double unused);

    // Results (setNoteResult and the mark calls with a key: any thread).
    void setNoteResult(int key, int result);
    void clearResultsFrom(double beat);
    void clearResults();
    void addMarkRow(int key, float y, float h);
    void markProgress(int key, bool correct);
    void syncMarkCursor();
    void removeMarkRow(int key);

    // Kept for debugging and later use; the program does not call them.
    void setDebugOverlays(bool on);
    void showNoteMark(int key, int verdict);
    void setResultsForKeys(const std::vector<int>& keys, int value);
    void setBox(int key, float y, float h, float x);

    void setStarSound(StarSound sound) { m_starSound = std::move(sound); }
    // Where the layer and its dynamic layer draw (tests record it).
    void setCanvas(SCRLCanvas* canvas);

    // How many frames have drawn the layer so far: a picture set up after
    // the count was read is on screen once it has grown.
    unsigned framesDrawn() const { return m_framesDrawn; }

    // The texts of showAccuracy, with the percentage the result post sends
    // (truncated): "77%" and "7 out of 9 = 77%" for 7 of 9; a total of 0
    // gives "0%" and "0 out of 0 = 0%".
    static void accuracyTexts(int hits, int total, std::string* score, std::string* accuracy);
    // The colour of a result box.
    static engine2d::ccColor4F boxColor(int result);

    // Readers for the scene and tests.
    SCRLDynamicLayer* getDynamicLayer() const { return m_dynamicLayer; }
    SCRLNoteResults& results() { return m_results; }
    engine2d::CCSize getSize() const { return m_size; }
    engine2d::CCPoint getScroll() const { return engine2d::CCPoint(m_scrollX, m_scrollY); }
    float getPlayFade() const { return m_playFade; }
    float getPauseFade() const { return m_pauseFade; }
    float getLevel1() const { return m_level1; }
    float getLevel2() const { return m_level2; }
    float getStarsShown() const { return m_starsShown; }
    float getStarsTarget() const { return m_starsTarget; }
    bool isStarsAnimating() const { return m_starsAnimating; }
    void setStarsEnabled(bool enabled) { m_starsEnabled = enabled; }
    int getResultFilter() const { return m_resultFilter; }
    engine2d::CCLabelTTF* getScoreLabel() const { return m_scoreLabel; }
    engine2d::CCLabelTTF* getAccuracyLabel() const { return m_accuracyLabel; }
    engine2d::CCSprite* getPlayIcon() const { return m_playIcon; }
    engine2d::CCSprite* getPauseIcon() const { return m_pauseIcon; }
    engine2d::CCSprite* getMetronomeIcon() const { return m_metronomeIcon; }
    engine2d::CCSprite* getMicIcon() const { return m_micIcon; }
    engine2d::CCSprite* getStar(int i) const { return m_stars[i]; }
    const std::vector<NoteMarkSprites>& getNoteMarks() const { return m_noteMarks; }

private:
    void createNoteMarks();
    void scaleIcons();
    void drawResultBoxes();
    void drawMeter(float left, float level, float fill, engine2d::CCSprite* icon);
    void drawFading(engine2d::CCSprite* icon, float fade);
    void fade(engine2d::CCSprite* icon, float* value, float ticks);
    // Part of a tick (at most one) of the stars.
    void stepStars(float part);

    int m_resultFilter = 0;
    SCRLDynamicLayer* m_dynamicLayer = nullptr;
    ScoreLayout* m_layout = nullptr;
    engine2d::CCSize m_size;
    bool m_playing = false;
    bool m_starsEnabled = false;
    SCRLNoteResults m_results;
    bool m_starsAnimating = false;
    float m_starsShown = 0.0f;
    float m_starsTarget = 0.0f;
    int m_nextStarSound = 0;
    int m_chordSpread[5] = {0, 4, 7, 12, 16};
    float m_inputLevel = 0.0f;
    engine2d::CCLabelTTF* m_scoreLabel = nullptr;
    engine2d::CCLabelTTF* m_accuracyLabel = nullptr;
    std::vector<NoteMarkSprites> m_noteMarks;
    engine2d::CCSprite* m_stars[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    engine2d::CCSprite* m_metronomeIcon = nullptr;
    engine2d::CCSprite* m_micIcon = nullptr;
    engine2d::CCSprite* m_playIcon = nullptr;
    engine2d::CCSprite* m_pauseIcon = nullptr;
    float m_scrollX = 0.0f;
    float m_scrollY = 0.0f;
    bool m_resultBoxesEnabled = true;
    engine2d::CCSpriteBatchNode* m_correctBatch = nullptr;
    engine2d::CCSpriteBatchNode* m_incorrectBatch = nullptr;
    engine2d::CCSpriteBatchNode* m_starBatch = nullptr;
    float m_level1 = 0.0f;
    float m_level2 = 0.0f;
    float m_fill1 = 0.0f;
    float m_fill2 = 0.0f;
    bool m_tallBarOnce = false;
    unsigned m_framesDrawn = 0;
    float m_playFade = 0.0f;
    float m_pauseFade = 0.0f;
    StarSound m_starSound;
    SCRLCanvas* m_canvas;
};
