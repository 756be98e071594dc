/*
 * Turns the state the scene reports into rectangles on a canvas and into positions and opacities
 * of sprites and labels. Setters only store values or pass them to the dynamic layer, advance
 * moves the star and fade animations on by elapsed time, and draw shows whatever the fields hold
 * at that moment. The constructor makes the batches and icons, while init makes the dynamic layer,
 * labels and stars. The forwarding calls without a null check therefore need init to have run,
 * whereas setCanvas, setLayout, setScrollOffset and clearResults also work before it.
 */
#include "SCRLPresentationLayer.h"

#include "LayoutNote.h"
#include "SCRLResultSubmission.h"
#include "ScoreLayout.h"

#include "label_nodes/CCLabelTTF.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace engine2d;

namespace {

constexpr unsigned kBatchCapacity = 29;
// Per tick of 0.01 s: the play and pause icons fade from 0.5 to 0 in half a
// second, the stars come up at 0.08 of a star.
constexpr float kFadePerTick = 0.01f;
constexpr float kStarsPerTick = 0.08f;

// Returns null after logging when the image cannot be loaded, so every user of an icon checks for
// null. The sprite starts invisible and gets its opacity from the drawing code.
CCSprite* iconSprite(const char* path)
{
    CCSprite* sprite = CCSprite::create(path);
    if (!sprite) {
        std::printf("SCRLPresentationLayer: cannot load %s\n", path);
        return nullptr;
    }
    sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    sprite->setOpacity(0);
    return sprite;
}

CCSpriteBatchNode* batch(const char* path)
{
    CCSpriteBatchNode* node = CCSpriteBatchNode::create(path, kBatchCapacity);
    if (!node) {
        std::printf("SCRLPresentationLayer: cannot load %s\n", path);
    }
    return node;
}

// Converts an opacity computed as a float. Values over 255 wrap, 300 becoming 44, which is why
// stepStars picks 255 itself once a star is full.
std::uint8_t opacityByte(float value)
{
    // Truncated and kept in one byte, as an 8-bit opacity is.
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

} // namespace

SCRLPresentationLayer::SCRLPresentationLayer(const CCSize& size)
    : JexLayer(size), m_size(size), m_canvas(SCRLCanvas::engine())
{
    m_correctBatch = batch("VLOne/Symbols/correct.png");
    m_incorrectBatch = batch("VLOne/Symbols/incorrect.png");
    m_starBatch = batch("VLOne/Symbols/star.png");
    for (CCSpriteBatchNode* node : {m_correctBatch, m_incorrectBatch, m_starBatch}) {
        if (node) {
            addChild(node);
        }
    }
    m_metronomeIcon = iconSprite("VLOne/Symbols/icon_metro.png");
    m_micIcon = iconSprite("VLOne/Symbols/icon_mic.png");
    m_playIcon = iconSprite("VLOne/Symbols/icon_play.png");
    m_pauseIcon = iconSprite("VLOne/Symbols/icon_pause.png");
    for (CCSprite* icon : {m_metronomeIcon, m_micIcon, m_playIcon, m_pauseIcon}) {
        if (icon) {
            addChild(icon);
        }
    }
    scaleIcons();
}

SCRLPresentationLayer::~SCRLPresentationLayer() = default;

void SCRLPresentationLayer::scaleIcons()
{
    // All four follow the metronome icon's width, so they keep one size.
    const float m = m_metronomeIcon ? m_metronomeIcon->getContentSize().width : 0.0f;
    // Without the metronome icon there is no width to divide by, so the icons keep the scale they
    // have.
    if (m <= 0.0f) {
        return;
    }
    const float W = m_size.width;
    for (CCSprite* icon : {m_metronomeIcon, m_micIcon}) {
        if (icon) {
            // With a window 1000 wide and a metronome image 200 wide the scale is 0.8, which makes
            // that icon 160 wide and fits it inside the 200 wide meter strip. The play and pause
            // icons get 1.8 by the same sum.
            icon->setScale(0.16f * W / m);
        }
    }
    for (CCSprite* icon : {m_playIcon, m_pauseIcon}) {
        if (icon) {
            icon->setScale(0.36f * W / m);
        }
    }
}

bool SCRLPresentationLayer::init()
{
    std::printf("SCRLPresentationLayer::init()");
    std::fflush(stdout);
    // The base result is only passed on at the end; the children below are created whatever it is.
    const bool result = JexLayer::init();

    m_dynamicLayer = new SCRLDynamicLayer(m_size);
    m_dynamicLayer->setCanvas(m_canvas);
    addChild(m_dynamicLayer);
    // The child list holds its own reference after addChild, so this gives up the one from new and
    // leaves the parent as owner. The raw pointer stays valid as long as the layer remains a
    // child.
    m_dynamicLayer->release();

    const CCSize labelSize(m_size.width, m_size.height / 2.0f);
    m_scoreLabel = CCLabelTTF::createWithDimensions("Score", "Helvetica", 50, labelSize, kCCTextAlignmentCenter,
                                                    kCCVerticalTextAlignmentTop);
    m_accuracyLabel = CCLabelTTF::createWithDimensions("Accuracy", "Helvetica", 40, labelSize,
                                                       kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop);
    for (CCLabelTTF* label : {m_scoreLabel, m_accuracyLabel}) {
        if (label) {
            label->setAnchorPoint(CCPoint(0.5f, 0.0f));
            label->setOpacity(0);
            addChild(label, 1000);
        }
    }

    // The stars share the batch's texture, so without the batch all five pointers stay null, and
    // the code that uses them tests each one.
    if (m_starBatch) {
        for (CCSprite*& star : m_stars) {
            star = CCSprite::createWithTexture(m_starBatch->getTexture());
            if (star) {
                star->setOpacity(0);
                m_starBatch->addChild(star);
            }
        }
    }
    // setLayout does not build the marks itself, so they exist only for a layout that was set
    // before init.
    if (m_layout) {
        createNoteMarks();
    }
    return result;
}

// Builds a hidden pair of sprites for each note with a positive pitch, both at the same spot, so
// that showNoteMark only has to switch opacities.
void SCRLPresentationLayer::createNoteMarks()
{
    m_noteMarks.clear();
    if (!m_layout || !m_correctBatch || !m_incorrectBatch) {
        return;
    }
    const int W = static_cast<int>(m_size.width);
    const float H = m_size.height;
    for (const LayoutNote* note : m_layout->notes) {
        if (note->pitch <= 0) {
            continue;
        }
        const float x = static_cast<float>(note->cursorRect(W, 0.0f).x);
        const float s = static_cast<float>(note->systemRect(W).y);
        // The mark sits 5 to the right of the cursor position and 30 above the top of the system.
        // With H 800 and a system top of 100 the y is 800 - 70 = 730.
        const CCPoint at(x + 5.0f, H - (s - 30.0f));
        NoteMarkSprites marks;
        marks.key = note->id;
        marks.correct = CCSprite::createWithTexture(m_correctBatch->getTexture());
        marks.incorrect = CCSprite::createWithTexture(m_incorrectBatch->getTexture());
        // A pair is kept only when both sprites exist, since clearResults and showNoteMark use the
        // two pointers unchecked.
        if (!marks.correct || !marks.incorrect) {
            continue;
        }
        for (CCSprite* sprite : {marks.correct, marks.incorrect}) {
            sprite->setScale(0.2f);
            sprite->setOpacity(0);
            sprite->setPosition(at);
        }
        m_correctBatch->addChild(marks.correct);
        m_incorrectBatch->addChild(marks.incorrect);
        m_noteMarks.push_back(marks);
    }
}

void SCRLPresentationLayer::setPosition(float x, float y)
{
    // The qualified call reaches the point overload, which this class's own two-float setPosition
    // would otherwise hide.
    CCNode::setPosition(CCPoint(x, y));
}

void SCRLPresentationLayer::moveTo(const CCPoint& point)
{
    CCNode::setPosition(point);
}

void SCRLPresentationLayer::setCanvas(SCRLCanvas* canvas)
{
    m_canvas = canvas;
    if (m_dynamicLayer) {
        m_dynamicLayer->setCanvas(canvas);
    }
}

// Also wipes all results, stars and marks, as they belong to the previous layout. May run before
// init, hence the check on the dynamic layer.
void SCRLPresentationLayer::setLayout(ScoreLayout* layout)
{
    m_layout = layout;
    if (m_dynamicLayer) {
        m_dynamicLayer->setLayout(layout);
    }
    clearResults();
}

void SCRLPresentationLayer::setTracks(const ScoreTrackSet& set)
{
    m_results.assign(set);
}

void SCRLPresentationLayer::setScrollOffset(int x, int y)
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Both stored offsets start at 0, so a first call with (0, 0) forwards nothing either.
    if (fx == m_scrollX && fy == m_scrollY) {
        return;
    }
    m_scrollX = fx;
    m_scrollY = fy;
    if (m_dynamicLayer) {
        m_dynamicLayer->setOffset(0, y);
    }
    JexLayer::setScrollOffset(fx, fy);
}

