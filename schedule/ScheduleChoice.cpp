/*
 * Fills a list with the schedules that suit a profile and puts the user's choice into effect at
 * once. Show stores the profile's data and sets the rows, while Changed works out the new setting
 * with ScheduleFor and passes it to ApplySchedule. Row numbers of the list are indexes into
 * `offered_`, so both have to be filled together and in the same order.
 */
#include "schedule/ScheduleChoice.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Intl.h"
#include "schedule/MediumMount.h"
#include "schedule/ScheduleUnits.h"
#include "schedule/UserManager.h"
#include "settings/OptionClass.h"

namespace {

const char* ChoiceText(Schedule when)
{
    switch (when) {
    case Schedule::Daily:
        return N_("Täglich");
    case Schedule::OnConnect:
        return N_("Beim Anschließen des Mediums");
    case Schedule::Both:
        return N_("Täglich und beim Anschließen");
    case Schedule::Off:
        break;
    }
    return N_("Aus");
}

std::string UnitFolder()
{
    return UserUnitFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

} // namespace

TScheduleChoice::TScheduleChoice()
{
    lab_Schedule.set_text_with_mnemonic(_("_Automatisch sichern:"));
    lab_Schedule.set_mnemonic_widget(cmb_Schedule);
    cmb_Schedule.set_tooltip_text(
        _("... mit diesem Profil nach rechts, ohne zu fragen; was Sie braucht, meldet der Desktop"));
    cmb_Schedule.signal_changed().connect(sigc::mem_fun(*this, &TScheduleChoice::Changed));
    Show(std::string(), std::string(), std::string());
}

void TScheduleChoice::Show(const std::string& configDir, const std::string& name, const std::string& rightFolder)
{
    configDir_ = configDir;
    name_ = name;
    rightFolder_ = rightFolder;
    const ScheduleSetting setting = configDir.empty() ? ScheduleSetting() : ProfileSchedule(configDir, name);
    offered_ = {Schedule::Off, Schedule::Daily};
    // A medium that is not there now is the one the setting names.
    if (!MediumOf(rightFolder).empty() || !setting.Medium.empty())
        offered_.insert(offered_.end(), {Schedule::OnConnect, Schedule::Both});
    // A stored schedule that would not be offered now still gets a row, so the list shows the real
    // setting and the search below always finds it.
    if (std::find(offered_.begin(), offered_.end(), setting.When) == offered_.end())
        offered_.push_back(setting.When);
    // Filling the list fires the change signal; the flag keeps Changed from taking that for a
    // user's choice.
    showing_ = true;
    cmb_Schedule.clear_items();
    for (Schedule s : offered_)
        cmb_Schedule.append_text(_(ChoiceText(s)));
    const auto shown = std::find(offered_.begin(), offered_.end(), setting.When);
    cmb_Schedule.set_active(static_cast<int>(shown - offered_.begin()));
    showing_ = false;
    cmb_Schedule.set_sensitive(!configDir.empty() && !name.empty());
}

Schedule TScheduleChoice::Chosen() const
{
    const int i = cmb_Schedule.get_active_row_number();
    return i >= 0 && i < static_cast<int>(offered_.size()) ? offered_[static_cast<std::size_t>(i)] : Schedule::Off;
}

bool TScheduleChoice::Choose(Schedule when)
{
    const auto it = std::find(offered_.begin(), offered_.end(), when);
    if (it == offered_.end())
        return false;
    // `showing_` is not set here, so a new row runs Changed and is applied as if the user had
    // picked it.
    cmb_Schedule.set_active(static_cast<int>(it - offered_.begin()));
    return true;
}

void TScheduleChoice::Changed()
{
    if (showing_ || configDir_.empty() || name_.empty())
        return;
    const ScheduleSetting before = ProfileSchedule(configDir_, name_);
    const Schedule when = Chosen();
    if (when == before.When)
        return;
    ScheduleSetting setting;
    std::string error;
    bool done = ScheduleFor(when, rightFolder_, before, setting, error);
    // Units are touched only once ScheduleFor has produced a setting.
    if (done)
        done = ApplySchedule(configDir_, UnitFolder(), name_, setting, TheUserManager(), error);
    if (!done) {
        Options->ErrorBox(error);
        // Reads the stored setting again, so the list does not go on showing a choice that failed.
        Show(configDir_, name_, rightFolder_);
    }
}

void MoveScheduleSetting(const std::string& configDir, const std::string& oldName, const std::string& newName)
{
    std::string error;
    // Without a configuration folder there is no setting to move, and nothing is reported.
    if (!configDir.empty() && !MoveSchedule(configDir, UnitFolder(), oldName, newName, TheUserManager(), error))
        Options->ErrorBox(error);
}
