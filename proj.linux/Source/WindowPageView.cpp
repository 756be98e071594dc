/*
 * Shows a full-window GTK page of title, paragraphs and buttons over another view, and reports the
 * button pressed. Each show() tears down the last page's widgets with clear() and builds new ones
 * in one column. m_buttons and m_actions grow side by side, so a button's index finds its action.
 * A press, by pointer or key, goes through onClicked to an idle callback, which hands the action
 * to m_pressed. Keys that reach the page stop at it, and hide() can give the focus back to
 * m_focusAfter.
 */
#include "WindowPageView.h"

#include <algorithm>

namespace {

// The pages' look: one calm colour over the whole content, dark text, the
// first button green, the focused one ringed in amber.
const char kPageStyle[] =
    "#vlone-page { background-color: #e4e9f0; }"
    "#vlone-page label { color: #2b2b2b; font-family: sans-serif; font-size: 17px; }"
    "#vlone-page label.title { font-size: 27px; font-weight: 600; }"
    "#vlone-page label.detail { color: #6b6458; font-size: 14px; }"
    "#vlone-page button { padding: 8px 22px; border-radius: 6px; border: 1px solid #8a7f6c; background-image: none;"
    " background-color: #fffaf2; box-shadow: none; text-shadow: none; outline-color: #e0a43a;"
    " outline-width: 3px; outline-offset: 2px; }"
    "#vlone-page button label { color: #2b2b2b; }"
    "#vlone-page button.first { background-color: #2f6f5e; border-color: #2f6f5e; }"
    "#vlone-page button.first label { color: #ffffff; }"
    "#vlone-page button:hover { background-color: #f3ead9; }"
    "#vlone-page button.first:hover { background-color: #285f51; }"
    "#vlone-page button:focus { box-shadow: inset 0 0 0 3px #e0a43a; }";

// Adds the style sheet to the default screen once per process. The flag is set only when there is
// a screen, so a call made before one exists leaves the work to a later view.
void installStyle()
{
    static bool installed = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (installed || !screen)
        return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kPageStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so this one can go.
    g_object_unref(provider);
}

} // namespace

WindowPageView::WindowPageView()
{
    installStyle();
    // An event box draws the colour and takes the presses, so none reaches
    // the web view beneath.
    m_root = gtk_event_box_new();
    // Turns the floating reference into one this object owns, which the destructor gives back.
    // Without it the root would be freed as soon as its container let it go.
    g_object_ref_sink(m_root);
    // The style sheet selects by this name; change both together.
    gtk_widget_set_name(m_root, "vlone-page");
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_root), TRUE);
    gtk_widget_set_halign(m_root, GTK_ALIGN_FILL);
    gtk_widget_set_valign(m_root, GTK_ALIGN_FILL);
    // A page without buttons gives the focus to the root itself, so that keys still arrive at
    // onKey.
    gtk_widget_set_can_focus(m_root, TRUE);
    // Shown only by show(), whatever shows the window.
    gtk_widget_set_no_show_all(m_root, TRUE);
    g_signal_connect(m_root, "key-press-event", G_CALLBACK(onKey), this);
    // The window's end takes the page's widgets with it; only the root,
    // held here, outlives it.
    g_signal_connect(m_root, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* view = static_cast<WindowPageView*>(self);
                         // The children are still alive here, because GTK runs this handler before
                         // the container destroys them. With m_column null afterwards, a later
                         // clear() or show() stops before it touches freed widgets.
                         view->clear();
                         view->m_column = nullptr;
                         view->m_buttonRow = nullptr;
                         view->m_title = nullptr;
                     }),
                     this);

    m_column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(m_column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_column, GTK_ALIGN_START);
    gtk_widget_set_margin_top(m_column, 51);
    gtk_widget_set_margin_bottom(m_column, 34);
    gtk_widget_set_margin_start(m_column, 34);
    gtk_widget_set_margin_end(m_column, 34);
    gtk_container_add(GTK_CONTAINER(m_root), m_column);
    gtk_widget_show(m_column);
}

WindowPageView::~WindowPageView()
{
    clear();
    // Must come before the root is let go: destroying it emits "destroy", whose handler would
    // otherwise run on a view already half gone.
    g_signal_handlers_disconnect_by_data(m_root, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_root))
        gtk_container_remove(GTK_CONTAINER(parent), m_root);
    g_object_unref(m_root);
}

