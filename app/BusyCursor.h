// The hour-glass over a window for the time of a long command that processes no events.
#pragma once
#include <gdkmm/cursor.h>
#include <gdkmm/display.h>
#include <gtkmm/window.h>

// The hour-glass over the window while it lives; the pointer changes at once, since no
// events are processed until the work is done.
class BusyCursor {
public:
    explicit BusyCursor(Gtk::Window& window) : window_(window)
    {
        if (Glib::RefPtr<Gdk::Window> w = window_.get_window()) {
            w->set_cursor(Gdk::Cursor(Gdk::WATCH));
            gdk_display_flush(w->get_display()->gobj());
        }
    }
    ~BusyCursor()
    {
        if (Glib::RefPtr<Gdk::Window> w = window_.get_window())
            w->set_cursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Gtk::Window& window_;
};
