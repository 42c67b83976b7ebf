// The dialog "Frühere Versionen": the old versions a side keeps of one file, newest first, one
// of which the user may choose to put back in the file's place. Made when the popup command
// asks for it and shown modally over the main window.
#pragma once
#include <string>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include "fileops/Versions.h"

class TdlgVersions : public Gtk::Dialog {
public:
    // The versions of the file at `path` (below its side's folder), newest first.
    TdlgVersions(const std::string& path, const std::vector<KeptVersion>& versions);
    ~TdlgVersions() override;

    // Shows the dialog modally; the index of the version to put back, or -1 when it was
    // closed otherwise.
    int ShowModal();
    // The row chosen (its index in the versions), -1 for none; and choosing one.
    int Chosen();
    void Choose(int index);
    // The texts of row `index`: run, the file's own time, size.
    std::vector<std::string> RowTexts(int index) const;

    Gtk::Label lab_Datei;
    Gtk::ScrolledWindow scr_Versionen;
    Gtk::TreeView trv_Versionen;
    Gtk::Button* bbt_Restore = nullptr;
    Gtk::Button* bbt_Close = nullptr;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Columns();
        Gtk::TreeModelColumn<Glib::ustring> run, changed, size;
        Gtk::TreeModelColumn<int> index;
    };
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> store_;
};

// The dialog while it is shown, else null.
extern TdlgVersions* dlgVersions;
