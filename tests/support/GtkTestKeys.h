// Keys for window tests: a key pressed and released in a GTK window as the
// keyboard delivers it (the seat's keyboard, the key's hardware code), so
// that the window's focus and key bindings route it as they route a typed
// key. Header only: the test programs that use it link GTK themselves.
#pragma once

#include <gtk/gtk.h>

namespace vltest {

// One key event (GDK_KEY_PRESS or GDK_KEY_RELEASE) of the key, handled at
// once: a key held down sends its presses again and again before the one
// release.
inline void sendKeyEvent(GdkWindow* window, GdkEventType type, guint keyval)
{
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    g_free(keys);
}

inline void pressKey(GdkWindow* window, guint keyval)
{
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
        sendKeyEvent(window, type, keyval);
}

} // namespace vltest
