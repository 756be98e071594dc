#pragma once
// Draws the application's own pages (WindowPages.h) over the web view: GTK
// widgets of the window itself, so a page shows whatever the web view is
// doing (a web view paints nothing new while a load of its main frame is
// pending). It covers the whole content below the menu bar in the pages'
// calm colour; its title, paragraphs and buttons stand in a column in the
// middle.
//
// The buttons act through their own signal, never through a navigation,
// so no press can stop a load. A press is handed to the owner (setPressed)
// from the main loop, after the button's signal has ended.
//
// The keyboard: while the page shows (and the owner does not say that the
// keys are elsewhere, as while a game shows), it holds the focus: the first
// button has it when a page comes, Tab and Shift+Tab (and the arrows) move
// it between the buttons, Return or Space presses the focused one, which
// shows as focused, and every other key stops here, never reaching the web
// view beneath. A page without a button holds the focus itself.
//
// Threads: main thread only (GTK's).

#include "WindowPages.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

class WindowPageView {
public:
    using Pressed = std::function<void(PageAction action)>;

    // The widget, not shown; place it over the web view (beneath the game
    // view) in the window's overlay.
    WindowPageView();
    ~WindowPageView();
    WindowPageView(const WindowPageView&) = delete;
    WindowPageView& operator=(const WindowPageView&) = delete;

    GtkWidget* widget() const { return m_root; }
    void setPressed(Pressed pressed) { m_pressed = std::move(pressed); }
    // True while the keys belong elsewhere (a game on screen): a page that
    // comes then does not take the focus.
    void setKeysElsewhere(std::function<bool()> elsewhere) { m_keysElsewhere = std::move(elsewhere); }
    // The widget that gets the keyboard back when the page goes (the web
    // view beneath).
    void setFocusAfter(GtkWidget* widget) { m_focusAfter = widget; }

    // Shows the page in place of the one shown, if any.
    void show(const WindowPage& page);
    // Takes the page away; the keyboard goes back to the widget beneath
    // when the page held it.
    void hide();
    bool isShown() const;
    // The page shown last (also after hide()).
    const WindowPage& page() const { return m_page; }

    // A button of the page says that its action is under way ("Trying
    // again…"); the page stays otherwise as it is.
    void setButtonLabel(PageAction action, const std::string& label);
    // Gives the keyboard focus to the page: to the button that had it last,
    // or the first.
    void takeFocus();
    // The focus is within the page.
    bool hasFocus() const;

    // What the window shows of the page (tests): every label, one a line,
    // as pagePlainText gives them; the buttons' labels in order; the label
    // of the button holding the focus ("" for none); a button by its label.
    std::string shownText() const;
    std::vector<std::string> buttonLabels() const;
    std::string focusedLabel() const;
    GtkWidget* buttonLabelled(const std::string& label) const;
    // The label showing the page's title (null for a page without one).
    GtkWidget* titleLabel() const { return m_title; }

private:
    void clear();
    GtkWidget* addLabel(const std::string& text, bool markup, const char* styleClass);
    void moveFocus(int step);
    static void onClicked(GtkButton* button, gpointer self);
    static gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean onPressIdle(gpointer self);

    GtkWidget* m_root = nullptr;
    GtkWidget* m_column = nullptr;
    GtkWidget* m_buttonRow = nullptr;
    GtkWidget* m_title = nullptr;
    std::vector<GtkWidget*> m_buttons;
    std::vector<PageAction> m_actions;
    int m_focusIndex = 0;
    WindowPage m_page;
    Pressed m_pressed;
    std::function<bool()> m_keysElsewhere;
    GtkWidget* m_focusAfter = nullptr;
    // A press waiting for the main loop.
    PageAction m_pendingPress = PageAction::None;
    guint m_pressSource = 0;
};
