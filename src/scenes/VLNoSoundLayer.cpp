#include "VLNoSoundLayer.h"

#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "VLGameListener.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <cstdio>

using namespace engine2d;

namespace {

// The text's lines from the top: size, height of the box it wraps in, and
// the box's top in design points from the window's top.
struct LineLook {
    float fontSize;
    float height;
    float top;
};
const LineLook kLooks[] = {{56, 80, 150}, {30, 90, 250}, {26, 90, 350}, {24, 150, 450}};
constexpr float kTextWidth = 880.0f;

} // namespace

VLNoSoundLayer* VLNoSoundLayer::getInstance()
{
    static VLNoSoundLayer* layer = new VLNoSoundLayer();
    return layer;
}

std::vector<std::string> VLNoSoundLayer::lines(Game game, AudioStreamFault fault, const std::string& answer,
                                               bool takeDropped)
{
    const bool tuner = game == kTuner;
    const std::string again =
        " Then leave with Exit and open the " + std::string(tuner ? "tuner" : "lesson") + " again.";
    std::string heading = "No sound";
    std::string what;
    std::string check = "Check that a sound card or audio interface is connected and switched on, and that the sound "
                        "server (PipeWire, PulseAudio or JACK) is running.";
    switch (fault) {
    case AudioStreamFault::NoInput:
        what = tuner ? "The tuner cannot listen: there is a sound output but no sound input."
                     : "The lesson cannot listen to you: there is a sound output but no sound input.";
        check = "Check that a microphone or your guitar's audio interface is plugged in and switched on, and that "
                "the sound server offers its input (on JACK, a capture port).";
        break;
    case AudioStreamFault::NoOutput:
        what = tuner ? "The tuner cannot start: there is a sound input but no sound output."
                     : "The lesson cannot play: there is a sound input but no sound output.";
        check = "Check that speakers, headphones or an audio interface are plugged in and switched on, and that "
                "the sound server offers its output (on JACK, a playback port).";
        break;
    case AudioStreamFault::NoAnswer:
        what = tuner ? "The tuner cannot listen: the sound server does not answer."
                     : "The lesson cannot play: the sound server does not answer.";
        break;
    case AudioStreamFault::Held:
        what = tuner ? "The tuner cannot listen: the sound is held by a sound server that stopped answering."
                     : "The lesson cannot play: the sound is held by a sound server that stopped answering.";
        check = "End that sound server (a JACK server that was stopped or hangs: end its process), or restart the "
                "application.";
        break;
    case AudioStreamFault::Lost:
        heading = "Sound lost";
        what = tuner ? "The tuner stopped: the sound went away while it listened."
                     : "The lesson stopped: the sound went away while it played.";
        if (takeDropped && !tuner)
            what += " Your take stopped part way and is not sent.";
        check = "Check that the sound server is running again: changing its rate or period, an update, or an audio "
                "interface plugged out and in restarts it.";
        break;
    case AudioStreamFault::None:
    case AudioStreamFault::NoDevice:
    case AudioStreamFault::Refused:
        what = tuner ? "The tuner cannot listen: no sound device could be opened."
                     : "The lesson cannot play: no sound device could be opened.";
        break;
    }
    std::string answered = answer.empty() ? std::string("The audio system gave no reason.")
                                          : "The audio system answered: " + answer + ".";
    return {heading, what, answered, check + again};
}

