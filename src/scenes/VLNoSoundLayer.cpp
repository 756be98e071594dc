/*
 * Builds one reusable screen of text labels, a background and an Exit button, and fills it for a
 * missing sound or for one of three kinds of waiting. Static functions compose the four lines of
 * each screen, setText and setLabel break them to fit and put them into the labels, and draw
 * rewrites the line with the count as the seconds pass. The current screen value steers all of
 * this: the calls that update a running wait do nothing unless their own screen shows, so the
 * matching show call has to come first. Exit reports to the listener given with the latest show
 * call.
 */
#include "VLNoSoundLayer.h"

#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "VLDownloadProgress.h"
#include "VLGameListener.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <cctype>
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
// One entry for each of the four strings the text functions return: a string's index is also its
// label's index, so the order here and there must stay the same. The boxes do not overlap; the
// second, for example, ends at 250 + 90 = 340, above the third's top at 350.
const LineLook kLooks[] = {{56, 80, 150}, {30, 90, 250}, {26, 90, 350}, {24, 150, 450}};
constexpr float kTextWidth = 880.0f;
// Lines are broken a little inside the box, so the engine finds each line
// fits as it measures it.
constexpr float kWrapWidth = kTextWidth - 8.0f;
const char kFont[] = "Helvetica";

// The label of the waiting screen's count of seconds: the sound server's
// screen has it third, the fetch's last (the progress bar takes the third
// line's place).
constexpr size_t kSoundCountLine = 2;
constexpr size_t kFetchCountLine = 3;

// The names are lower case because they also stand inside sentences. The return after the switch
// answers a value outside the enumerators.
std::string gameName(VLNoSoundLayer::Game game)
{
    switch (game) {
    case VLNoSoundLayer::kScoreGame: return "lesson";
    case VLNoSoundLayer::kTuner: return "tuner";
    case VLNoSoundLayer::kCalibration: return "calibration";
    }
    return "lesson";
}

std::string capitalised(std::string text)
{
    // Only the first byte changes. The cast matters because toupper is undefined for a negative
    // value, which a plain char can hold for text outside ASCII.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Busy words without the seconds they end with ("... earlier start (2 s)"):
// what is printed when they change.
std::string withoutSeconds(const std::string& words)
{
    // The last " (" is taken, so brackets earlier in the words survive. "busy with an earlier
    // start (2 s)" and the same words with "(3 s)" both give "busy with an earlier start" and so
    // compare equal.
    const size_t open = words.rfind(" (");
    if (open != std::string::npos && !words.empty() && words.back() == ')')
        return words.substr(0, open);
    return words;
}

// The preparation's printed line: what it waits on, what starts when and
// what Exit does (the count of seconds is left out: the screen counts on).
std::string preparingSaid(VLNoSoundLayer::Preparing what, const std::vector<std::string>& text)
{
    const char* name = "Loading the sounds";
    switch (what) {
    case VLNoSoundLayer::Preparing::Sounds: break;
    case VLNoSoundLayer::Preparing::Game: name = "Preparing the game"; break;
    case VLNoSoundLayer::Preparing::Pages: name = "Preparing the pages"; break;
    }
    // Reads entries 1 and 3, so the text must be a full set of four lines from preparingLines;
    // entry 2 holds the count.
    return std::string(name) + ": " + text[1] + " " + text[3];
}

} // namespace

VLNoSoundLayer* VLNoSoundLayer::getInstance()
{
    // Built on the first call, which also loads the image and creates the labels. The pointer is
    // never deleted, so no destructor runs for it when the process ends.
    static VLNoSoundLayer* layer = new VLNoSoundLayer();
    return layer;
}