// The new size must be stored first, because scaleIcons computes from m_size.
void SCRLPresentationLayer::resize(CCSize size)
{
    m_size = size;
    setContentSize(size);
    relayout();
    scaleIcons();
}

void SCRLPresentationLayer::relayout()
{
    if (getRootPanel()) {
        getRootPanel()->layout();
    }
}

void SCRLPresentationLayer::setPlaying(bool playing)
{
    m_playing = playing;
    if (getRootPanel()) {
        getRootPanel()->setVisible(true);
    }
    // Only one icon starts a visible fade: starting play sets the play icon to 0.5, drawn at
    // opacity 127, while the pause icon gets 0, is drawn invisible and drops below zero at the
    // next advance.
    m_playFade = playing ? 0.5f : 0.0f;
    m_pauseFade = playing ? 0.0f : 0.5f;
}

void SCRLPresentationLayer::setCursor(int x, int top, int bottom, int spare)
{
    m_dynamicLayer->setCursorRect(x, top, bottom, spare);
}

void SCRLPresentationLayer::setLoopStartMarker(int x, int top, int bottom, int spare)
{
    m_dynamicLayer->setLoopStartRect(x, top, bottom, spare);
}

void SCRLPresentationLayer::setLoopEndMarker(int x, int top, int bottom, int spare)
{
    m_dynamicLayer->setLoopEndRect(x, top, bottom, spare);
}

