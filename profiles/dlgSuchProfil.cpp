#include "profiles/dlgSuchProfil.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include <glibmm/markup.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/stock.h>

#include "app/AccessibleName.h"
#include "app/DisplayText.h"
#include "platform/Intl.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/Paths.h"
#include "profiles/FolderCheck.h"
#include "profiles/LeftOutFiles.h"
#include "profiles/MirrorProfiles.h"
#include "profiles/ProfilClass.h"
#include "profiles/ProfileChoice.h"
#include "schedule/BackupRecord.h"
#include "settings/OptionClass.h"

TdlgProfile* dlgProfile = nullptr;

namespace {

// Resource strings of this unit.
const char* const rsprofilebearb = N_("%s — Profile bearbeiten");
const char* const rsordnerwahl = N_("Ordner auswählen");
const char* const rshinweis =
    N_("Wählen Sie den Ordner auf dem Computer (links) und den Ordner auf dem Sicherungsmedium (rechts).");

// The designed client area and its parts.
constexpr int kDesignWidth = 563;
// The row of "Automatisch sichern:" below the filter.
constexpr int kScheduleRow = 40;
constexpr int kDesignHeight = 479 + kScheduleRow;
constexpr int kBotButHeight = 50;
constexpr int kAuswahlHeight = 82;
constexpr int kBevel = 2;
// A group box's caption takes this much of its designed height.
constexpr int kCaption = 20;
constexpr int kInnerWidth = kDesignWidth - 2 * kBevel;
constexpr int kAktuellHeight = kDesignHeight - kBotButHeight - kAuswahlHeight;

} // namespace

