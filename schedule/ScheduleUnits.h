// A profile's schedule as units of the user's service manager: one service that runs the
// command line's copy to the right, its timer for "daily", and for "when connected" the
// service wanted by and bound to the mount unit of the medium's mount point, so that it runs
// after the desktop mounted the medium, as the user, and stops when the medium goes.
#pragma once
#include <string>

#include "schedule/ScheduleSetting.h"

class UserManager;

// The folder of the user's own unit files: $XDG_CONFIG_HOME/systemd/user, else
// $HOME/.config/systemd/user (nullptr: unset).
std::string UserUnitFolder(const char* xdgConfigHome, const char* home);

// The service's text for the profile `name` with `setting` (not Off), started as `program`.
std::string BackupServiceText(const std::string& name, const ScheduleSetting& setting, const std::string& program);
// The timer's text: daily, and a night missed runs at the next start.
std::string BackupTimerText(const std::string& name);

// The program the units start: this one where it is called Kelvaron, else the name alone,
// which the user manager looks up in its search path.
std::string ScheduledProgram();

// Writes, reloads and enables (or, for Off, disables and removes) the units of the profile
// `name` in `unitFolder`, and keeps the setting in the configuration folder `configDir`.
// False with `error` the user text where a file could not be written or the user manager
// refused; the files written stay, so that a later try finds them.
bool ApplySchedule(const std::string& configDir, const std::string& unitFolder, const std::string& name,
                   const ScheduleSetting& setting, UserManager& manager, std::string& error);

// A profile renamed from `oldName` to `newName` (an empty one: deleted) takes its schedule
// along: the old units go, the new ones come. True where it had none.
bool MoveSchedule(const std::string& configDir, const std::string& unitFolder, const std::string& oldName,
                  const std::string& newName, UserManager& manager, std::string& error);

// The setting for `when` of the profile whose right folder is `rightFolder`: its medium looked
// up. While the folder is not there (the medium away), the medium of the setting `before`
// still holds. False with `error` the user text where "when connected" is asked for a folder
// on the computer's own disk, or the folder is not there and no medium is known.
bool ScheduleFor(Schedule when, const std::string& rightFolder, const ScheduleSetting& before,
                 ScheduleSetting& setting, std::string& error);