void SCRLPresentationLayer::setCursorVisible(bool visible)
{
    m_dynamicLayer->setCursorVisible(visible);
}

void SCRLPresentationLayer::setMarksVisible(bool visible)
{
    m_dynamicLayer->setMarksVisible(visible);
}

void SCRLPresentationLayer::setLoopStartVisible(bool visible)
{
    m_dynamicLayer->setLoopStartVisible(visible);
}

void SCRLPresentationLayer::setLoopEndVisible(bool visible)
{
    m_dynamicLayer->setLoopEndVisible(visible);
}

// Only ever raises the flag; draw lowers it after using it. Passing false therefore does not
// cancel a flash that is still waiting for its frame.
void SCRLPresentationLayer::flashInputLevel(bool flash)
{
    if (flash) {
        m_tallBarOnce = true;
    }
}

void SCRLPresentationLayer::setLevels(int a, int b, float fill1, float fill2)
{
    // Dividing by 65.0 rather than 65 keeps the fraction: 13 gives 0.2 and 65 gives 1. A level of
    // 0 makes draw skip that meter.
    m_level1 = static_cast<float>(a / 65.0);
    m_level2 = static_cast<float>(b / 65.0);
    m_fill1 = fill1;
    m_fill2 = fill2;
}

void SCRLPresentationLayer::setNoteResult(int key, int result)
{
    m_results.setNoteResult(key, result);
}

void SCRLPresentationLayer::clearResultsFrom(double beat)
{
    m_results.clearFrom(beat);
    // The results are compared with the exact beat, but the dynamic layer gets a whole number: a
    // beat of 4.75 clears its boxes from 4.
    m_dynamicLayer->clearBoxesFrom(static_cast<unsigned>(static_cast<int>(beat)));
}

