// The main window's side of the profiles: loading the profile file at the first showing,
// the profile list, and the activation that makes a profile current: both folders tested,
// scanned, compared and shown in the trees; and the button that opens the profile dialog.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>

#include "app/DisplayText.h"
#include "app/qelmainfrm.h"
#include "platform/Intl.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "profiles/FolderCheck.h"
#include "profiles/ProfilClass.h"
#include "profiles/ProfileChoice.h"
#include "profiles/dlgSuchProfil.h"
#include "settings/OptionClass.h"

void TqelMain::ReadProfiles()
{
    // Without a configuration folder there is no profile file to read; that folder's
    // error has been shown already.
    if (Profiles->ProfilDatei().empty())
        return;
    try {
        Profiles->SetProfilIsLoaded(Profiles->LoadProfiles());
    } catch (const std::exception& e) {
        Options->ErrorBox(Profiles->ProfilErrLoad() + "\n" + e.what());
    }
}

int TqelMain::SetProfilIndexQuiet(int index)
{
    // Like a list's item index set in code: out-of-range values are ignored, and the change
    // handler does not run.
    const int count = static_cast<int>(cmb_SelectProfil.get_model()->children().size());
    if (index < -1 || index >= count)
        return cmb_SelectProfil.get_active_row_number();
    FProfilBoxBusy = true;
    if (index == -1)
        cmb_SelectProfil.unset_active();
    else
        cmb_SelectProfil.set_active(index);
    FProfilBoxBusy = false;
    return index;
}

int TqelMain::FillProfilBox(bool tellEmpty)
{
    return FillProfileChoice(cmb_SelectProfil, lab_Profile, FProfilBoxBusy, tellEmpty);
}

namespace {

const char* const frm_make_right_folder = N_("Der rechte Ordner existiert nicht:\n%s\n\nOrdner anlegen?");

} // namespace

bool TqelMain::MakeMissingRightFolder(const TProfilSatz& profile)
{
    // Only a right folder that is merely missing, behind a left one that is there.
    if (!Profiles->CheckFolders(profile, true, false) || !MayOfferToMake(profile.psRechts)) {
        Options->ErrorBox(Profiles->PathErrorText());
        return false;
    }
    const std::string folder = SideRoot(profile.psRechts);
    if (Options->QuestionBox(FillText(_(frm_make_right_folder), {DisplayText(folder)}), mrYes) != mrYes)
        return false;
    if (mkdir(folder.c_str(), 0777) != 0) {
        Options->ErrorBox(TOptionClass::ErrMakeDir() + "\n" + DisplayText(folder) + ": " + std::strerror(errno));
        return false;
    }
    if (Profiles->CheckFolders(profile))
        return true;
    Options->ErrorBox(Profiles->PathErrorText());
    return false;
}

