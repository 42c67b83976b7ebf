// Names for a screen reader where the toolkit finds none: a field beside its label, a button
// that shows only a picture or a caption shared with another.
#pragma once
#include <atkmm/object.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

inline void SetAccessibleName(Gtk::Widget& widget, const Glib::ustring& name)
{
    widget.get_accessible()->set_name(name);
}

// The label names the field, as a reader says it, and is tied to it as its label.
inline void NameByLabel(Gtk::Label& label, Gtk::Widget& field)
{
    label.set_mnemonic_widget(field);
    SetAccessibleName(field, label.get_text());
}