void SCRLPresentationLayer::clearResults()
{
    for (const NoteMarkSprites& marks : m_noteMarks) {
        marks.correct->setOpacity(0);
        marks.incorrect->setOpacity(0);
    }
    for (CCSprite* star : m_stars) {
        if (star) {
            star->setOpacity(0);
        }
    }
    for (CCLabelTTF* label : {m_scoreLabel, m_accuracyLabel}) {
        if (label) {
            label->setOpacity(0);
        }
    }
    // Resetting these three lets the next showAccuracy start from the first star and the first
    // note. An animation still running ends by itself, since its next step goes past the target of
    // 0 and is cut back to it.
    m_starsShown = 0.0f;
    m_starsTarget = 0.0f;
    m_nextStarSound = 0;
    m_results.clearAll();
    if (m_dynamicLayer) {
        m_dynamicLayer->clearBoxesFrom(0);
        m_dynamicLayer->clearMarkRows();
    }
}

void SCRLPresentationLayer::addMarkRow(int key, float y, float h)
{
    m_dynamicLayer->addMarkRow(key, y, h);
}

void SCRLPresentationLayer::markProgress(int key, bool correct)
{
    m_dynamicLayer->markProgress(key, correct);
}

void SCRLPresentationLayer::syncMarkCursor()
{
    m_dynamicLayer->syncMarkCursor();
}

void SCRLPresentationLayer::removeMarkRow(int key)
{
    m_dynamicLayer->removeMarkRow(key);
}

// With the usual filter of 0, events whose result is 0 get no box.
void SCRLPresentationLayer::setDebugOverlays(bool on)
{
    m_dynamicLayer->setGridVisible(on);
    m_dynamicLayer->setLayoutOverlayVisible(on);
    // -4 is no result at all, so every event gets a box.
    m_resultFilter = on ? -4 : 0;
}

void SCRLPresentationLayer::showNoteMark(int key, int verdict)
{
    // The loop does not stop at the first match, so all marks with this key change. A verdict
    // other than 1 or -1 leaves them as they are.
    for (NoteMarkSprites& marks : m_noteMarks) {
        if (marks.key != key) {
            continue;
        }
        if (verdict == 1) {
            marks.correct->setOpacity(255);
            marks.incorrect->setOpacity(0);
            marks.shown = 1;
        } else if (verdict == -1) {
            marks.incorrect->setOpacity(255);
            marks.correct->setOpacity(0);
        }
    }
}

void SCRLPresentationLayer::setResultsForKeys(const std::vector<int>& keys, int value)
{
    m_results.setResultsForKeys(keys, value);
}

void SCRLPresentationLayer::setBox(int key, float y, float h, float x)
{
    m_dynamicLayer->setBox(key, y, h, x);
}

void SCRLPresentationLayer::accuracyTexts(int hits, int total, std::string* score, std::string* accuracy)
{
    // The figure the result post sends and the site keeps: truncated, so
    // 100 % means every note hit (a take without results shows 0 %).
    const int percent = scrl::scorePercent(hits, total);
    *score = std::to_string(percent) + "%";
    // Two ints of at most 11 characters each, the fixed words and the percentage stay well under
    // 96 characters.
    char text[96];
    std::snprintf(text, sizeof text, "%d out of %d = %s", hits, total, score->c_str());
    *accuracy = text;
}

// Shows both texts at once but only sets the goal for the stars; advance or updateStars then
// lights them. It does not reset the progress, so clearResults has to come between two takes.
void SCRLPresentationLayer::showAccuracy(int hits, int total, double)
{
    const float W = m_size.width;
    const float H = m_size.height;
    std::string score;
    std::string accuracy;
    accuracyTexts(hits, total, &score, &accuracy);
    if (m_scoreLabel) {
        m_scoreLabel->setPosition(CCPoint(W / 2.0f, H / 1.5f + m_scrollY));
        m_scoreLabel->setString(score.c_str());
        m_scoreLabel->setOpacity(255);
    }
    if (m_accuracyLabel) {
        m_accuracyLabel->setPosition(CCPoint(W / 2.0f, H / 3.0f + m_scrollY));
        m_accuracyLabel->setString(accuracy.c_str());
        m_accuracyLabel->setOpacity(255);
    }
    if (m_starsEnabled) {
        const float row = W / 1.5f;
        // Five stars span four gaps and are centred: with W 1200 the row is 800, the step 200, and
        // the stars stand at 200, 400, 600, 800 and 1000.
        const float step = row / 4.0f;
        const float x = W / 2.0f - row / 2.0f;
        for (int i = 0; i < 5; ++i) {
            if (m_stars[i]) {
                m_stars[i]->setPosition(CCPoint(x + static_cast<float>(i) * step, H / 1.8f + m_scrollY));
                // A faint star marks a place not yet reached; stepStars brightens it from there.
                m_stars[i]->setOpacity(20);
            }
        }
        // The target counts in stars: 7 of 9 gives 3.89. A total of 0 is handled apart to avoid
        // dividing by it, and the cap keeps the target within the five stars.
        m_starsTarget = total == 0 ? 0.0f
                                   : std::min(static_cast<float>(hits) / static_cast<float>(total) * 5.0f, 5.0f);
        m_starsAnimating = true;
    }
    if (getRootPanel()) {
        getRootPanel()->setVisible(true);
    }
}

