// The main window TqelMain: layout, creation, showing, resizing, closing, the option switches,
// the selection labels and the operations that enable groups of controls.
//
// TqelMain is one class whose methods live beside the subsystem they belong to:
//   app/qelmainfrm.cpp            layout, window events, switches, labels, settings, channel
//   profiles/qelmain_activation.cpp   profile list, activation, refresh, profile dialog button
//   compare/qelmain_trees.cpp     tree views, their events, the open and close commands
//   compare/qelmain_selection.cpp selection and the find buttons
//   compare/qelmain_place.cpp     the trees' place kept across the refresh after a command
//   fileops/qelmain_*.cpp         copy, file deletion, folder deletion, content check
//   info/qelmain_info.cpp         the information button
// Controls and handlers are public: every subsystem's part of the window reaches them, and
// the window tests drive them as the user would.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/alignment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/imagemenuitem.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "app/AnchorLayout.h"
#include "app/ImageLists.h"
#include "compare/TreePlace.h"
#include "compare/TreeView.h"
#include "settings/MainFormStorage.h"

enum class FileOpKind;
struct TProfilSatz;
class MessageServer;
class TExpandErrors;
class TFindProgress;
class TScanAhead;
class TddCollection;

// The run's shared objects that the window creates in FormCreate and frees in FormDestroy
// (Options and Profiles are declared beside their classes).
// One folder level of each side, scanned and aligned.
extern TddCollection* LeftEntries;
extern TddCollection* RightEntries;
// Parallel source and target paths of a copy; the file deletion reuses SourceList.
using TStringList = std::vector<std::string>;
extern TStringList* SourceList;
extern TStringList* TargetList;

// A button with a picture of iml_scaled and a text.
class TImageButton : public Gtk::Button {
public:
    TImageButton();
    void SetImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
    void SetCaption(const Glib::ustring& text);
    Glib::ustring Caption() const { return label_.get_text(); }

private:
    Gtk::Alignment align_;
    Gtk::HBox box_;
    Gtk::Image image_;
    Gtk::Label label_;
};

class TqelMain : public Gtk::Window {
public:
    // Builds the layout and runs FormCreate.
    TqelMain();
    // Runs FormDestroy.
    ~TqelMain() override;

    // ---- operations for the other subsystems (app/qelmainfrm.cpp) ----
    // Enabled state of pan_Oben, then pan_Unten, and so of every control on them.
    void EnablePanels(bool Value);
    // Enabled state of bbt_CopyLeftToRght, then bbt_CopyRghtToLeft.
    void EnableCopyButtons(bool Value);
    // Rewrites both selection labels from the option store's counters; Side 1 or 2 adds the
    // byte sum of that side, 0 shows the counts alone. While the labels are held
    // (SelectionLabelsHeld) it only notes the side; the last one noted is written when the
    // hold ends, with the counters as they are then.
    void ShowSelection(int Side);
    // The status line under the trees: what the last file command did, or that "suchen"
    // found both sides equal; when a profile is activated, its last backup (or nothing).
    void ShowStatus(const std::string& text);
    // The configuration folder as FormCreate made it available (settings/KonfigDir.h); empty
    // (after an error box) when it could not be.
    const std::string& KonfigDir() const { return FKonfigDir; }
    // Closes the window exactly as the window manager's close button does; the run ends.
    void CloseWindow();

    // ---- window events (app/qelmainfrm.cpp) ----
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormDestroy();

    // ---- option switches and Beenden (app/qelmainfrm.cpp) ----
    void cb_AllowDeleteDirChange();
    void cb_AllowNewerFilesChange();
    void cb_AllowOverwriteWPChange();
    void cb_AllowHiddenChange();
    // The days old versions are kept, written to the configuration folder at each change.
    void spe_VersionDaysChange();
    // Whether the active profile mirrors, kept per profile beside the profile file at each change.
    void cb_MirrorChange();
    // The switch set to the active profile's setting without writing it back.
    void ShowMirrorSetting();
    // "gleiche Dateien zeigen": the trees show the pairs that are equal too (off at start, as
    // the comparison hides them), read anew with the place kept.
    void cb_ShowEqualChange();
    void bbt_BeendenClick();

    // ---- single-instance channel (app/qelmainfrm.cpp) ----
    bool tmr_ServerPollTimer();
    void QELServerMessage();

