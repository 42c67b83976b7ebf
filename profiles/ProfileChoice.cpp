/*
 * Rebuilds the drop-down from ProfileArray so that an item's row number can serve as the profile's
 * index.
 */
#include "profiles/ProfileChoice.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include "app/DisplayText.h"
#include "profiles/ProfilClass.h"
#include "settings/OptionClass.h"

int FillProfileChoice(Gtk::ComboBoxText& list, Gtk::Label& count, bool& busy, bool tellEmpty)
{
    busy = true;
    list.clear_items();
    list.unset_active();
    for (const TProfilSatz& profile : ProfileArray)
        list.append_text(DisplayText(profile.psName));
    // Ends false whatever it was before, so a caller's own busy section must set it again.
    busy = false;
    const int n = static_cast<int>(ProfileArray.size());
    count.set_text(TProfilClass::CountText(n));
    if (n == 0 && tellEmpty)
        Options->ErrorBox(Profiles->ProfNotExists());
    return n;
}
