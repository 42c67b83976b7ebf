// Events for UI tests as the keyboard and the window manager deliver them.
#pragma once
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <functional>

#include "UiWait.h"

// A key press as the keyboard gives it to the window that has the focus.
inline void SendKey(Gtk::Window& w, guint key)
{
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = key;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), key, &keys, &n) && n > 0)
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

// The window manager's close button.
inline void SendClose(Gtk::Window& w)
{
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    ev->any.send_event = TRUE;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}


// Lets `actions` run inside the modal loop of `dialog` that `open` starts, and waits for the
// dialog's answer. A button pressed by the keyboard answers a moment later; actions that
// stopped early fail the test and must not leave the modal loop running.
inline void WhileModal(Gtk::Dialog& dialog, const std::function<void()>& actions,
                       const std::function<void()>& open)
{
    sigc::connection idle = Glib::signal_idle().connect([&dialog, actions] {
        bool closed = false;
        sigc::connection c = dialog.signal_response().connect([&](int) { closed = true; });
        actions();
        const bool answered = WaitFor([&] { return closed; });
        c.disconnect();
        if (!answered) {
            ADD_FAILURE() << "the dialog is still open";
            dialog.response(Gtk::RESPONSE_CANCEL);
        }
        return false;
    });
    open();
    idle.disconnect(); // never runs after this frame is gone
}