    // ---- profiles (profiles/qelmain_activation.cpp) ----
    // The profile part of FormShow: load the file, fill the list, choose and activate.
    void LoadAndActivateProfiles();
    void cmb_SelectProfilChange();
    // After `index` (-1: none) could not be activated: the list goes back to the profile whose
    // pair the trees show; where none has that pair any more (edited or deleted in the profile
    // dialog), the trees are emptied and the list keeps `index`.
    void KeepChoiceWithTrees(int index);
    void bbt_RefreshClick();
    // Loads the profile file; a failure goes to the error box.
    void ReadProfiles();
    // Fills cmb_SelectProfil (no item chosen) and lab_Profile; the number of profiles. An
    // empty list is told in the error box when tellEmpty.
    int FillProfilBox(bool tellEmpty = true);
    // Without any profile the profile dialog follows the window's first showing at once,
    // ready for the first one.
    void OfferFirstProfile();
    // Makes the profile at index current (folders tested, scanned, compared, trees filled);
    // false, with the previous profile kept, when it did not. Does not set aktProfil.
    bool ActivateProfil(int index);
    // The profile's right folder is missing: offers to make it where that is safe ("Ordner
    // anlegen?"), else says what is wrong. True once both folders are there.
    bool MakeMissingRightFolder(const TProfilSatz& profile);
    // Sets the list's item index as code does: out of range is ignored, the change handler
    // does not run. Returns the item index now chosen.
    int SetProfilIndexQuiet(int index);
    void bbt_ProfileClick();

    // ---- backups by themselves (schedule/qelmain_backups.cpp) ----
    // The status line's text for the profile `profile` once it is active: its last backup,
    // where one is recorded; empty otherwise.
    std::string LastBackupStatus(const std::string& profile) const;
    // At start: the profiles with a schedule or a backup whose last good backup is older than
    // the reminder's days, named in one information box.
    void RemindOfOldBackups();
    // Records a copy run of the active profile: `copied` of `listed` files, and `failure`
    // where it ended with an error.
    void RecordCopyRun(bool toRight, std::size_t copied, std::size_t listed, const std::string& failure);
    // The profile to start on (the option --profile NAME) instead of the one stored.
    std::string StartProfile;

    // ---- program information (info/qelmain_info.cpp) ----
    void bbt_UeberClick();