bool RunFolderChooser(Gtk::Window& parent, const std::string& start, std::string& chosen)
{
    Gtk::FileChooserDialog chooser(parent, _(rsordnerwahl), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
    chooser.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    chooser.add_button(Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
    chooser.set_default_response(Gtk::RESPONSE_OK);
    if (FolderExists(start))
        chooser.set_current_folder(start);
    if (chooser.run() != Gtk::RESPONSE_OK)
        return false;
    chosen = chooser.get_filename();
    return !chosen.empty();
}

TdlgProfile::TdlgProfile()
    : lay_Form(kDesignWidth, kDesignHeight),
      lay_BotBut(kInnerWidth, kBotButHeight - 2 * kBevel),
      bbt_Back(Gtk::Stock::OK),
      bbt_Cancel(Gtk::Stock::CANCEL),
      lay_profAuswahl(kInnerWidth, kAuswahlHeight - kCaption),
      lay_profAktuell(kInnerWidth, kAktuellHeight - kCaption)
{
    set_name("dlgProfile");
    ChooseFolder = [this](const std::string& start, std::string& chosen) {
        return RunFolderChooser(*this, start, chosen);
    };
    BuildLayout();
    FormCreate();
}

void TdlgProfile::BuildLayout()
{
    set_resizable(false);
    set_has_separator(false);
    set_border_width(0);
    set_title(FormatText(_(rsprofilebearb), TOptionClass::ProgShrtName()));
    // The pictures of the main window's command list, at its size.
    iml_scaled = qelMain ? qelMain->iml_scaled : MakeScaledImages(ScaledImageSize(get_screen()->get_resolution()));

    // OK and Cancel sit in a panel of the layout, not in the dialog's own button row.
    get_action_area()->hide();
    get_action_area()->set_no_show_all(true);
    get_vbox()->pack_start(lay_Form, Gtk::PACK_EXPAND_WIDGET);
    // The layout asks for no size of its own; the fixed dialog has its designed size.
    // It grows wider only where the user's font needs more room for the hint of creating.
    lab_Hinweis.set_markup("<small>" + Glib::Markup::escape_text(_(rshinweis)) + "</small>");
    const int width = std::max<int>(std::lround(kDesignWidth * DesignScale()),
                                    lab_Hinweis.size_request().width + std::lround(24 * DesignScale()));
    lay_Form.set_size_request(width, std::lround(kDesignHeight * DesignScale()));
    lay_Form.PutAligned(pan_BotBut, Align::Bottom, kBotButHeight);
    lay_Form.PutAligned(grb_profAuswahl, Align::Top, kAuswahlHeight);
    lay_Form.PutAligned(grb_profAktuell, Align::Client);

    pan_BotBut.set_shadow_type(Gtk::SHADOW_IN);
    pan_BotBut.add(lay_BotBut);
    lay_BotBut.Put(bbt_Back, 461, 8, 90, 30, akRight | akBottom);
    lay_BotBut.Put(bbt_Cancel, 347, 8, 106, 30, akRight | akBottom);
    bbt_Back.set_flags(Gtk::CAN_DEFAULT);
    bbt_Back.signal_clicked().connect(sigc::mem_fun(*this, &TdlgProfile::bbt_BackClick));
    bbt_Cancel.signal_clicked().connect([this] { response(Gtk::RESPONSE_CANCEL); });
    lay_BotBut.set_focus_chain(std::vector<Gtk::Widget*>{&bbt_Back, &bbt_Cancel});

    grb_profAuswahl.set_label(_("Profil erstellen, bearbeiten oder löschen"));
    grb_profAuswahl.add(lay_profAuswahl);
    lay_profAuswahl.Put(cmb_profAuswahl, 156, 8, 168, 35);
    cmb_profAuswahl.set_tooltip_text(_("Profil auswählen"));
    cmb_profAuswahl.signal_changed().connect(sigc::mem_fun(*this, &TdlgProfile::cmb_profAuswahlChange));
    // Right-aligned, its right edge 8 pixels left of the list.
    lab_AnzProfile.set_text(_("%s Profile"));
    lab_AnzProfile.set_alignment(1.0, 0.5);
    lay_profAuswahl.Put(lab_AnzProfile, 8, 16, 140, -1);
    // Small, to stand on one line below the list (its text is set with the dialog's width).
    lab_Hinweis.set_alignment(0.0, 0.5);
    lay_profAuswahl.Put(lab_Hinweis, 8, 44, kInnerWidth - 16, 18, akLeft | akTop | akRight);

    grb_profAktuell.set_label(_("aktuelles Profil"));
    grb_profAktuell.add(lay_profAktuell);
    auto button = [this](TImageButton& b, int x, const char* text, const char* hint, int image,
                         unsigned anchors, void (TdlgProfile::*handler)()) {
        b.SetCaption(_(text));
        b.set_tooltip_text(_(hint));
        b.SetImage(iml_scaled.Get(image));
        lay_profAktuell.Put(b, x, 289 + kScheduleRow, 128, 30, anchors);
        b.signal_clicked().connect(sigc::mem_fun(*this, handler));
    };
    button(bbt_profSave, 419, N_("Speichern"), N_("... dieses Profils"), siDisk, akRight | akBottom,
           &TdlgProfile::bbt_profSaveClick);
    lab_profName.set_text(_("Name des Profils"));
    NameByLabel(lab_profName, edi_profName);
    lay_profAktuell.Put(lab_profName, 18, 8, -1, -1);
    lay_profAktuell.Put(edi_profName, 156, 0, 168, 36);
    button(bbt_profNeu, 16, N_("Neues Profil"), N_("... anlegen"), siNewPage, akLeft | akBottom,
           &TdlgProfile::bbt_profNeuClick);
    button(bbt_Bearbeiten, 146, N_("Bearbeiten"), N_("... dieses Profils"), siPencil, akLeft | akBottom,
           &TdlgProfile::bbt_BearbeitenClick);
    // This one's hint is kept but not shown: the button follows the dialog, which shows none.
    bbt_Bearbeiten.set_has_tooltip(false);
    button(bbt_Loeschen, 276, N_("Löschen"), N_("... dieses Profils"), siCross, akLeft | akBottom,
           &TdlgProfile::bbt_LoeschenClick);

    Label1.set_text(_("linker Ordner"));
    lay_profAktuell.Put(Label1, 18, 48, -1, -1);
    lay_profAktuell.Put(edi_DirLinks, 18, 70, 473, 36, akLeft | akTop | akRight);
    Label2.set_text(_("rechter Ordner"));
    lay_profAktuell.Put(Label2, 18, 120, -1, -1);
    bbt_suchLinks.set_label("...");
    bbt_suchLinks.set_tooltip_text(_("den linken Ordner einstellen"));
    lay_profAktuell.Put(bbt_suchLinks, 499, 78, 42, 22, akTop | akRight);
    bbt_suchLinks.signal_clicked().connect(sigc::mem_fun(*this, &TdlgProfile::bbt_suchLinksClick));
    lay_profAktuell.Put(edi_DirRechts, 18, 146, 473, 36, akLeft | akTop | akRight);
    bbt_suchRechts.set_label("...");
    bbt_suchRechts.set_tooltip_text(_("den rechten Ordner einstellen"));
    lay_profAktuell.Put(bbt_suchRechts, 499, 152, 42, 22, akTop | akRight);
    bbt_suchRechts.signal_clicked().connect(sigc::mem_fun(*this, &TdlgProfile::bbt_suchRechtsClick));
    Label3.set_text(_("RegEx für Datei-Suche"));
    NameByLabel(Label1, edi_DirLinks);
    NameByLabel(Label2, edi_DirRechts);
    NameByLabel(Label3, edi_RegEx);
    // The folder buttons show only "...": their hints name them.
    SetAccessibleName(bbt_suchLinks, bbt_suchLinks.get_tooltip_text());
    SetAccessibleName(bbt_suchRechts, bbt_suchRechts.get_tooltip_text());
    SetAccessibleName(cmb_profAuswahl, cmb_profAuswahl.get_tooltip_text());
    lay_profAktuell.Put(Label3, 18, 200, -1, -1);
    lay_profAktuell.Put(edi_RegEx, 18, 224, 473, 36, akLeft | akTop | akRight);
    // Until a profile is shown, "Neues Profil" offers the filter that takes every file, as
    // the main window's filter field does before the first profile.
    edi_RegEx.set_text(".*");
    lay_profAktuell.Put(AutoBackup.lab_Schedule, 18, 274, -1, -1);
    lay_profAktuell.Put(AutoBackup.cmb_Schedule, 176, 268, 315, 32, akLeft | akTop | akRight);

    // Enter in a field presses OK, the default button.
    for (Gtk::Entry* e : {&edi_profName, &edi_DirLinks, &edi_DirRechts, &edi_RegEx})
        e->set_activates_default(true);

    lay_profAktuell.set_focus_chain(std::vector<Gtk::Widget*>{&bbt_profSave, &edi_profName, &bbt_profNeu,
        &bbt_Bearbeiten, &bbt_Loeschen, &edi_DirLinks, &bbt_suchLinks, &edi_DirRechts, &bbt_suchRechts,
        &edi_RegEx, &AutoBackup.cmb_Schedule});
    lay_Form.set_focus_chain(std::vector<Gtk::Widget*>{&pan_BotBut, &grb_profAuswahl, &grb_profAktuell});

    // Designed disabled: the dialog starts browsing.
    EnableEditing(false);
    lay_Form.show_all();
    lab_Hinweis.set_no_show_all(true);
    ShowCreatingHint();
    set_default(bbt_Back);
}

int TdlgProfile::ShowModal()
{
    MakeModalOverMainWindow(*this);
    FormShow();
    const int result = run();
    hide();
    FormClose();
    return result == Gtk::RESPONSE_OK ? mrOK : mrCancel;
}

void TdlgProfile::FormCreate()
{
    // The dialog stores no settings of its own, so it keeps no storage of its own either.
}

void TdlgProfile::FormShow()
{
    set_title(FormatText(_(rsprofilebearb), Options->ProgShrtName()));
    int i = Options->aktProfil();
    // The main window has reported a failed load at start. Here the list that the load left
    // (empty) becomes the one the user works on; it is never loaded over again in this run,
    // so profiles made here but not yet saved are not lost at the next showing.
    if (!Profiles->ProfilIsLoaded() && !FListTaken) {
        if (Profiles->ProfilDatei().empty()) {
            FListTaken = true;
        } else {
            try {
                Profiles->SetProfilIsLoaded(Profiles->LoadProfiles());
            } catch (const std::exception&) {
                FListTaken = true;
            }
        }
    }
    // Without any profile the dialog is there to make the first one: it starts creating.
    const int n = FillProfilList(false);
    if (n > 0) {
        if (i < 0 || i >= n)
            i = 0;
        SetItemIndex(i);
        if (!ShowProfil(i))
            ShowPathError();
    } else if (!Profiles->profNeu()) {
        bbt_profNeuClick();
    }
    ShowCreatingHint();
    if (n == 0)
        edi_profName.grab_focus();
}

void TdlgProfile::ShowCreatingHint()
{
    lab_Hinweis.set_visible(Profiles && Profiles->profNeu());
}

void TdlgProfile::FormClose()
{
    try {
        // Without a configuration folder there is nowhere to write: profiles to keep are a
        // failure to save, not a success (an empty list is never written anyway).
        if (Profiles->ProfilDatei().empty()) {
            if (!ProfileArray.empty())
                throw std::runtime_error(Options->ErrCfgLoading());
            return;
        }
        Profiles->SaveProfiles();
    } catch (const std::exception& e) {
        Options->ErrorBox(Profiles->ProfilErrSave() + "\n" + e.what());
    }
}

void TdlgProfile::SetItemIndex(int index)
{
    FListBusy = true;
    if (index < 0)
        cmb_profAuswahl.unset_active();
    else
        cmb_profAuswahl.set_active(index);
    FListBusy = false;
}

int TdlgProfile::FillProfilList(bool tellEmpty)
{
    return FillProfileChoice(cmb_profAuswahl, lab_AnzProfile, FListBusy, tellEmpty);
}

bool TdlgProfile::ShowProfil(int index)
{
    TProfilSatz p;
    Profiles->GetProfil(index, p);
    edi_profName.set_text(DisplayText(p.psName));
    edi_DirLinks.set_text(DisplayText(p.psLinks));
    edi_DirRechts.set_text(DisplayText(p.psRechts));
    edi_RegEx.set_text(DisplayText(p.psFilter));
    AutoBackup.Show(ScheduleFolder(), p.psName, SideRoot(p.psRechts));
    if (!Profiles->CheckFolders(p))
        return false;
    Options->SetaktProfil(index);
    return true;
}

void TdlgProfile::ShowPathError()
{
    Options->ErrorBox(Profiles->PathErrorText());
}

void TdlgProfile::ChangeList(const std::function<void(std::string& current)>& change)
{
    const int index = Options->aktProfil();
    const bool hasCurrent = index >= 0 && index < static_cast<int>(ProfileArray.size());
    std::string current = hasCurrent ? ProfileArray[static_cast<size_t>(index)].psName : std::string();
    change(current);
    if (!hasCurrent)
        return;
    int found = -1;
    for (size_t i = 0; i < ProfileArray.size() && found < 0; ++i)
        if (ProfileArray[i].psName == current)
            found = static_cast<int>(i);
    Options->SetaktProfil(found);
}

void TdlgProfile::cmb_profAuswahlChange()
{
    if (FListBusy)
        return;
    const int index = cmb_profAuswahl.get_active_row_number();
    if (index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return;
    if (!ShowProfil(index))
        ShowPathError();
}

void TdlgProfile::EnableEditing(bool Value)
{
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&edi_profName, &edi_DirLinks, &bbt_suchLinks,
             &edi_DirRechts, &bbt_suchRechts, &edi_RegEx, &bbt_profSave})
        w->set_sensitive(Value);
}

void TdlgProfile::bbt_profNeuClick()
{
    Profiles->SetprofNeu(true);
    edi_profName.set_text("");
    edi_DirLinks.set_text("");
    edi_DirRechts.set_text("");
    // A profile not saved yet has no schedule to set.
    AutoBackup.Show({}, {}, {});
    EnableEditing(true);
    ShowCreatingHint();
    // Typing goes into the new profile's name at once.
    edi_profName.grab_focus();
}

void TdlgProfile::bbt_BearbeitenClick()
{
    // With an empty list there is no profile to edit.
    const int index = cmb_profAuswahl.get_active_row_number();
    if (index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return;
    Profiles->SetprofChange(true);
    Profiles->SetprofoldName(ProfileArray[static_cast<size_t>(index)].psName);
    EnableEditing(true);
}

void TdlgProfile::bbt_profSaveClick()
{
    SaveFields();
}

bool TdlgProfile::SaveFields()
{
    // Without either flag SetProfil says so and changes nothing.
    const bool saving = Profiles->profNeu() || Profiles->profChange();
    const TProfilSatz p{edi_profName.get_text(), edi_DirLinks.get_text(), edi_DirRechts.get_text(),
                        edi_RegEx.get_text()};
    const std::string oldName = Profiles->profChange() ? Profiles->profoldName() : std::string();
    ChangeList([&p](std::string& current) {
        // A renamed current profile is found under its new name.
        if (Profiles->profChange() && current == Profiles->profoldName())
            current = p.psName;
        Profiles->SetProfil(p);
    });
    // A renamed profile keeps whether it mirrors, once the list holds it under its new name.
    const auto named = [](const std::string& name) {
        return std::any_of(ProfileArray.begin(), ProfileArray.end(),
                           [&name](const TProfilSatz& q) { return q.psName == name; });
    };
    if (!oldName.empty() && oldName != p.psName && named(p.psName) && !named(oldName))
        MoveMirrorSetting(oldName, p.psName);
    Profiles->SetprofNeu(false);
    Profiles->SetprofChange(false);
    Profiles->SetprofoldName("");
    EnableEditing(false);
    ShowCreatingHint();
    SetItemIndex(-1);
    const int n = FillProfilList();
    SetItemIndex(n < 1 ? -1 : 0);
    AutoBackup.Show(named(p.psName) ? ScheduleFolder() : std::string(), p.psName, SideRoot(p.psRechts));
    return saving;
}

void TdlgProfile::MoveMirrorSetting(const std::string& oldName, const std::string& newName)
{
    std::string error;
    if (!Profiles->ProfilDatei().empty() &&
        !MoveProfileMirrors(ParentFolder(Profiles->ProfilDatei()), oldName, newName, error))
        Options->ErrorBox(error);
    if (!Profiles->ProfilDatei().empty() &&
        !MoveLeftOutFiles(ParentFolder(Profiles->ProfilDatei()), oldName, newName, error))
        Options->ErrorBox(error);
    // The schedule's units and the record of the last backup go with it too.
    MoveScheduleSetting(ScheduleFolder(), oldName, newName);
    if (!ScheduleFolder().empty() && !MoveBackupRecord(ScheduleFolder(), oldName, newName, error))
        Options->ErrorBox(error);
}

std::string TdlgProfile::ScheduleFolder() const
{
    return Profiles->ProfilDatei().empty() ? std::string() : ParentFolder(Profiles->ProfilDatei());
}

void TdlgProfile::bbt_LoeschenClick()
{
    const std::string name = edi_profName.get_text();
    bool erased = false;
    ChangeList([&name, &erased](std::string&) {
        for (auto it = ProfileArray.begin(); it != ProfileArray.end(); ++it) {
            if (it->psName == name) {
                ProfileArray.erase(it);
                erased = true;
                break;
            }
        }
    });
    if (erased)
        MoveMirrorSetting(name, std::string());
    AutoBackup.Show({}, {}, {});
    SetItemIndex(-1);
    const int n = FillProfilList();
    SetItemIndex(n <= 0 ? -1 : 0);
}

void TdlgProfile::SearchFolder(Gtk::Entry& field)
{
    std::string chosen;
    if (ChooseFolder && ChooseFolder(field.get_text(), chosen))
        field.set_text(DisplayText(chosen));
}

void TdlgProfile::bbt_suchLinksClick()
{
    SearchFolder(edi_DirLinks);
}

void TdlgProfile::bbt_suchRechtsClick()
{
    SearchFolder(edi_DirRechts);
}

void TdlgProfile::bbt_BackClick()
{
    // OK keeps what the user entered while creating or editing, as "Speichern" would; a
    // profile created so becomes the current one. "Neues Profil" with nothing typed in
    // holds no profile to keep.
    if (Profiles->profNeu() || Profiles->profChange()) {
        const bool creating = !Profiles->profChange();
        const TProfilSatz p{edi_profName.get_text(), edi_DirLinks.get_text(), edi_DirRechts.get_text(),
                            edi_RegEx.get_text()};
        if (!creating || !p.psName.empty() || !p.psLinks.empty() || !p.psRechts.empty()) {
            if (!SaveFields())
                return;
            if (creating)
                MakeCurrent(p);
        }
    }
    Options->SetaktLinks(edi_DirLinks.get_text());
    Options->SetaktRechts(edi_DirRechts.get_text());
    Options->SetaktFilter(edi_RegEx.get_text());
    response(Gtk::RESPONSE_OK);
}

void TdlgProfile::MakeCurrent(const TProfilSatz& profile)
{
    for (size_t i = 0; i < ProfileArray.size(); ++i) {
        const TProfilSatz& q = ProfileArray[i];
        if (q.psName == profile.psName && q.psLinks == profile.psLinks && q.psRechts == profile.psRechts &&
            q.psFilter == profile.psFilter) {
            Options->SetaktProfil(static_cast<int>(i));
            SetItemIndex(static_cast<int>(i));
            return;
        }
    }
}
