/*
 * Builds the tuner's screen, switches it between its modes and sends each frame to the display of
 * the current one. The constructor creates the labels and widgets, and setMode then decides which
 * labels show, so the init steps leave them transparent. The stored mode ties the parts together:
 * clicks change it through setMode, draw picks a display by it, and showLostSound names the game
 * by it. Pitch reports take a separate path, from the audio thread straight into the pitch
 * history. The small helpers at the end supply time, random numbers and peaks from an injected
 * function if one is set, otherwise from the real source.
 */
#include "VLTunerLayer.h"

#include "CCDirector.h"
#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "JexGridPanel.h"
#include "SCRLCanvas.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLNoSoundLayer.h"
#include "WFClock.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace engine2d;

VLTunerLayer* VLTunerLayer::getInstance()
{
    // Built once and never deleted. The setMode call below runs on every access, so asking for the
    // layer while it is calibrating drops it back to the tuner; a caller that wants another mode
    // must set it afterwards.
    static VLTunerLayer* layer = new VLTunerLayer();
    layer->setMode(kModeTuner);
    return layer;
}

CCScene* VLTunerLayer::getScene()
{
    return getInstance()->m_scene;
}

VLTunerLayer::VLTunerLayer() : m_engine(VLAudioEngine::getInstance()), m_canvas(SCRLCanvas::engine())
{
    m_scene = CCScene::create();
    init();
    setContentSize(m_scene->getContentSize());
    // This extra reference keeps the scene alive after the director has replaced it, so the same
    // scene can be shown again.
    m_scene->retain();

    setTouchEnabled(true);
    setMode(kModeTuner);
    m_scene->addChild(this);
    // Until this is set, draw shows the widgets but neither checks the stream nor runs a mode's
    // display.
    m_ready = true;

    // Joined last, because reports may arrive on the audio thread from here on and the members
    // they use must already be built.
    m_engine->setPitchListener(this);
}

bool VLTunerLayer::init()
{
    std::printf("Tuner layer init\n");
    JexLayer::init();
    initChordTest();
    initTuner();
    std::printf("Tuner layer initCalibMode\n");
    // Seeds rand, which nextRandom falls back on. The seed has whole seconds, so two starts within
    // the same second draw the same numbers.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    initWidgets();
    return false;
}

void VLTunerLayer::initChordTest()
{
    std::printf("Tuner layer initPolyMode\n");
    for (float& energy : m_noteEnergy)
        energy = 0.0f;
    const CCSize size = getContentSize();
    m_chordTitle = CCLabelTTF::createWithHAlignment("Polyphonic Testing Game!!", "Helvetica", 32, CCSize(600, 60),
                                                    kCCTextAlignmentCenter);
    if (m_chordTitle) {
        addChild(m_chordTitle);
        m_chordTitle->setPosition(CCPoint(size.width / 2, 200));
        m_chordTitle->setColor(ccColor3B{240, 240, 239});
        m_chordTitle->setOpacity(0);
    }
}

void VLTunerLayer::initTuner()
{
    std::printf("Tuner layer initGuitarMode\n");
    const CCSize size = getContentSize();
    struct LabelLook {
        CCLabelTTF** label;
        float fontSize;
        ccColor3B color;
        float dy;
    };
    // The note and name labels share one position, 70 above the centre. The note label is added
    // first and is larger (56 against 48), so its blue text lies behind the grey text of the name.
    const LabelLook looks[] = {
        {&m_noteLabel, 56, ccColor3B{0, 120, 180}, 70},
        {&m_nameLabel, kNameFontSize, ccColor3B{200, 200, 200}, 70},
        {&m_markerLabel, 20, ccColor3B{255, 255, 255}, 30},
    };
    for (const LabelLook& look : looks) {
        CCLabelTTF* label = CCLabelTTF::createWithDimensions("E", "Helvetica", look.fontSize, CCSize(200, 200),
                                                             kCCTextAlignmentCenter, kCCVerticalTextAlignmentCenter);
        *look.label = label;
        // A label that could not be made stays null in its member, which is why later uses test
        // for null.
        if (!label)
            continue;
        addChild(label);
        label->setAnchorPoint(CCPoint(0.5f, 0.5f));
        label->setColor(look.color);
        label->setPosition(CCPoint(size.width / 2, size.height / 2 + look.dy));
        label->setOpacity(0);
    }
    m_calibrationText = CCSprite::create("VLOne/text/text-calib.png");
    if (m_calibrationText) {
        m_calibrationText->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Dividing by 2.6 puts the image below the centre: in a layer 520 high it sits at 200,
        // which is 60 under the middle.
        m_calibrationText->setPosition(CCPoint(size.width / 2, size.height / 2.6f));
        m_calibrationText->setOpacity(0);
        addChild(m_calibrationText);
    }
}

