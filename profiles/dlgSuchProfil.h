// The profile dialog dlgProfile: create, change and delete profiles. Created hidden at start,
// after the main window (it reads the profile file's path the main window has set), and shown
// modally by the main window's button "Profile". It works directly on ProfileArray and writes
// the profile file every time it closes.
#pragma once
#include <functional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>

#include "app/AnchorLayout.h"
#include "app/ImageLists.h"
#include "app/qelmainfrm.h"
#include "profiles/ProfilClass.h"
#include "schedule/ScheduleChoice.h"

class TdlgProfile : public Gtk::Dialog {
public:
    // Builds the layout and runs FormCreate.
    TdlgProfile();

    // Shows the dialog modally: FormShow, the modal loop, FormClose. mrOK when "OK" closed
    // it, mrCancel otherwise (Cancel, Escape, the window's close button).
    int ShowModal();

    // ---- events ----
    void FormCreate();
    void FormShow();
    // Saves the profile file; a failure goes to the error box. Runs on every closing.
    void FormClose();
    void cmb_profAuswahlChange();
    void bbt_BackClick();
    void bbt_profNeuClick();
    void bbt_BearbeitenClick();
    void bbt_profSaveClick();
    void bbt_LoeschenClick();
    // Takes a profile's mirror setting, files left out, schedule and last backup along when it
    // is renamed (or, with no new name, deleted).
    void MoveMirrorSetting(const std::string& oldName, const std::string& newName);
    // The configuration folder, where the per-profile settings lie; empty without one.
    std::string ScheduleFolder() const;
    void bbt_suchLinksClick();
    void bbt_suchRechtsClick();

    // Fills cmb_profAuswahl and lab_AnzProfile from ProfileArray; the number of profiles.
    int FillProfilList(bool tellEmpty = true);
    // Shows the profile at index in the edit fields and tests its folders; true (and the
    // profile made aktProfil) when both exist.
    bool ShowProfil(int index);

    // Runs the folder chooser for a folder field; replaced by tests, which cannot answer a
    // modal chooser. Gets the field's text, returns true and the chosen folder on confirmation.
    std::function<bool(const std::string& start, std::string& chosen)> ChooseFolder;

    // ---- layout ----
    ImageList iml_scaled;
    AnchorLayout lay_Form;
    Gtk::Frame pan_BotBut;
    AnchorLayout lay_BotBut;
    Gtk::Button bbt_Back;
    Gtk::Button bbt_Cancel;
    Gtk::Frame grb_profAuswahl;
    AnchorLayout lay_profAuswahl;
    Gtk::ComboBoxText cmb_profAuswahl;
    Gtk::Label lab_AnzProfile;
    // While creating: what the two folders are.
    Gtk::Label lab_Hinweis;
    Gtk::Frame grb_profAktuell;
    AnchorLayout lay_profAktuell;
    TImageButton bbt_profSave;
    Gtk::Label lab_profName;
    Gtk::Entry edi_profName;
    TImageButton bbt_profNeu;
    TImageButton bbt_Bearbeiten;
    TImageButton bbt_Loeschen;
    Gtk::Label Label1;
    Gtk::Entry edi_DirLinks;
    Gtk::Label Label2;
    Gtk::Button bbt_suchLinks;
    Gtk::Entry edi_DirRechts;
    Gtk::Button bbt_suchRechts;
    Gtk::Label Label3;
    Gtk::Entry edi_RegEx;
    // "Automatisch sichern:" of the profile shown.
    TScheduleChoice AutoBackup;

private:
    void BuildLayout();
    // The seven controls of creating and editing, in their order.
    void EnableEditing(bool Value);
    // The hint of creating shown while a new profile is being made.
    void ShowCreatingHint();
    void ShowPathError();
    // Runs a change of ProfileArray (saving or deleting a profile) and keeps aktProfil on the
    // profile it named before, found again by name in the re-sorted list; -1 when that
    // profile is gone. `change` gets the name and adjusts it when it renames the profile.
    void ChangeList(const std::function<void(std::string& current)>& change);
    // Sets the list's item index in code, without running the change handler.
    void SetItemIndex(int index);
    void SearchFolder(Gtk::Entry& field);
    // "Speichern": the fields become a new profile or replace the one being edited, and the
    // dialog browses again. False, after SetProfil's message, when neither was going on.
    bool SaveFields();
    // aktProfil and the list's choice := the profile of these four fields.
    void MakeCurrent(const TProfilSatz& profile);

    bool FListBusy = false;
    // Set once the dialog has worked on a list it could not load: from then on that list,
    // not the file, holds this run's profiles, so it is never loaded over again.
    bool FListTaken = false;
};

extern TdlgProfile* dlgProfile;

// The folder chooser in folder mode, starting at start when that folder exists.
bool RunFolderChooser(Gtk::Window& parent, const std::string& start, std::string& chosen);