    // ---- tree views (compare/qelmain_trees.cpp) ----
    // FormCreate steps 3-5: row data, header columns, multi-selection of both trees.
    void SetupTreeViews();
    // Width of the name column: 300 up to 96 pixels per inch, else 400.
    static int NameColumnWidth(double pixelsPerInch);
    // One top-level row pair per aligned entry pair of LeftEntries and RightEntries.
    void FillTrees();
    // Child row pairs under LeftRow and its partner (nullptr: the top level) from the two
    // collections, which were read from the folders given (none for a side not read).
    // Whether an aligned pair whose left entry is a gets rows: equal pairs only while
    // "gleiche Dateien zeigen" is on.
    bool ShowsPair(const TddItem& a) const;
    void FillChildNodes(TddNode* LeftRow, const std::shared_ptr<const TddFolder>& LeftFolder,
                        const std::shared_ptr<const TddFolder>& RightFolder);
    // Reads, compares and adds the children of the folder row pair that holds Row. Where one
    // side cannot be read, the other side's children show facing placeholders and the folder
    // is named (in the error box, or to the find button that opens every folder).
    void OpenFolderPair(TTreeView& Tree, TddNode* Row);
    // While a find button opens every folder: starts reading the folder pair Tree opens after
    // Row, whose entries are compared and whose rows are not built yet.
    void ReadNextAhead(TTreeView& Tree, const TddNode* Row);
    // A row pair from an aligned entry pair, under LeftParent (nullptr: top level).
    TddNode* AddNodePair(TddNode* LeftParent, const TddItem& a, const TddItem& b,
                         const std::shared_ptr<const TddFolder>& LeftFolder,
                         const std::shared_ptr<const TddFolder>& RightFolder);
    void treeOnExpanding(TTreeView& Sender, TddNode* Row, bool& Allowed);
    void treeCollExpand(TTreeView& Sender, TddNode* Row);
    void treeContextPopup(TTreeView& Sender, int X, int Y, bool& Handled);
    void trv_LinksScroll(TTreeView& Sender, double DeltaX, double DeltaY);
    void trv_RchtsScroll(TTreeView& Sender, double DeltaX, double DeltaY);
    void trv_LinksGetText(TTreeView& Sender, TddNode* Node, int Column, std::string& CellText);
    void trv_RchtsGetText(TTreeView& Sender, TddNode* Node, int Column, std::string& CellText);
    void trv_LinksGetImageIndex(TTreeView& Sender, TddNode* Node, int Column, int& ImageIndex);
    void trv_RchtsGetImageIndex(TTreeView& Sender, TddNode* Node, int Column, int& ImageIndex);
    // What a screen reader hears of a row beyond its texts (compare/qelmain_trees.cpp).
    void treeGetStateText(TTreeView& Sender, TddNode* Node, std::string& Text);
    void treeGetImageText(TTreeView& Sender, TddNode* Node, std::string& Text);
    void trv_LinksPaintText(TTreeView& Sender, TddNode* Node, int Column, TTextColour& Colour);
    void trv_RchtsPaintText(TTreeView& Sender, TddNode* Node, int Column, TTextColour& Colour);
    void mpuExpandLinksClick();
    void mpuCollapseLinksClick();
    void mpuExpandRchtsClick();
    void mpuCollapseRchtsClick();
    // Where the last context menu that hit a row was asked for, in that tree's client
    // coordinates; the open, close and folder delete commands act there. Forgotten when the
    // trees are filled anew: another row may stand there then.
    std::optional<GdkPoint> PopupPos;
    // True while a change of one tree is mirrored into the other.
    bool SyncBusy = false;
    // True while a copy or deletion works through its list: the popup commands and the find
    // buttons do nothing meanwhile, so no second file operation starts between two files.
    bool FileOpBusy = false;
    // ---- the one file operation at a time (fileops/qelmain_fileop.cpp) ----
    // Sets FileOpBusy, closes any open popup menu and turns the menus off; false, with nothing
    // changed, when a file operation runs already.
    bool BeginFileOp();
    // Clears FileOpBusy, closes any popup menu left open and turns the menus on again. When the window was asked to close
    // meanwhile it closes now and the result is true: the command then skips its refresh.
    bool EndFileOp();
    // Closing the window while a file operation runs: acts as its Cancel and closes the window
    // when the operation ends.
    void CancelFileOp();
    // The steps of every file command: nothing while a file operation runs; the error box
    // with `refusal` when it is not empty (nothing selected, not allowed); nothing when
    // `question` gives no text (nothing to act on); the question box, and on Yes `work` as
    // the one file operation, which returns what the status line is to say it did. What `work`
    // throws is shown in the error box (a FileOpError in the words of `kind`, and the status
    // line tells how far its list got); then the panels are enabled and both sides read anew
    // with the trees' place kept (unless the window was closed meanwhile).
    void RunFileCommand(FileOpKind kind, const std::string& refusal,
                        const std::function<std::string()>& question, const std::function<std::string()>& work);
    // The part of RunFileCommand after the question: `work` as the one file operation, its
    // failure in the error box, then the panels enabled, both sides read anew and the status
    // line set.
    void RunFileOperation(FileOpKind kind, const std::function<std::string()>& work);
    // Before a list is worked through: the panels off and the window's rectangle recorded
    // for the progress dialog's place.
    void DisablePanelsAndRecordRectangle();

    // ---- both sides' top level and their comparison (compare/qelmain_sides.cpp) ----
    void ReadLeftSide();
    void ReadRightSide();
    void CompareBothSides();

    // ---- the trees' place across a refresh (compare/qelmain_place.cpp) ----
    // The open folders, the vertical offset and the row under the pointer (else the top row
    // in view) of the trees shown now.
    TTreePlace SaveTreePlace();
    // Opens again the folders of place that still exist (each read anew; folders that cannot
    // be read are named in one box) and scrolls so that the anchor row, where it still
    // exists, stands where it stood; else to the offset kept.
    void RestoreTreePlace(const TTreePlace& place);
    // The refresh that ends a file command: both sides read anew, the user's place kept.
    void RefreshKeepingPlace();
    // Scrolls both trees so that the row named by anchorNames (see TTreePlace) stands at
    // anchorTop, else to offset; false, to serve as a one-time idle handler.
    bool ScrollToPlace(std::vector<std::string> anchorNames, int anchorTop, double offset);

