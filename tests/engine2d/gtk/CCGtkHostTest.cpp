// The GTK host's keyboard, in a real window (run under a virtual X server):
// while the GL view shows, it holds the keyboard focus and no key reaches
// the widget beneath it (the web view in the application), even after that
// widget took the focus back; the keys go to the engine's event queue while
// the view takes input, and nowhere while it does not. Hidden, the view
// gives the focus back, and the widget beneath has the keyboard again.
#include "EngineTestSupport.h"
#include "GtkTestKeys.h"
#include "platform/linux/CCEventDispatcher.h"
#include "platform/linux/EAGLView.h"
#include "platform/linux/gtk/CCGtkHost.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The keys a player presses during a game that a focused page button or
// the page itself answers: Space and Return press the button, the arrows
// and Page Down scroll, Tab moves the page's focus; and a letter.
const guint kKeys[] = {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_Down, GDK_KEY_Page_Down, GDK_KEY_Tab, GDK_KEY_a};

// Records the keys queued for the engine's keyboard delegates.
class KeyRecorder : public CCEventDelegate {
public:
    std::uint32_t implementedEvents() const override { return kCCImplementsKeyDown | kCCImplementsKeyUp; }
    bool ccKeyDown(const CCPlatformEvent& event) override
    {
        downs.push_back(event.keyCode);
        return true;
    }
    bool ccKeyUp(const CCPlatformEvent& event) override
    {
        ups.push_back(event.keyCode);
        return true;
    }
    std::vector<unsigned> downs;
    std::vector<unsigned> ups;
};

gboolean countKey(GtkWidget*, GdkEventKey* event, gpointer counter)
{
    if (event->type == GDK_KEY_PRESS) {
        ++*static_cast<int*>(counter);
    }
    return FALSE;
}

class GtkHostKeysTest : public EngineTest {
protected:
    static void SetUpTestSuite() { s_display = CCGtkHost::initToolkit(nullptr, nullptr); }

    void SetUp() override
    {
        EngineTest::SetUp();
        if (!s_display) {
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        }
        host = std::make_unique<CCGtkHost>(240, 180, "keys");
        beneath = gtk_entry_new();
        g_signal_connect(beneath, "key-press-event", G_CALLBACK(countKey), &keysBeneath);
        host->placeBeneath(beneath);
        gtk_widget_show_all(host->window());
        // As the application starts: the widget beneath has the keyboard,
        // the view is hidden.
        gtk_widget_grab_focus(beneath);
        host->setViewHidden(true);
        view = std::make_unique<EAGLView>(host.get(), 240.f, 180.f);
        host->setView(view.get());
        CCEventDispatcher::sharedDispatcher()->addKeyboardDelegate(&recorder, 0);
        settle();
    }

    void TearDown() override
    {
        CCEventDispatcher::sharedDispatcher()->removeKeyboardDelegate(&recorder);
        CCEventDispatcher::sharedDispatcher()->dispatchQueuedEvents();
        if (host) {
            host->setView(nullptr);
        }
        view.reset();
        host.reset();
        settle();
        EngineTest::TearDown();
    }

    static void settle()
    {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
    }

    // A key pressed and released in the window, as the keyboard delivers it.
    void press(guint keyval)
    {
        vltest::pressKey(gtk_widget_get_window(host->window()), keyval);
        settle();
    }

    // The keys queued for the engine since the last call, as the main-loop
    // tick hands them to its delegates.
    std::vector<unsigned> queuedDowns()
    {
        recorder.downs.clear();
        recorder.ups.clear();
        CCEventDispatcher::sharedDispatcher()->dispatchQueuedEvents();
        EXPECT_EQ(recorder.ups, recorder.downs) << "every key pressed is released";
        return recorder.downs;
    }

    bool viewHasFocus() const { return gtk_widget_is_focus(host->glArea()); }

    static inline bool s_display = false;
    std::unique_ptr<CCGtkHost> host;
    std::unique_ptr<EAGLView> view;
    GtkWidget* beneath = nullptr;
    int keysBeneath = 0;
    KeyRecorder recorder;
};

TEST_F(GtkHostKeysTest, TheShownViewTakesEveryKeyAndHiddenGivesTheKeyboardBack)
{
    ASSERT_TRUE(gtk_widget_is_focus(beneath));
    press(GDK_KEY_space);
    EXPECT_EQ(keysBeneath, 1) << "the view hidden, the widget beneath has the keyboard";
    EXPECT_TRUE(queuedDowns().empty());

    host->setViewHidden(false);
    settle();
    EXPECT_TRUE(viewHasFocus()) << "shown, the view takes the keyboard focus";
    std::vector<unsigned> pressed;
    for (guint key : kKeys) {
        press(key);
        pressed.push_back(key);
        EXPECT_EQ(keysBeneath, 1) << "key " << gdk_keyval_name(key) << " reached the widget beneath the game";
        EXPECT_TRUE(viewHasFocus()) << "key " << gdk_keyval_name(key) << " moved the focus off the game";
    }
    EXPECT_EQ(queuedDowns(), pressed) << "the keys go to the engine's event queue, in order";

    host->setViewHidden(true);
    settle();
    EXPECT_TRUE(gtk_widget_is_focus(beneath)) << "hidden, the view gives the focus back";
    press(GDK_KEY_space);
    press(GDK_KEY_Return);
    EXPECT_EQ(keysBeneath, 3) << "the widget beneath has the keyboard again";
    EXPECT_TRUE(queuedDowns().empty()) << "the hidden view queues no key";
}

// A widget beneath that takes the focus while the game shows (a script of
// the page focusing the web view) still gets no key: the next key goes to
// the view, and so does the focus.
TEST_F(GtkHostKeysTest, AWidgetBeneathThatTookTheFocusGetsNoKeyWhileTheViewShows)
{
    host->setViewHidden(false);
    settle();
    gtk_widget_grab_focus(beneath);
    ASSERT_TRUE(gtk_widget_is_focus(beneath));
    press(GDK_KEY_space);
    press(GDK_KEY_Up);
    EXPECT_EQ(keysBeneath, 0);
    EXPECT_TRUE(viewHasFocus());
    EXPECT_EQ(queuedDowns(), (std::vector<unsigned>{GDK_KEY_space, GDK_KEY_Up}));
}

// While the view shows but takes no input (the page it leaves for is on its
// way), keys reach neither the engine nor the widget beneath; Escape is
// not the back key then and does not reach the page either.
TEST_F(GtkHostKeysTest, AViewThatTakesNoInputStillKeepsTheKeysFromTheWidgetBeneath)
{
    host->setViewHidden(false);
    host->setViewTakesInput(false);
    settle();
    for (guint key : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_Escape}) {
        press(key);
    }
    EXPECT_EQ(keysBeneath, 0);
    EXPECT_TRUE(queuedDowns().empty());
    host->setViewHidden(true);
    settle();
    press(GDK_KEY_Escape);
    EXPECT_EQ(keysBeneath, 1) << "hidden, Escape is the widget beneath's";
}

} // namespace
} // namespace engine2d::test