// Empties the page and drops what belonged to it, including a press not yet handed over, so an old
// page's button never acts on the next one. The focus index returns to the first button.
void WindowPageView::clear()
{
    if (m_pressSource != 0)
        g_source_remove(m_pressSource);
    m_pressSource = 0;
    m_pendingPress = PageAction::None;
    for (GtkWidget* button : m_buttons)
        g_signal_handlers_disconnect_by_data(button, this);
    m_buttons.clear();
    m_actions.clear();
    m_buttonRow = nullptr;
    m_title = nullptr;
    m_focusIndex = 0;
    if (!m_column)
        return;
    // The list is a copy, so it stays whole while each destroy takes a child out of the column.
    // Freeing it frees the list alone, not the widgets.
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_column));
    for (GList* child = children; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
}

// With markup set, the text is read as Pango markup, so a literal "&" or "<" in it must come
// escaped. Titles are passed as plain text and need no escaping.
GtkWidget* WindowPageView::addLabel(const std::string& text, bool markup, const char* styleClass)
{
    GtkWidget* label = gtk_label_new(nullptr);
    if (markup)
        gtk_label_set_markup(GTK_LABEL(label), text.c_str());
    else
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 64);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    if (styleClass)
        gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
    gtk_box_pack_start(GTK_BOX(m_column), label, FALSE, FALSE, 0);
    return label;
}

// Replaces whatever page was there. Once the window has been destroyed there is no column: the
// page is still remembered for shownText(), but nothing is built.
void WindowPageView::show(const WindowPage& page)
{
    clear();
    m_page = page;
    if (!m_column)
        return;
    if (!page.title.empty()) {
        m_title = addLabel(page.title, false, "title");
        gtk_widget_set_margin_bottom(m_title, 6);
    }
    for (const std::string& paragraph : page.paragraphs)
        addLabel(paragraph, true, nullptr);
    if (!page.buttons.empty()) {
        m_buttonRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
        gtk_widget_set_halign(m_buttonRow, GTK_ALIGN_START);
        gtk_widget_set_margin_top(m_buttonRow, 12);
        gtk_widget_set_margin_bottom(m_buttonRow, 8);
        gtk_box_pack_start(GTK_BOX(m_column), m_buttonRow, FALSE, FALSE, 0);
        for (const PageButton& entry : page.buttons) {
            GtkWidget* button = gtk_button_new_with_label(entry.label.c_str());
            gtk_widget_set_can_focus(button, TRUE);
            // Tested before the button is added to the list, so just the first one gets the style.
            if (m_buttons.empty())
                gtk_style_context_add_class(gtk_widget_get_style_context(button), "first");
            g_signal_connect(button, "clicked", G_CALLBACK(onClicked), this);
            gtk_box_pack_start(GTK_BOX(m_buttonRow), button, FALSE, FALSE, 0);
            m_buttons.push_back(button);
            m_actions.push_back(entry.action);
        }
    }
    // The paragraphs below the buttons take the column's width as the words
    // above and the buttons make it, and never widen it: a retry's note comes
    // there while the page shows, and a wider column, centred again, would
    // move the buttons sideways from under the pointer that pressed one.
    for (const std::string& paragraph : page.after) {
        GtkWidget* label = addLabel(paragraph, true, nullptr);
        // Overrides the 64 characters set by addLabel. The label then asks for next to no width of
        // its own, and the fill alignment spreads it over the column.
        gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
        gtk_widget_set_halign(label, GTK_ALIGN_FILL);
    }
    if (!page.detail.empty())
        addLabel(page.detail, true, "detail");
    gtk_widget_show_all(m_column);
    // The root is marked to be passed over by show_all, so it needs this plain show. It comes
    // before takeFocus(), which does nothing while the root is hidden.
    gtk_widget_show(m_root);
    if (!m_keysElsewhere || !m_keysElsewhere())
        takeFocus();
}

void WindowPageView::hide()
{
    // Read before clear(), since destroying the focused button takes the window's focus with it.
    // If the focus was elsewhere, it is left there.
    const bool hadFocus = hasFocus();
    clear();
    gtk_widget_hide(m_root);
    if (hadFocus && m_focusAfter && gtk_widget_get_visible(m_focusAfter))
        gtk_widget_grab_focus(m_focusAfter);
}

bool WindowPageView::isShown() const
{
    return gtk_widget_get_visible(m_root);
}

// Relabels every button with this action in place, so the focus and a waiting press survive.
// m_page is not changed, so shownText() does not follow.
void WindowPageView::setButtonLabel(PageAction action, const std::string& label)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_actions[i] == action)
            gtk_button_set_label(GTK_BUTTON(m_buttons[i]), label.c_str());
    }
}