// Moves the stars by one whole tick and leaves the fades alone. Used together with advance for the
// same tick, it would move the stars twice.
void SCRLPresentationLayer::updateStars(double)
{
    stepStars(1.0f);
}

void SCRLPresentationLayer::advance(float ticks)
{
    // Written as a negation so that a NaN is turned away along with zero and negative times.
    if (!(ticks > 0.0f)) {
        return;
    }
    // The stars tick by tick (each tick may sound the next note), the last
    // part of a tick in proportion.
    for (float left = ticks; left > 0.0f && m_starsAnimating; left -= 1.0f) {
        stepStars(std::min(left, 1.0f));
    }
    fade(m_playIcon, &m_playFade, ticks);
    fade(m_pauseIcon, &m_pauseFade, ticks);
}

// Counts down from 0.5 in about 50 ticks. A value below zero means finished, so the opacity is set
// to 0 just once, on the step that crosses zero.
void SCRLPresentationLayer::fade(CCSprite* icon, float* value, float ticks)
{
    if (*value < 0.0f) {
        return;
    }
    *value -= kFadePerTick * ticks;
    // Faded out: the icon was last drawn at its final, near-zero opacity.
    if (*value < 0.0f && icon) {
        icon->setOpacity(0);
    }
}

void SCRLPresentationLayer::stepStars(float part)
{
    if (!m_starsAnimating) {
        return;
    }
    m_starsShown += kStarsPerTick * part;
    // Cutting back to the target ends the animation, but the rest of this step still runs, so the
    // last star gets its final brightness.
    if (m_starsShown > m_starsTarget) {
        m_starsShown = m_starsTarget;
        m_starsAnimating = false;
    }
    const float next = static_cast<float>(m_nextStarSound);
    // A note sounds when the count passes a whole star, provided the target goes more than half a
    // star beyond it. A target of 1.67 gives two notes and 1.2 only one. The limit of 5 also
    // guards the index into m_chordSpread.
    if (m_starsShown > next && m_starsTarget > next + 0.5f && m_nextStarSound < 5) {
        const int tonic = m_layout ? m_layout->keyTonic : 0;
        if (m_starSound) {
            // With a tonic of 0 the five pitches are 36, 40, 43, 48 and 52.
            m_starSound(tonic + 36 + m_chordSpread[m_nextStarSound], 100);
        }
        // Advances even when no sound callback is set, so a callback set midway joins at the
        // current note.
        ++m_nextStarSound;
    }
    for (int i = 0; i < 5 && static_cast<float>(i) < m_starsShown; ++i) {
        if (!m_stars[i]) {
            continue;
        }
        // The share of this star that is lit: with 2.5 stars shown, the third has 0.5 and gets
        // opacity 155, while the first two get 255.
        const float lit = m_starsShown - static_cast<float>(i);
        m_stars[i]->setOpacity(lit > 1.0f ? 255 : opacityByte(lit * 200.0f + 55.0f));
    }
}