std::vector<std::string> VLNoSoundLayer::lines(Game game, AudioStreamFault fault, const std::string& answer,
                                               bool takeDropped)
{
    // Calibration counts as the tuner here: it shares the tuner's sentences and differs only in
    // the name put into them.
    const bool tuner = game != kScoreGame;
    const std::string name = gameName(game);
    const std::string The = "The " + name;
    const std::string again = " Then leave with Exit and open the " + name + " again.";
    // The audio system's answer names JACK when a JACK server is in use.
    const bool jack = answer.find("JACK") != std::string::npos;
    std::string heading = "No sound";
    std::string what;
    // This advice stands for the faults that set none of their own below: no answer, no device, a
    // refused stream and no fault at all.
    std::string check = "Check that a sound card or audio interface is connected and switched on, and that the sound "
                        "server (PipeWire, PulseAudio or JACK) is running.";
    switch (fault) {
    case AudioStreamFault::NoInput:
        what = tuner ? The + " cannot listen: there is a sound output but no sound input."
                     : "The lesson cannot listen to you: there is a sound output but no sound input.";
        check = "Check that a microphone or your guitar's audio interface is plugged in and switched on, and that "
                "the sound server offers its input (on JACK, a capture port).";
        break;
    case AudioStreamFault::NoOutput:
        what = tuner ? The + " cannot start: there is a sound input but no sound output."
                     : "The lesson cannot play: there is a sound input but no sound output.";
        check = "Check that speakers, headphones or an audio interface are plugged in and switched on, and that "
                "the sound server offers its output (on JACK, a playback port).";
        break;
    case AudioStreamFault::NoAnswer:
        what = tuner ? The + " cannot listen: the sound server does not answer."
                     : "The lesson cannot play: the sound server does not answer.";
        break;
    case AudioStreamFault::Hangs:
        what = tuner ? The + " cannot listen: the sound server was found, but it hangs."
                     : "The lesson cannot play: the sound server was found, but it hangs.";
        check = jack ? "End the JACK server, or restart it (a JACK server that hangs takes no other request: end "
                       "its process and start it again)."
                     : "End the sound server, or restart it.";
        break;
    case AudioStreamFault::Held: {
        const std::string held = jack ? "the sound is held by a sound server that stopped answering."
                                      : "the sound is held by an earlier use of it that has not ended.";
        what = tuner ? The + " cannot listen: " + held : "The lesson cannot play: " + held;
        check = jack ? "End that JACK server (one that was stopped or hangs: end its process) or restart the "
                       "application."
                     : "Restart the application.";
        break;
    }
    case AudioStreamFault::Lost:
        heading = "Sound lost";
        what = tuner ? The + " stopped: the sound went away while it listened."
                     : "The lesson stopped: the sound went away while it played.";
        // Only the score game's text mentions a take, so the flag has no effect for the tuner or
        // its calibration.
        if (takeDropped && !tuner)
            what += " Your take stopped part way and is not sent.";
        check = "Check that the sound server is running again: changing its rate or period, an update, or an audio "
                "interface plugged out and in restarts it.";
        break;
    // These three share the general wording, so even a call without a fault yields a complete
    // screen.
    case AudioStreamFault::None:
    case AudioStreamFault::NoDevice:
    case AudioStreamFault::Refused:
        what = tuner ? The + " cannot listen: no sound device could be opened."
                     : "The lesson cannot play: no sound device could be opened.";
        break;
    }
    std::string answered = answer.empty() ? std::string("The audio system gave no reason.")
                                          : "The audio system answered: " + answer + ".";
    return {heading, what, answered, check + again};
}

std::string VLNoSoundLayer::wrapBetweenWords(const std::string& text, float width,
                                             const std::function<float(const std::string&)>& lineWidth)
{
    // An empty measuring function counts as "fits", so the text comes back unbroken instead of the
    // call throwing.
    if (text.empty() || !lineWidth || lineWidth(text) <= width)
        return text;
    std::string out;
    std::string line;
    size_t at = 0;
    // Words are gathered greedily. With a width of 10 and one unit per character, "check the sound
    // server" becomes "check the", "sound" and "server": "check the" measures 9, while adding
    // "sound" would make 15, and "sound server" would make 12.
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        at = end == text.size() ? end : end + 1;
        // Two spaces in a row give an empty word; skipping it reduces them to one space in text
        // that has to be broken.
        if (word.empty())
            continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        // The first word of a line is taken without measuring. Without that, a word wider than the
        // box would first push out an empty line.
        if (line.empty() || lineWidth(longer) <= width) {
            line = longer;
            continue;
        }
        out += line + "\n";
        line = word;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still
    // pending here.
    return out + line;
}