void VLTunerLayer::initWidgets()
{
    // The widgets live as long as the layer, which lives as long as the
    // process.
    auto* root = new JexBorderPanel();
    root->setCornerFlag(false);
    setRootPanel(root);

    auto* modes = new JexGridPanel();
    modes->setColumns(1);
    modes->setPreferredSize(124, 300);
    root->addComponent(modes, JexBorderPanel::kPlaceRight);
    struct ButtonEntry {
        JexButtonImaged** button;
        const char* image;
    };
    const ButtonEntry buttons[] = {
        {&m_tunerButton, "VLOne/Symbols/icon_tunner.png"},
        {&m_calibrationButton, "VLOne/Symbols/icon_voice.png"},
        {&m_chordButton, "VLOne/Symbols/icon_chords.png"},
    };
    for (const ButtonEntry& entry : buttons) {
        auto* button = new JexButtonImaged(entry.image);
        button->setPreferredSize(128, 70);
        button->setActionListener(this);
        modes->addComponent(button);
        // The mode buttons start hidden, and nothing in this file shows them, though
        // actionPerformed still answers them.
        button->setVisible(false);
        *entry.button = button;
    }

    auto* bottom = new JexBorderPanel();
    bottom->setPreferredSize(80, 100);
    root->addComponent(bottom, JexBorderPanel::kPlaceBottom);
    m_buttonExit = new JexButtonImaged("VLOne/scrl-buttons/buttons-exit.png");
    m_buttonExit->setPreferredSize(100, 100);
    m_buttonExit->setActionListener(this);
    bottom->addComponent(m_buttonExit, JexBorderPanel::kPlaceRight);

    root->layout();
}

void VLTunerLayer::setLabelOpacity(CCLabelTTF* label, int opacity)
{
    // The cast keeps only the low eight bits, so opacity must stay within 0 to 255; 256 would come
    // out as 0.
    if (label)
        label->setOpacity(static_cast<std::uint8_t>(opacity));
}

void VLTunerLayer::setMode(int mode)
{
    std::printf("Tuner layer setMode\n");
    m_mode = mode;
    // Every opening passes here (getInstance, then the page's mode), and so
    // does construction once the layer has its size: the widgets, first
    // placed for the toolkit's default layout size, stand in their places
    // for the layer's size before the scene's first frame.
    layoutWidgets();
    // Decided before the switch, so an unknown mode also turns detection on.
    m_engine->setPitchDetection(mode != kModeChordTest);

    struct Shown {
        int chordTitle, name, note, marker, calibration;
    };
    Shown shown{};
    switch (mode) {
    case kModeTuner:
        shown = {0, 255, 255, 255, 0};
        for (bool& tuned : m_stringTuned)
            tuned = false;
        m_tunedString = -1;
        // The calibration shrinks this shared label to 30, so the tuner has to restore 48 on the
        // way back.
        if (m_nameLabel)
            m_nameLabel->setFontSize(kNameFontSize);
        break;
    case kModeCalibration: {
        shown = {0, 255, 0, 0, 255};
        m_latencySampleCount = 0;
        // A delay measured before (the last tone of an earlier calibration)
        // is not one of this calibration's.
        double stale = 0.0;
        // Taking the delay removes it from the engine; the value itself is dropped.
        m_engine->takeToneDelay(&stale);
        // Nor is the figure it showed, nor the tuner's note name: until
        // this opening has its own figure, the label says it measures.
        if (m_nameLabel) {
            m_nameLabel->setFontSize(kMeasuringFontSize);
            m_nameLabel->setString(kMeasuringText);
        }
        break;
    }
    case kModeChordTest:
        shown = {255, 0, 0, 0, 0};
        m_chordCountdown = 100;
        break;
    default:
        // Leaves before the opacities are applied, so the labels of the previous mode stay as they
        // were, while draw finds no display for the stored mode.
        return;
    }
    setLabelOpacity(m_chordTitle, shown.chordTitle);
    setLabelOpacity(m_nameLabel, shown.name);
    setLabelOpacity(m_noteLabel, shown.note);
    setLabelOpacity(m_markerLabel, shown.marker);
    if (m_calibrationText)
        m_calibrationText->setOpacity(static_cast<std::uint8_t>(shown.calibration));
}