ccColor4F SCRLPresentationLayer::boxColor(int result)
{
    switch (result) {
    case 2:
        return ccColor4F{0.1f, 0.9f, 0.1f, 0.01f};
    case 1:
        return ccColor4F{0.9f, 0.7f, 0.1f, 0.5f};
    case -1:
        return ccColor4F{1.0f, 0.1f, 0.1f, 0.01f};
    // Also covers 0, which gets here from drawResultBoxes only when the debug filter is on.
    default:
        return ccColor4F{0.0f, 0.8f, 0.8f, 0.6f};
    }
}

// Needs a layout, which draw checks before calling.
void SCRLPresentationLayer::drawResultBoxes()
{
    const int W = static_cast<int>(m_size.width);
    const float H = m_size.height;
    m_results.forEachBox(m_layout->notes, m_resultFilter, [this, W, H](const LayoutNote* note, int result) {
        const LayoutRect r = note->headRect(W);
        const float x = static_cast<float>(r.x);
        const float y = static_cast<float>(r.y);
        // Page y runs downward, so the top edge is H - y: with H 800, y 100 and a height of 10 the
        // box reaches from 700 down to 690.
        m_canvas->solidRect(CCPoint(x, H - y), CCPoint(x + static_cast<float>(r.w), H - y - static_cast<float>(r.h)),
                            boxColor(result));
    });
}

// Draws a strip a fifth of the window wide over the full height, then a darker part over it that
// rises from the bottom. The level sets brightness and alpha, and fill sets the height.
void SCRLPresentationLayer::drawMeter(float left, float level, float fill, CCSprite* icon)
{
    const float W = m_size.width;
    const float H = m_size.height;
    const float y0 = m_scrollY;
    m_canvas->solidRect(CCPoint(left, y0 + H), CCPoint(left + 0.2f * W, y0), ccColor4F{level, level, level, level});
    const float shade = level / 1.2f;
    // The sum comes to fill * H above the bottom: a fill of 0.25 with H 800 ends at 200.
    m_canvas->solidRect(CCPoint(left, y0 + H - (1.0f - fill) * H), CCPoint(left + 0.2f * W, y0),
                        ccColor4F{shade, shade, shade, level});
    if (icon) {
        icon->setPosition(CCPoint(left + 0.1f * W, y0 + H / 2.0f));
        icon->setOpacity(opacityByte(level * 60.0f));
    }
}

void SCRLPresentationLayer::drawFading(CCSprite* icon, float fade)
{
    // A finished fade leaves the sprite alone, since fade has already set its opacity to 0.
    if (fade < 0.0f) {
        return;
    }
    if (icon) {
        icon->setPosition(CCPoint(-m_scrollX + 0.5f * m_size.width, m_scrollY + m_size.height / 2.0f));
        icon->setOpacity(opacityByte(fade * 255.0f));
    }
}

void SCRLPresentationLayer::draw()
{
    const float W = m_size.width;
    const float x0 = -m_scrollX;
    const float y0 = m_scrollY;
    if (m_layout && m_resultBoxesEnabled) {
        // Drawn before JexLayer::draw so that the boxes lie beneath the widgets.
        drawResultBoxes();
    }
    setLayoutSize(m_size);
    JexLayer::draw();

    const float p = m_inputLevel;
    // The bar shifts from blue towards orange as the level rises, and its length is the same share
    // of the window width.
    const ccColor4F level{p, 0.5f, 1.0f - p, 1.0f};
    if (m_tallBarOnce) {
        m_canvas->solidRect(CCPoint(x0, y0 + 20.0f), CCPoint(x0 + W * p, y0), level);
        // Cleared as soon as it is drawn, so the tall bar lasts a single frame.
        m_tallBarOnce = false;
    } else {
        m_canvas->solidRect(CCPoint(x0, y0 + 14.0f), CCPoint(x0 + W * p, y0 + 2.0f), level);
    }
    if (m_level1 > 0.0f) {
        drawMeter(x0, m_level1, m_fill1, m_metronomeIcon);
    }
    if (m_level2 > 0.0f) {
        // Starting at 0.8 of the width, the strip ends exactly at the right edge.
        drawMeter(x0 + 0.8f * W, m_level2, m_fill2, m_micIcon);
    }
    drawFading(m_playIcon, m_playFade);
    drawFading(m_pauseIcon, m_pauseFade);
    // Counted last, so a higher number means that the drawing above has been carried out.
    ++m_framesDrawn;
}
