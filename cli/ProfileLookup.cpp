#include "cli/ProfileLookup.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "profiles/FolderCheck.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace {

const char* const err_unknown_profile = N_("Kein Profil dieses Namens: %s");

} // namespace

std::string ProfileFilePath()
{
    const std::string folder = KonfigDirPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName());
    return JoinPath(folder, TOptionClass::ProfilDatei());
}

TProfArr ReadProfilesForCommandLine()
{
    // The texts are the profile store's; its process-wide list is the window's and stays
    // untouched.
    TProfArr profiles;
    try {
        profiles = ReadProfileFile(ProfileFilePath());
    } catch (const std::exception& e) {
        throw std::runtime_error(TProfilClass::ProfilErrLoad() + "\n" + e.what());
    }
    if (profiles.empty())
        throw std::runtime_error(TProfilClass::ProfNotExists());
    return profiles;
}

TProfilSatz FindProfile(const TProfArr& profiles, const std::string& name)
{
    for (const TProfilSatz& p : profiles) {
        if (p.psName != name)
            continue;
        for (const bool left : {true, false}) {
            const std::string& folder = left ? p.psLinks : p.psRechts;
            if (!FolderExists(folder))
                throw std::runtime_error(FormatText(TProfilClass::pathNotExists(), TProfilClass::SideWord(left)) +
                                         "\n" + folder);
        }
        return p;
    }
    throw std::runtime_error(FormatText(_(err_unknown_profile), name));
}

PairWalkSettings ProfileWalkSettings(const std::string& name, bool allowHidden)
{
    const TProfilSatz profile = FindProfile(ReadProfilesForCommandLine(), name);
    PairWalkSettings settings;
    settings.LeftRoot = SideRoot(profile.psLinks);
    settings.RightRoot = SideRoot(profile.psRechts);
    settings.Filter = profile.psFilter;
    settings.AllowHidden = allowHidden;
    return settings;
}
