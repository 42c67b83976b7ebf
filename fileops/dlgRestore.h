// The dialog "Wiederherstellen": the backup side's kept runs, newest first; for the one chosen,
// the backup's tree as it stood after that run, each row marked by how it stands against the
// computer now; the rows to get back (a folder with everything in it, the top row the whole
// side) and where to: back in place on the computer, or into a folder the user names. Made by
// the window's restore command and shown modally over the main window; the writing is the
// command's.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include "fileops/Restore.h"
#include "fileops/Versions.h"

class TdlgRestore : public Gtk::Dialog {
public:
    // The runs of the backup side's folder `backupRoot` (the newest first, as ListRuns gives
    // them), to be put back below `computerRoot`; `preselect` is the path below the sides'
    // folders of the row to choose at first (empty: the whole side).
    TdlgRestore(std::string backupRoot, std::string computerRoot, std::vector<KeptRun> runs,
                const std::string& preselect);
    ~TdlgRestore() override;

    // Shows the dialog modally; what the user asked for, or none when it was closed otherwise.
    // A folder that is not a full path is refused in the error box, and the dialog stays.
    std::optional<RestoreRequest> ShowModal();

    // The run chosen (its index among the runs), -1 for none; choosing one reads its state.
    int ChosenRun();
    void ChooseRun(int index);
    // The texts of run row `index`: moment, changes.
    std::vector<std::string> RunTexts(int index) const;

    // The rows of the state: the path below the sides' folders ("" the top row) of each, in
    // the order shown, depth first.
    std::vector<std::string> StatePaths() const;
    // The texts of the row of `path`: name, date, size, how it stands on the computer; none
    // where the state has no such row.
    std::vector<std::string> StateTexts(const std::string& path) const;
    // Chooses the rows of `paths` alone (opening the folders above them); false where one is
    // not in the state.
    bool SelectPaths(const std::vector<std::string>& paths);
    // The chosen rows' paths, none below another; empty when the top row is chosen.
    std::vector<std::string> SelectedPaths() const;
    bool AnySelected() const;
    // What the choices ask for now.
    RestoreRequest Request() const;

    Gtk::Label lab_Laeufe;
    Gtk::ScrolledWindow scr_Laeufe;
    Gtk::TreeView trv_Laeufe;
    Gtk::Label lab_Stand;
    Gtk::ScrolledWindow scr_Stand;
    Gtk::TreeView trv_Stand;
    Gtk::Frame grb_Ziel;
    Gtk::VBox box_Ziel;
    Gtk::RadioButton rb_InPlace;
    Gtk::HBox box_Ordner;
    Gtk::RadioButton rb_ToFolder;
    Gtk::Entry edi_Ordner;
    Gtk::Button bbt_Ordner;
    Gtk::Button* bbt_Restore = nullptr;
    Gtk::Button* bbt_Close = nullptr;

private:
    struct RunColumns : Gtk::TreeModelColumnRecord {
        RunColumns();
        Gtk::TreeModelColumn<Glib::ustring> when, changes;
        Gtk::TreeModelColumn<int> index;
    };
    struct StateColumns : Gtk::TreeModelColumnRecord {
        StateColumns();
        Gtk::TreeModelColumn<Glib::ustring> name, date, size, mark;
        Gtk::TreeModelColumn<std::string> path;
    };
    // Fills the state's tree for the chosen run, keeping the chosen rows that it has too.
    void ShowChosenRun();
    void UpdateRestoreButton();
    void ChooseFolder();

    std::string backupRoot_, computerRoot_;
    std::vector<KeptRun> runs_;
    int shownRun_ = -1;
    RunColumns runColumns_;
    StateColumns stateColumns_;
    Glib::RefPtr<Gtk::ListStore> runStore_;
    Glib::RefPtr<Gtk::TreeStore> stateStore_;
    std::map<std::string, Gtk::TreeModel::iterator> rows_;
};

// The dialog while it is shown, else null.
extern TdlgRestore* dlgRestore;
