// "Automatisch sichern:" in the profile dialog: the shown profile's schedule, chosen from
// Aus / Täglich / Beim Anschließen des Mediums / Täglich und beim Anschließen, and set at once
// (units written, the user manager reloaded). A right folder on the computer's own disk is
// offered no "when connected".
#pragma once
#include <string>
#include <vector>

#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include "schedule/ScheduleSetting.h"

class TScheduleChoice {
public:
    TScheduleChoice();

    // Shows the setting of the profile `name` with the right folder `rightFolder`, in the
    // configuration folder `configDir` (empty: none, and the choice is off).
    void Show(const std::string& configDir, const std::string& name, const std::string& rightFolder);
    // What is chosen now.
    Schedule Chosen() const;
    // Sets the choice as the user would, which sets the schedule; false where it is not offered.
    bool Choose(Schedule when);

    Gtk::Label lab_Schedule;
    Gtk::ComboBoxText cmb_Schedule;

private:
    void Changed();

    std::string configDir_, name_, rightFolder_;
    std::vector<Schedule> offered_;
    bool showing_ = false;
};

// A profile renamed from `oldName` to `newName` in the dialog (an empty one: deleted) takes its
// schedule along; a failure goes to the error box.
void MoveScheduleSetting(const std::string& configDir, const std::string& oldName, const std::string& newName);