VLNoSoundLayer::VLNoSoundLayer()
{
    m_scene = CCScene::create();
    init();
    setContentSize(m_scene->getContentSize());
    // The layer's own reference keeps the scene alive while the engine shows another one, so the
    // show calls can hand out the same pointer again.
    m_scene->retain();
    setTouchEnabled(true);

    const CCSize size = getContentSize();
    m_background = CCSprite::create("VLOne/Background/bg_blue.jpg");
    if (m_background) {
        m_background->setAnchorPoint(CCPoint(0.0f, 0.0f));
        m_background->setPosition(CCPoint(0.0f, 0.0f));
        // The low order puts the image behind the labels, which are added at 1. A failed load is
        // only printed, and the text works without it.
        addChild(m_background, -500);
    } else {
        std::printf("No sound screen: cannot load its background image\n");
    }
    for (const LineLook& look : kLooks) {
        CCLabelTTF* label = CCLabelTTF::createWithDimensions("", kFont, look.fontSize, CCSize(kTextWidth, look.height),
                                                             kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop);
        // A second label in the same font, without a box, so that its content size follows the
        // text put into it; it is never added to the layer.
        CCLabelTTF* measure = CCLabelTTF::create("", kFont, look.fontSize);
        // Both labels or neither: the two vectors are filled in step, so one index finds a label
        // and the measure with its font.
        if (!label || !measure)
            continue;
        // Anchored at its top centre, a label hangs down from its position. In a window 768 points
        // high the heading's top lies at 768 - 150 = 618.
        label->setAnchorPoint(CCPoint(0.5f, 1.0f));
        label->setPosition(CCPoint(size.width / 2, size.height - look.top));
        label->setColor(ccColor3B{255, 255, 255});
        addChild(label, 1);
        m_labels.push_back(label);
        // No parent holds the measuring label, so it needs this reference to outlive the
        // constructor; the visible one is held by the layer it was added to.
        measure->retain();
        m_measures.push_back(measure);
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

    // From here on the scene and the layer hold each other, so neither is released by the other's
    // going. That suits an object kept for the whole process.
    m_scene->addChild(this);
}

std::vector<std::string> VLNoSoundLayer::waitingLines(Game game, int seconds, const std::string& busyWords)
{
    std::string waited = "Waited so far: " + std::to_string(seconds) + " s.";
    if (!busyWords.empty()) {
        // Appended piece by piece: GCC 12's -Wrestrict takes the front
        // insert of " " + string, inlined at -O3, for a copy onto itself.
        waited += ' ';
        // After 12 seconds, "the sound is still busy (2 s)" gives "Waited so far: 12 s. The sound
        // is still busy (2 s)." The number in brackets comes from the caller and is separate from
        // this screen's count.
        waited += capitalised(busyWords);
        waited += '.';
    }
    // The count must stay third, where draw and setBusyWords pick it out by kSoundCountLine.
    return {"Waiting for the sound server", "The " + gameName(game) + " starts as soon as the sound server answers.",
            waited, "Exit stops waiting and takes you back to the lessons; nothing starts after it."};
}

std::vector<std::string> VLNoSoundLayer::preparingLines(Preparing what, int seconds)
{
    // These two defaults are the words for the sounds, so that case below changes nothing.
    std::string heading = "Loading the sounds\xE2\x80\xA6";
    std::string starts = "The lesson starts as soon as its sounds are loaded.";
    switch (what) {
    case Preparing::Sounds: break;
    case Preparing::Game:
        heading = "Preparing the game\xE2\x80\xA6";
        starts = "The lesson starts as soon as the game is ready.";
        break;
    case Preparing::Pages:
        heading = "Preparing the lesson's pages\xE2\x80\xA6";
        starts = "The lesson starts as soon as its pages are ready.";
        break;
    }
    return {heading, starts, "Waited so far: " + std::to_string(seconds) + " s.",
            "Exit stops waiting and takes you back to the lessons; nothing starts after it."};
}

std::vector<std::string> VLNoSoundLayer::fetchingLines(const FetchWords& words, int seconds)
{
    // The count shares the fourth line with the words about Exit, so draw replaces that whole line
    // each time the seconds change.
    return {words.heading, capitalised(words.what) + ".", "",
            "Waited so far: " + std::to_string(seconds) +
                " s. Exit stops fetching and takes you back to the lessons; nothing starts after it."};
}

std::string VLNoSoundLayer::labelText(size_t index) const
{
    // An index past the labels gives an empty string, which also covers a label that could not be
    // created.
    if (index >= m_labels.size())
        return std::string();
    std::string text = m_labels[index]->getString();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

void VLNoSoundLayer::setLabel(size_t index, const std::string& text)
{
    if (index >= m_labels.size())
        return;
    // Without a measuring label each line measures 0, so the text is set unbroken. Measuring
    // writes only into the hidden label and leaves the visible one alone.
    CCLabelTTF* measure = index < m_measures.size() ? m_measures[index] : nullptr;
    const std::string broken = wrapBetweenWords(text, kWrapWidth, [measure](const std::string& line) {
        if (!measure)
            return 0.0f;
        measure->setString(line.c_str());
        return measure->getContentSize().width;
    });
    // Compared in its broken form, as the label stores it. Skipping equal text spares the engine
    // from rendering the label again.
    if (broken != m_labels[index]->getString())
        m_labels[index]->setString(broken.c_str());
}

void VLNoSoundLayer::setText(const std::vector<std::string>& text, const std::string& said)
{
    // Stops at the shorter of the two, since fewer labels than lines may exist.
    for (size_t i = 0; i < text.size() && i < m_labels.size(); ++i)
        setLabel(i, text[i]);
    std::printf("%s\n", said.c_str());
    // Flushed so that the line appears at once even when the output goes to a file or a pipe.
    std::fflush(stdout);
    setLayoutSize(getContentSize());
    if (JexBorderPanel* root = getRootPanel())
        root->layout();
}

CCScene* VLNoSoundLayer::show(Game game, AudioStreamFault fault, const std::string& answer, VLGameListener* listener,
                              bool takeDropped)
{
    m_gameListener = listener;
    // Leaving the waiting screens also ends the counting in draw, which would otherwise write
    // seconds over this text.
    m_screen = Screen::NoSound;
    const std::vector<std::string> text = lines(game, fault, answer, takeDropped);
    std::string said;
    // Joins the lines into one, with a colon after the heading and a space before each later line:
    // "No sound: The lesson cannot play: ...".
    for (size_t i = 0; i < text.size(); ++i)
        said += (i == 0 ? "" : " ") + text[i] + (i == 0 ? ":" : "");
    setText(text, said);
    return m_scene;
}

void VLNoSoundLayer::showWaitingScreen(VLGameListener* listener, Screen screen)
{
    m_gameListener = listener;
    m_screen = screen;
    // The clock starts afresh with every show call, even when the same screen showed before. The
    // zero below matches the "0 s" the callers put into the labels, so draw first rewrites the
    // count after one full second.
    m_waitingSince = std::chrono::steady_clock::now();
    m_waitedSaid = 0;
}

CCScene* VLNoSoundLayer::showWaiting(Game game, VLGameListener* listener)
{
    showWaitingScreen(listener, Screen::SoundServer);
    m_waitingGame = game;
    // Cleared so that words from an earlier wait neither show again nor make the first new ones
    // look unchanged.
    m_busyWords.clear();
    // The count of seconds is left out of the line: the screen counts on.
    const std::vector<std::string> text = waitingLines(game, 0);
    setText(text, text[0] + ": " + text[1] + " " + text[3]);
    return m_scene;
}

CCScene* VLNoSoundLayer::showPreparing(Preparing what, VLGameListener* listener)
{
    showWaitingScreen(listener, Screen::Preparing);
    m_preparing = what;
    const std::vector<std::string> text = preparingLines(what, 0);
    setText(text, preparingSaid(what, text));
    return m_scene;
}

void VLNoSoundLayer::setPreparing(Preparing what)
{
    if (m_screen != Screen::Preparing || what == m_preparing)
        return;
    m_preparing = what;
    // Uses the seconds already on the screen and leaves the start time alone, so a change of stage
    // does not restart the count.
    const std::vector<std::string> text = preparingLines(what, m_waitedSaid);
    for (size_t i = 0; i < text.size(); ++i)
        setLabel(i, text[i]);
    std::printf("%s\n", preparingSaid(what, text).c_str());
    std::fflush(stdout);
}

void VLNoSoundLayer::setBusyWords(const std::string& words)
{
    if (m_screen != Screen::SoundServer || words == m_busyWords)
        return;
    // Has to be worked out before the stored words are replaced on the next line, or the two would
    // always be equal.
    const bool said = withoutSeconds(words) != withoutSeconds(m_busyWords);
    m_busyWords = words;
    // The line is renewed at once with the seconds last shown, without waiting for draw to reach
    // the next second.
    setLabel(kSoundCountLine, waitingLines(m_waitingGame, m_waitedSaid, m_busyWords)[kSoundCountLine]);
    // Going back to no words changes the label but prints nothing.
    if (said && !words.empty()) {
        std::printf("Sound wait screen: %s\n", withoutSeconds(words).c_str());
        std::fflush(stdout);
    }
}

CCScene* VLNoSoundLayer::showFetching(const FetchWords& words, VLGameListener* listener)
{
    showWaitingScreen(listener, Screen::Fetching);
    m_fetchWords = words;
    // Emptied so that the bar does not start at the share an earlier fetch had reached.
    m_fetchFraction = 0.0f;
    setText(fetchingLines(words, 0), words.heading + ": " + words.what);
    return m_scene;
}

void VLNoSoundLayer::setFetching(const FetchWords& words, float fraction)
{
    if (m_screen != Screen::Fetching)
        return;
    // Stored before the words are compared, because the share usually moves while the words stay
    // the same; the next draw picks it up without any label being touched.
    m_fetchFraction = fraction;
    if (words == m_fetchWords)
        return;
    m_fetchWords = words;
    const std::vector<std::string> text = fetchingLines(words, m_waitedSaid);
    // Only the first two lines depend on the words. The count in the last one is left to draw.
    setLabel(0, text[0]);
    setLabel(1, text[1]);
    std::printf("%s: %s\n", words.heading.c_str(), words.what.c_str());
    std::fflush(stdout);
}

void VLNoSoundLayer::actionPerformed(JexComponent* source)
{
    // The null test comes first because the Exit button's own pointer could otherwise match a null
    // source.
    if (!source || source != m_exit)
        return;
    const char* name = "No sound screen";
    // The screen decides only the printed name; the listener gets the same call from each of them.
    switch (m_screen) {
    case Screen::NoSound: break;
    case Screen::SoundServer: name = "Sound wait screen"; break;
    case Screen::Fetching: name = "Fetch wait screen"; break;
    case Screen::Preparing:
        name = m_preparing == Preparing::Sounds ? "Sounds wait screen"
               : m_preparing == Preparing::Game ? "Game wait screen"
                                                : "Pages wait screen";
        break;
    }
    std::printf("%s: Exit was pressed\n", name);
    std::fflush(stdout);
    if (m_gameListener)
        m_gameListener->gameExited();
}

void VLNoSoundLayer::draw()
{
    if (m_screen != Screen::NoSound) {
        // The cast cuts the fraction off, so 1.9 s still reads 1. The steady clock keeps the count
        // from jumping when the system time is changed.
        const int seconds = static_cast<int>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_waitingSince).count());
        // Text is measured and set only when the whole second changes, not on every frame. After a
        // stall the count jumps straight to the true time, say from 1 to 4.
        if (seconds != m_waitedSaid) {
            m_waitedSaid = seconds;
            switch (m_screen) {
            case Screen::Fetching:
                setLabel(kFetchCountLine, fetchingLines(m_fetchWords, seconds)[kFetchCountLine]);
                break;
            case Screen::Preparing:
                setLabel(kSoundCountLine, preparingLines(m_preparing, seconds)[kSoundCountLine]);
                break;
            case Screen::SoundServer:
                setLabel(kSoundCountLine, waitingLines(m_waitingGame, seconds, m_busyWords)[kSoundCountLine]);
                break;
            case Screen::NoSound: break;
            }
        }
    }
    setLayoutSize(getContentSize());
    JexLayer::draw();
    // Drawn after the base class's own drawing, in the place of the third line. In a window 768
    // points high the bar spans y 384 to about 422, while that label's box reaches from 418 down
    // to 328.
    if (m_screen == Screen::Fetching)
        VLDownloadProgress::drawBar(getContentSize(), m_fetchFraction);
}