VLNoSoundLayer::VLNoSoundLayer()
{
    m_scene = CCScene::create();
    init();
    setContentSize(m_scene->getContentSize());
    m_scene->retain();
    setTouchEnabled(true);

    const CCSize size = getContentSize();
    m_background = CCSprite::create("VLOne/Background/bg_blue.jpg");
    if (m_background) {
        m_background->setScale(0.5f);
        m_background->setAnchorPoint(CCPoint(0.0f, 0.0f));
        m_background->setPosition(CCPoint(0.0f, 0.0f));
        addChild(m_background, -500);
    } else {
        std::printf("No sound screen: cannot load its background image\n");
    }
    for (const LineLook& look : kLooks) {
        CCLabelTTF* label = CCLabelTTF::createWithDimensions("", "Helvetica", look.fontSize,
                                                             CCSize(kTextWidth, look.height), kCCTextAlignmentCenter,
                                                             kCCVerticalTextAlignmentTop);
        if (!label)
            continue;
        label->setAnchorPoint(CCPoint(0.5f, 1.0f));
        label->setPosition(CCPoint(size.width / 2, size.height - look.top));
        label->setColor(ccColor3B{255, 255, 255});
        addChild(label, 1);
        m_labels.push_back(label);
    }

    // The widgets live as long as the layer, which lives as long as the
    // process. Exit where the tuner has its own.
    auto* root = new JexBorderPanel();
    root->setCornerFlag(false);
    setRootPanel(root);
    auto* bottom = new JexBorderPanel();
    bottom->setPreferredSize(80, 100);
    root->addComponent(bottom, JexBorderPanel::kPlaceBottom);
    m_exit = new JexButtonImaged("VLOne/scrl-buttons/buttons-exit.png");
    m_exit->setPreferredSize(100, 100);
    m_exit->setActionListener(this);
    bottom->addComponent(m_exit, JexBorderPanel::kPlaceRight);
    setLayoutSize(size);
    root->layout();

    m_scene->addChild(this);
}

std::vector<std::string> VLNoSoundLayer::waitingLines(Game game, int seconds)
{
    const bool tuner = game == kTuner;
    return {"Waiting for the sound server",
            std::string(tuner ? "The tuner" : "The lesson") + " starts as soon as the sound server answers.",
            "Waited so far: " + std::to_string(seconds) + " s.",
            "Exit stops waiting and takes you back to the lessons; nothing starts after it."};
}

void VLNoSoundLayer::setText(const std::vector<std::string>& text, const std::string& said)
{
    for (size_t i = 0; i < text.size() && i < m_labels.size(); ++i)
        m_labels[i]->setString(text[i].c_str());
    std::printf("%s\n", said.c_str());
    std::fflush(stdout);
    setLayoutSize(getContentSize());
    if (JexBorderPanel* root = getRootPanel())
        root->layout();
}

CCScene* VLNoSoundLayer::show(Game game, AudioStreamFault fault, const std::string& answer, VLGameListener* listener,
                              bool takeDropped)
{
    m_gameListener = listener;
    m_waiting = false;
    const std::vector<std::string> text = lines(game, fault, answer, takeDropped);
    std::string said;
    for (size_t i = 0; i < text.size(); ++i)
        said += (i == 0 ? "" : " ") + text[i] + (i == 0 ? ":" : "");
    setText(text, said);
    return m_scene;
}

CCScene* VLNoSoundLayer::showWaiting(Game game, VLGameListener* listener)
{
    m_gameListener = listener;
    m_waiting = true;
    m_waitingGame = game;
    m_waitingSince = std::chrono::steady_clock::now();
    m_waitedSaid = 0;
    // The count of seconds is left out of the line: the screen counts on.
    const std::vector<std::string> text = waitingLines(game, 0);
    setText(text, text[0] + ": " + text[1] + " " + text[3]);
    return m_scene;
}

void VLNoSoundLayer::actionPerformed(JexComponent* source)
{
    if (!source || source != m_exit)
        return;
    std::printf("%s: Exit was pressed\n", m_waiting ? "Sound wait screen" : "No sound screen");
    std::fflush(stdout);
    if (m_gameListener)
        m_gameListener->gameExited();
}

void VLNoSoundLayer::draw()
{
    if (m_waiting && m_labels.size() > 2) {
        const int seconds = static_cast<int>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_waitingSince).count());
        if (seconds != m_waitedSaid) {
            m_waitedSaid = seconds;
            m_labels[2]->setString(waitingLines(m_waitingGame, seconds)[2].c_str());
        }
    }
    setLayoutSize(getContentSize());
    JexLayer::draw();
}
