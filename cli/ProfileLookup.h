// The profiles as the command line reads them: the window's profile file in the configuration
// folder, read without creating or writing anything.
#pragma once
#include <string>

#include "compare/PairWalk.h"
#include "profiles/ProfilClass.h"

// The profile file's path for the running program and the environment (XDG_CONFIG_HOME, HOME).
std::string ProfileFilePath();

// Every profile of the file, in the file's order. Raises std::runtime_error with the full
// user text when the file is missing, broken or holds no profile.
TProfArr ReadProfilesForCommandLine();

// The first profile of that name; raises std::runtime_error with the user text when there is
// none, or when one of its two folders does not exist (as the window refuses to activate it);
// only the sides asked for (`left`, `right`) are looked at.
TProfilSatz FindProfile(const TProfArr& profiles, const std::string& name, bool left = true, bool right = true);

// The walk over the folder pair of the profile of that name (see FindProfile): its two
// folders as side roots, its filter, and hidden names as asked.
PairWalkSettings ProfileWalkSettings(const std::string& name, bool allowHidden);