    // ---- selection and find (compare/qelmain_selection.cpp) ----
    // Clears the selection of both trees, each row leaving by the removal rule, then the
    // selection counters. The labels show what the removals left, written once.
    void ResetSelection();
    void trv_LinksMouseDown(TTreeView& Sender, guint Button, guint Shift);
    void trv_RchtsMouseDown(TTreeView& Sender, guint Button, guint Shift);
    void trv_LinksAddToSelection(TTreeView& Sender, TddNode* Node);
    void trv_RchtsAddToSelection(TTreeView& Sender, TddNode* Node);
    void trv_LinksRemoveFromSelection(TTreeView& Sender, TddNode* Node);
    void trv_RchtsRemoveFromSelection(TTreeView& Sender, TddNode* Node);
    void bbt_FindLinksClick();
    void bbt_FindRchtsClick();
    // Selects the green and blue file rows of Tree; the number of rows then selected in Tree.
    int SelectCopyCandidates(TTreeView& Tree);
    // The work of both find buttons: every folder pair opened (events run meanwhile, and Cancel
    // stops after the pair in hand), Tree's copy candidates among the rows opened selected.
    void FindCopyCandidates(TTreeView& Tree);
    // Set while a find button opens every folder: folders that cannot be read are collected
    // here and reported in one box at the end, each folder pair tried once.
    TExpandErrors* ExpandErrors = nullptr;
    // Set while a find button opens every folder: reads the next folder pair ahead.
    TScanAhead* ScanAhead = nullptr;
    // Set while a find button opens every folder: its count and Cancel; events run meanwhile.
    TFindProgress* FindProgress = nullptr;
    // The status line says that the last find was cancelled.
    bool FindCancelShown = false;

    // ---- content check (fileops/qelmain_verify.cpp) ----
    // "Inhalt prüfen": reads both files of every pair that the trees leave out as equal, in
    // the folders shown open (after "suchen": all; with every folder closed, in the whole
    // pair), with the progress dialog; pairs whose bytes differ then show red on both sides,
    // and a box names them with the counts, and the pairs of the same time but another size.
    void bbt_VerifyClick();

    // ---- copy (fileops/qelmain_copy.cpp) ----
    void mpuCopyLeftToRghtClick();
    void mpuCopyRightToLeftClick();

    // ---- earlier versions (fileops/qelmain_versions.cpp) ----
    // The popup menu of the file row Row of Sender offers its earlier versions when that
    // side keeps some of the file.
    void OfferVersions(TTreeView& Sender, const TddNode* Row);
    // "Frühere Versionen …": the dialog of the versions of the file the menu was opened on;
    // the one chosen is put back in the file's place on the computer's (left) side, what stands
    // there set aside first, the right side's own copy left as it is; then both sides are read
    // anew.
    void mpuVersionsLinksClick();
    void mpuVersionsRchtsClick();
    // The file the last file popup menu was opened on, below its side's folder.
    std::string PopupFilePath;

    // ---- restore (fileops/qelmain_restore.cpp) ----
    // "Wiederherstellen …": the restore dialog over the right side's kept runs, the whole side
    // chosen (from a row's popup: what that row stands for, on either side); what it asks for is
    // checked, asked for with its counts, written back to the left side (or a folder named),
    // and both sides are read anew.
    void bbt_RestoreClick();
    void mpuRestoreLinksClick();
    void mpuRestoreRchtsClick();

    // ---- file and folder deletion (fileops/qelmain_delete.cpp) ----
    void mpuDeleteLinksFileClick();
    void mpuDeleteRchtsFileClick();
    void mpuDeleteLinksOrdnerClick();
    void mpuDeleteRchtsOrdnerClick();

    // ---- picture lists ----
    ImageList iml_scaled; // command pictures, 16, 24 or 32 pixels by screen density
    ImageList iml_Icons;  // tree row pictures, 16, 24 or 32 pixels by screen density

    // ---- layout ----
    AnchorLayout lay_Form;

    Gtk::Frame pan_Oben;
    AnchorLayout lay_Oben;
    Gtk::Label lab_Profile;
    Gtk::ComboBoxText cmb_SelectProfil;
    Gtk::Label lab_Filter;
    Gtk::Entry edi_DatFilt;
    Gtk::CheckButton cb_AllowNewerFiles;
    Gtk::CheckButton cb_AllowDeleteDir;
    Gtk::CheckButton cb_AllowOverwriteWP;
    Gtk::CheckButton cb_AllowHidden;
    Gtk::Label lab_VersionDays;
    Gtk::SpinButton spe_VersionDays;
    Gtk::CheckButton cb_Mirror;
    TImageButton bbt_Refresh;
    TImageButton bbt_Beenden;
    TImageButton bbt_Ueber;
    TImageButton bbt_Profile;