void WindowPageView::takeFocus()
{
    if (!isShown())
        return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_root);
    // A widget outside a window gets its topmost ancestor here, perhaps itself, hence the type
    // check. Turning focus-visible on makes GTK draw the focus even if no key was pressed before.
    if (GTK_IS_WINDOW(toplevel))
        gtk_window_set_focus_visible(GTK_WINDOW(toplevel), TRUE);
    if (m_buttons.empty()) {
        gtk_widget_grab_focus(m_root);
        return;
    }
    // The list is not empty here, so the upper bound is at least 0, as clamp requires.
    m_focusIndex = std::clamp(m_focusIndex, 0, static_cast<int>(m_buttons.size()) - 1);
    gtk_widget_grab_focus(m_buttons[static_cast<size_t>(m_focusIndex)]);
}

bool WindowPageView::hasFocus() const
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_root);
    if (!GTK_IS_WINDOW(toplevel))
        return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    return focus && (focus == m_root || gtk_widget_is_ancestor(focus, m_root));
}

void WindowPageView::moveFocus(int step)
{
    if (m_buttons.empty()) {
        takeFocus();
        return;
    }
    const int count = static_cast<int>(m_buttons.size());
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (gtk_widget_is_focus(m_buttons[static_cast<size_t>(i)]))
            current = i;
    }
    // Wraps at both ends. With three buttons, a step of -1 from 0 gives (-1 % 3 + 3) % 3 = 2, and
    // a step of 1 from 2 gives 0. The added count is needed because % keeps the minus sign. If no
    // button has the focus, the first gets it.
    m_focusIndex = current < 0 ? 0 : ((current + step) % count + count) % count;
    takeFocus();
}

void WindowPageView::onClicked(GtkButton* button, gpointer self)
{
    auto* view = static_cast<WindowPageView*>(self);
    const auto it = std::find(view->m_buttons.begin(), view->m_buttons.end(), GTK_WIDGET(button));
    // One press at a time: a second before the first was handed over is
    // the same press (a key held down).
    if (it == view->m_buttons.end() || view->m_pressSource != 0)
        return;
    view->m_pendingPress = view->m_actions[static_cast<size_t>(it - view->m_buttons.begin())];
    // Handing over later lets the click's signal finish first: the receiver may call show() or
    // hide(), which destroy the button that is still emitting it.
    view->m_pressSource = g_idle_add(&WindowPageView::onPressIdle, view);
}

gboolean WindowPageView::onPressIdle(gpointer self)
{
    auto* view = static_cast<WindowPageView*>(self);
    // The source id and the pending action are reset before the call, because the receiver may
    // come back into clear(), which would otherwise remove the very source that is running.
    view->m_pressSource = 0;
    const PageAction action = view->m_pendingPress;
    view->m_pendingPress = PageAction::None;
    if (action != PageAction::None && view->m_pressed)
        view->m_pressed(action);
    return G_SOURCE_REMOVE;
}

gboolean WindowPageView::onKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* view = static_cast<WindowPageView*>(self);
    switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
        // Shift reverses the arrows Right and Down as well as Tab.
        view->moveFocus((event->state & GDK_SHIFT_MASK) ? -1 : 1);
        break;
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Left:
    case GDK_KEY_Up:
        view->moveFocus(-1);
        break;
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        // The window would press its default widget, or none: the page
        // presses the button holding the focus.
        for (GtkWidget* button : view->m_buttons) {
            // Activation ends in onClicked like a pointer press, and as that only queues the
            // action, the button list does not change during this loop.
            if (gtk_widget_is_focus(button))
                gtk_widget_activate(button);
        }
        break;
    default: break;
    }
    // Nothing the page does not take goes on to the web view beneath (the
    // window's own keys, its menu keys among them, came first).
    return TRUE;
}

// Built from the page last given to show(), which hide() does not forget, so the text remains
// available after the page has gone.
std::string WindowPageView::shownText() const
{
    return pagePlainText(m_page);
}

// Reads the widgets rather than m_page, so labels changed by setButtonLabel() are included.
std::vector<std::string> WindowPageView::buttonLabels() const
{
    std::vector<std::string> labels;
    for (GtkWidget* button : m_buttons) {
        const char* label = gtk_button_get_label(GTK_BUTTON(button));
        labels.emplace_back(label ? label : "");
    }
    return labels;
}

std::string WindowPageView::focusedLabel() const
{
    for (GtkWidget* button : m_buttons) {
        if (gtk_widget_is_focus(button)) {
            const char* label = gtk_button_get_label(GTK_BUTTON(button));
            return label ? label : "";
        }
    }
    return "";
}

// Returns the first exact match, or null. The view keeps the button, and the pointer is good only
// until the next clear().
GtkWidget* WindowPageView::buttonLabelled(const std::string& label) const
{
    for (GtkWidget* button : m_buttons) {
        const char* text = gtk_button_get_label(GTK_BUTTON(button));
        if (text && label == text)
            return button;
    }
    return nullptr;
}
