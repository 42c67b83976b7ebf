/*
 * Resolves a profile name to the settings of a folder walk: the profile file is located and read
 * whole, one entry is picked by name and its folders checked, then its roots and filter are taken
 * over. A failed load, lookup or folder check throws, so no partial settings come back.
 */
#include "cli/ProfileLookup.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace {

const char* const err_unknown_profile = N_("Kein Profil dieses Namens: %s");

} // namespace

std::string ProfileFilePath()
{
    const std::string folder = KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName());
    return JoinPath(folder, TOptionClass::ProfilDatei());
}

TProfArr ReadProfilesForCommandLine()
{
    // The profile store gives the texts; its process-wide list is the window's and is not used.
    const TProfilClass store;
    TProfArr profiles;
    try {
        profiles = ReadProfileFile(ProfileFilePath());
    } catch (const std::exception& e) {
        throw std::runtime_error(store.ProfilErrLoad() + "\n" + e.what());
    }
    // Tested outside the try, so that this message does not get the load error put before it.
    if (profiles.empty())
        throw std::runtime_error(store.ProfNotExists());
    return profiles;
}

TProfilSatz FindProfile(const TProfArr& profiles, const std::string& name, bool left, bool right)
{
    // The first match decides: if its folders fail the check, a later profile of the same name is
    // not tried.
    for (const TProfilSatz& p : profiles) {
        if (p.psName != name)
            continue;
        TProfilClass store;
        if (!store.CheckFolders(p, left, right))
            throw std::runtime_error(store.PathErrorText());
        return p;
    }
    throw std::runtime_error(FormatText(_(err_unknown_profile), name));
}

PairWalkSettings ProfileWalkSettings(const std::string& name, bool allowHidden)
{
    // By FindProfile's defaults, both folders are checked here.
    const TProfilSatz profile = FindProfile(ReadProfilesForCommandLine(), name);
    PairWalkSettings settings;
    settings.LeftRoot = SideRoot(profile.psLinks);
    settings.RightRoot = SideRoot(profile.psRechts);
    settings.Filter = profile.psFilter;
    settings.AllowHidden = allowHidden;
    return settings;
}