void VLTunerLayer::actionPerformed(JexComponent* source)
{
    // Button members are null until initWidgets fills them, so a null source could otherwise match
    // one of them.
    if (source == nullptr)
        return;
    if (source == m_calibrationButton) {
        setMode(kModeCalibration);
    } else if (source == m_chordButton) {
        setMode(kModeChordTest);
    } else if (source == m_tunerButton) {
        setMode(kModeTuner);
    } else if (source == m_buttonExit) {
        std::printf("Tuner layer buttonExit was pressed\n");
        if (m_gameListener) {
            std::printf("Tuner layer inside gameListener != NULL\n");
            m_gameListener->gameExited();
        }
    }
}

void VLTunerLayer::pitchDetected(double midi)
{
    m_pitch.report(midi);
}

void VLTunerLayer::draw()
{
    // The layout size must be set before the base class draws, since the widgets are placed from
    // it.
    setLayoutSize(getContentSize());
    JexLayer::draw();
    // The order matters: the stream is checked only once the layer is ready, and a lost stream
    // ends the frame here, before a mode's display can run.
    if (!m_ready || showLostSound())
        return;
    switch (m_mode) {
    case kModeChordTest:
        drawChordTest();
        break;
    case kModeTuner:
        drawTuner();
        break;
    case kModeCalibration:
        drawCalibration();
        break;
    default:
        break;
    }
}

bool VLTunerLayer::showLostSound()
{
    if (!m_engine || !m_engine->streamLost())
        return false;
    std::printf("Tuner layer: the sound was lost; the tuner stops\n");
    // The calibration is named as itself.
    const VLNoSoundLayer::Game game = m_mode == kModeCalibration ? VLNoSoundLayer::kCalibration : VLNoSoundLayer::kTuner;
    // The fault and failure are read from the engine here, and the listener is handed on so that
    // leaving the no-sound screen still reaches the game.
    CCScene* scene = VLNoSoundLayer::getInstance()->show(game, m_engine->streamFault(), m_engine->streamFailure(),
                                                         m_gameListener);
    CCDirector::sharedDirector()->replaceScene(scene);
    return true;
}

void VLTunerLayer::layoutWidgets()
{
    // Size first, then layout: the other way round, the widgets would be placed for the previous
    // size.
    setLayoutSize(getContentSize());
    layoutRootPanel();
}

void VLTunerLayer::layoutRootPanel()
{
    // The widget images are placed in layer points from the layout height,
    // which draw sets to the layer's size before the displays run.
    if (JexBorderPanel* root = getRootPanel())
        root->layout();
}

void VLTunerLayer::setStringLabels(const char* text)
{
    // Both labels get the same text because they are drawn on top of each other; changing only one
    // would show two different names overlapping.
    if (m_nameLabel)
        m_nameLabel->setString(text);
    if (m_noteLabel)
        m_noteLabel->setString(text);
}

int64_t VLTunerLayer::now() const
{
    return m_clock ? m_clock() : monotonicMillis();
}

int VLTunerLayer::nextRandom() const
{
    return m_random ? m_random() : std::rand();
}

void VLTunerLayer::fillPeaks()
{
    // The same vector is passed every frame, so a source that adds peaks must clear the old ones
    // itself.
    if (m_peakSource)
        m_peakSource(m_peaks);
    else
        m_engine->fillDisplayData(&m_peaks);
}