bool TqelMain::ActivateProfil(int index)
{
    if (index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return false;
    TProfilSatz profile;
    Profiles->GetProfil(index, profile);

    if (!Profiles->CheckFolders(profile) && !MakeMissingRightFolder(profile)) {
        // Everything stays as the previous profile left it.
        return false;
    }

    // The profile keeps the folders as typed; everything that scans, copies or deletes works
    // with them in side-root form, so "/data/L/" names the same files as "/data/L".
    Options->SetaktLinks(SideRoot(profile.psLinks));
    grb_LinkeSeite.set_label(DisplayText(profile.psLinks));
    Options->SetaktRechts(SideRoot(profile.psRechts));
    grb_RechteSeite.set_label(DisplayText(profile.psRechts));
    edi_DatFilt.set_text(DisplayText(profile.psFilter));
    Options->SetaktFilter(profile.psFilter);
    ReadLeftSide();
    ReadRightSide();
    CompareBothSides();
    {
        // The rows still selected leave with the trees, each by the removal rule; the labels
        // show the outcome once instead of once for every row.
        SelectionLabelsHeld held(*this);
        trv_Links.Clear();
        trv_Rchts.Clear();
    }
    PopupPos.reset();
    FillTrees();
    ShowStatus(LastBackupStatus(profile.psName));
    return true;
}

void TqelMain::LoadAndActivateProfiles()
{
    ReadProfiles();
    // Started on a profile by name (from a notification): that one, where it is there.
    for (std::size_t i = 0; i < ProfileArray.size() && !StartProfile.empty(); ++i)
        if (ProfileArray[i].psName == StartProfile) {
            Options->SetaktProfil(static_cast<int>(i));
            break;
        }
    // No profile yet is no fault: the profile dialog follows to make the first one.
    const int n = FillProfilBox(false);
    if (n > 0) {
        SetProfilIndexQuiet(Options->aktProfil());
    } else {
        SetProfilIndexQuiet(-1);
        Options->SetaktProfil(-1);
    }
    cmb_SelectProfilChange();
}

void TqelMain::cmb_SelectProfilChange()
{
    if (FProfilBoxBusy)
        return;
    const int index = cmb_SelectProfil.get_active_row_number();
    if (ActivateProfil(index))
        Options->SetaktProfil(index);
    else
        KeepChoiceWithTrees(index);
    ShowMirrorSetting();
    ResetSelection();
}

void TqelMain::KeepChoiceWithTrees(int index)
{
    const std::string& links = Options->aktLinks();
    const std::string& rechts = Options->aktRechts();
    if (links.empty() && rechts.empty()) {
        // No pair shown yet: the trees are empty whichever profile the list shows.
        SetProfilIndexQuiet(Options->aktProfil());
        return;
    }
    const auto showsTrees = [&](int i) {
        if (i < 0 || i >= static_cast<int>(ProfileArray.size()))
            return false;
        const TProfilSatz& p = ProfileArray[static_cast<std::size_t>(i)];
        return SideRoot(p.psLinks) == links && SideRoot(p.psRechts) == rechts && p.psFilter == Options->aktFilter();
    };
    int shown = showsTrees(Options->aktProfil()) ? Options->aktProfil() : -1;
    for (int i = 0; shown < 0 && i < static_cast<int>(ProfileArray.size()); ++i)
        if (showsTrees(i))
            shown = i;
    if (shown >= 0) {
        Options->SetaktProfil(shown);
        SetProfilIndexQuiet(shown);
        return;
    }
    // No profile has the trees' pair any more: they show none rather than one of no profile,
    // and the file commands find no folders to work on.
    Options->SetaktLinks(std::string());
    Options->SetaktRechts(std::string());
    {
        SelectionLabelsHeld held(*this);
        trv_Links.Clear();
        trv_Rchts.Clear();
    }
    LeftEntries->Clear();
    RightEntries->Clear();
    PopupPos.reset();
    grb_LinkeSeite.set_label(_("Linke Seite"));
    grb_RechteSeite.set_label(_("Rechte Seite"));
    ShowStatus(std::string());
    Options->SetaktProfil(index);
    SetProfilIndexQuiet(index);
}

void TqelMain::bbt_RefreshClick()
{
    ActivateProfil(Options->aktProfil());
    ResetSelection();
    EnablePanels(true);
    EnableCopyButtons(false);
    ShowSelection(0);
}

void TqelMain::OfferFirstProfile()
{
    if (!dlgProfile || !ProfileArray.empty())
        return;
    // The dialog opens over the window once the window is on the screen.
    FFirstProfileOffer = Glib::signal_timeout().connect(
        [this] {
            if (!get_mapped())
                return true;
            if (ProfileArray.empty() && !FileOpBusy)
                bbt_ProfileClick();
            return false;
        },
        20);
}

void TqelMain::bbt_ProfileClick()
{
    if (!dlgProfile)
        return;
    // The folders and filter that belong to the trees shown now.
    const std::string links = Options->aktLinks();
    const std::string rechts = Options->aktRechts();
    const std::string filter = Options->aktFilter();
    if (dlgProfile->ShowModal() != mrOK)
        return;
    const int n = FillProfilBox();
    if (n < 1) {
        SetProfilIndexQuiet(-1);
        Options->SetaktProfil(-1);
    } else {
        // Without a current profile (the first run, or the current one deleted) the first
        // one is chosen, as the dialog itself does when shown: a profile just created is
        // compared at once instead of leaving the list empty-handed.
        const int index = Options->aktProfil();
        SetProfilIndexQuiet(index < 0 || index >= n ? 0 : index);
    }
    // OK leaves the dialog's folders in the option store; a profile that is activated now
    // replaces them, but when none is (missing folder, no profile) the file commands must
    // still work on the folders that the trees show, not on those of the dialog.
    Options->SetaktLinks(links);
    Options->SetaktRechts(rechts);
    Options->SetaktFilter(filter);
    cmb_SelectProfilChange();
}
