// A drop-down list of the profiles with its count label, as the main window and the profile
// dialog show them.
#pragma once

namespace Gtk {
class ComboBoxText;
class Label;
} // namespace Gtk

// Refills the list with the names of ProfileArray in list order, without choosing an item,
// and sets the label to their count. An empty list is told in the error box when tellEmpty.
// `busy` is set while the items change so that the list's change handler can keep still.
// Returns the number of profiles.
int FillProfileChoice(Gtk::ComboBoxText& list, Gtk::Label& count, bool& busy, bool tellEmpty = true);