    Gtk::Frame pan_Unten;
    AnchorLayout lay_Unten;
    AnchorLayout pan_UntenLeft;
    Gtk::Label lab_AnzLeft;
    TImageButton bbt_FindLinks;
    TImageButton bbt_CopyLeftToRght;
    // Declared after its panel, so that it goes before the panel does.
    TImageButton bbt_Verify;
    AnchorLayout pan_UntenRght;
    Gtk::Label lab_AnzRght;
    TImageButton bbt_Restore;
    TImageButton bbt_CopyRghtToLeft;
    TImageButton bbt_FindRchts;

    AnchorLayout pan_Client;
    Gtk::Frame grb_LinkeSeite;
    Gtk::ScrolledWindow scr_Links;
    TTreeView trv_Links;
    Gtk::Frame grb_RechteSeite;
    Gtk::ScrolledWindow scr_Rchts;
    TTreeView trv_Rchts;
    Gtk::HBox box_Status;
    Gtk::Label lab_Status;
    Gtk::CheckButton cb_ShowEqual;

    // ---- popup menus (pictures from iml_scaled) ----
    Gtk::Menu mpuLinksDirs;
    Gtk::ImageMenuItem mpuLDExpand;
    Gtk::ImageMenuItem mpuLDCollapse;
    Gtk::ImageMenuItem mpuLDDelete;
    Gtk::ImageMenuItem mpuLDRestore;
    Gtk::Menu mpuRchtsDirs;
    Gtk::ImageMenuItem mpuRDExpand;
    Gtk::ImageMenuItem mpuRDCollapse;
    Gtk::ImageMenuItem mpuRDDelete;
    Gtk::ImageMenuItem mpuRDRestore;
    Gtk::Menu mpuLinksFiles;
    Gtk::ImageMenuItem mpuLFCopy;
    Gtk::ImageMenuItem mpuLFDelete;
    Gtk::ImageMenuItem mpuLFVersions;
    Gtk::ImageMenuItem mpuLFRestore;
    Gtk::Menu mpuRchtsFiles;
    Gtk::ImageMenuItem mpuRFCopy;
    Gtk::ImageMenuItem mpuRFDelete;
    Gtk::ImageMenuItem mpuRFVersions;
    Gtk::ImageMenuItem mpuRFRestore;

    // ---- components ----
    std::unique_ptr<MessageServer> QELServer;     // switched on by FormShow
    sigc::connection tmr_ServerPoll;             // one tick a second, from FormCreate on
    std::unique_ptr<TMainFormStorage> xmlMainForm; // bounds and "aktuellesProfil"

protected:
    void on_show() override;
    bool on_delete_event(GdkEventAny* event) override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

private:
    friend class SelectionLabelsHeld;
    void BuildLayout();
    void BuildMenus();
    // After a find button: both sides equal, every folder read, is said in the status line.
    void TellIfSidesEqual(TTreeView& Tree);
    // FormResize for a given client width.
    void FormResizeTo(int width);
    void SetupMenuItem(Gtk::Menu& menu, Gtk::ImageMenuItem& item, const char* text, int image,
                       void (TqelMain::*handler)());

    std::string FKonfigDir;
    bool FMirrorShowing = false; // the switch is being set from the profile's setting
    MainFormBounds FBounds; // what the settings file gave, over the defaults
    bool FShown = false;
    bool FProfilBoxBusy = false; // the profile list is changed by code, not by the user
    sigc::connection FFirstProfileOffer; // waits for the window to be on the screen
    bool FClosed = false;
    bool FCloseAfterFileOp = false; // closing was asked for while a file operation ran
    int FLabelsHeld = 0;   // SelectionLabelsHeld alive
    int FHeldSide = -1;    // the side ShowSelection was last asked for meanwhile; -1: none
};

// The selection labels held while it lives: a bulk change of the selection writes them once
// at its end instead of once for every row (see ShowSelection). Holds nest.
class SelectionLabelsHeld {
public:
    explicit SelectionLabelsHeld(TqelMain& window) : window_(window) { ++window_.FLabelsHeld; }
    ~SelectionLabelsHeld();
    SelectionLabelsHeld(const SelectionLabelsHeld&) = delete;
    SelectionLabelsHeld& operator=(const SelectionLabelsHeld&) = delete;

private:
    TqelMain& window_;
};

extern TqelMain* qelMain;

// Makes a dialog modal, kept above the main window and centred on it when it is shown.
void MakeModalOverMainWindow(Gtk::Window& dialog);
