/*
 * Shows the copy runs of a backup, plans the state one of them left, and turns the user's choices
 * into a RestoreRequest; ShowModal only returns that request. Choosing a run leads through
 * ChooseRun and the selection signal to ShowChosenRun, which gathers the planned items into a
 * StateRow tree, sorts it and copies it into the tree store. The map from path to row, filled
 * along the way, lets SelectPaths and StateTexts find rows again, and shownRun_ tells which run
 * the tree stands for. Each change of selection, target or folder ends in UpdateRestoreButton, so
 * OK can be pressed only once a request can be built.
 */
#include "fileops/dlgRestore.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <glibmm/convert.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/stock.h>

#include "app/AccessibleName.h"
#include "app/DisplayText.h"
#include "app/qelmainfrm.h"
#include "compare/DirDatColl.h"
#include "fileops/RunTexts.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

// ShowModal points this at its dialog while the dialog runs and clears it afterwards.
TdlgRestore* dlgRestore = nullptr;

namespace {

// N_ only marks these texts for the translation catalogue; the lookup happens where they are used,
// through _() or TextForCount, so a new use needs that call too.
const char* const rs_title = N_("%s — Wiederherstellen");
const char* const rs_folder_not_full =
    N_("Der Ordner, in den wiederhergestellt wird, ist mit seinem vollständigen Pfad anzugeben:\n%s");
const char* const rs_equal = N_("gleich");
const char* const rs_differs = N_("anders");
const char* const rs_missing = N_("fehlt");
// Singular and plural read the same in German, but both forms are given because a translation may
// need to tell them apart.
const PluralText rs_folder_differs = NP_("%s anders", "%s anders");
const PluralText rs_folder_missing = NP_("%s fehlt", "%s fehlen");

// One row of the state's tree before it is shown: a folder gathers the sizes and marks below it.
struct StateRow {
    // The path runs from the side's folder, without a leading slash; it is empty for the top row,
    // which stands for everything.
    std::string name, path;
    bool folder = false;
    std::uint64_t size = 0;
    time_t modTime = 0;
    // Counts of files: 0 or 1 in a file's own row, sums over everything below in a folder's.
    std::size_t differs = 0, missing = 0, files = 0;
    // Owns the rows. Since each row is allocated separately, sorting or growing this vector moves
    // only the pointers, and the addresses kept in `folders` and in AddItem's chain stay valid.
    std::vector<std::unique_ptr<StateRow>> children;
    // The folders among the children by name, not owned, so that AddItem need not search all
    // children for each part of a path.
    std::map<std::string, StateRow*> folders;
};

// The child folder `name` of `parent`, made on first use. The path is joined without a slash below
// the top row, whose own path is empty: "a" there, then "a/b" below "a".
StateRow& FolderIn(StateRow& parent, const std::string& name)
{
    const auto it = parent.folders.find(name);
    if (it != parent.folders.end())
        return *it->second;
    auto row = std::make_unique<StateRow>();
    row->name = name;
    row->path = parent.path.empty() ? name : parent.path + "/" + name;
    row->folder = true;
    StateRow& made = *row;
    parent.children.push_back(std::move(row));
    parent.folders.emplace(name, &made);
    return made;
}

// Hangs one file into the tree and adds it to every row above it. For "a/b/c.txt" the loop cuts
// off "a" and "b", leaving `at` at 4 and the name "c.txt"; the chain is then top, a, b and the
// file.
void AddItem(StateRow& top, const RestoreItem& item)
{
    const std::string& path = item.Entry.Path;
    std::vector<StateRow*> chain{&top};
    std::size_t at = 0;
    for (std::size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1)
        chain.push_back(&FolderIn(*chain.back(), path.substr(at, slash - at)));
    auto file = std::make_unique<StateRow>();
    file->name = path.substr(at);
    file->path = path;
    file->modTime = item.Entry.ModTime;
    // The raw pointer goes into the chain before the file is moved into its parent, which is now
    // the last but one entry. The row itself does not move, so the pointer still holds in the loop
    // below.
    chain.push_back(file.get());
    chain[chain.size() - 2]->children.push_back(std::move(file));
    for (StateRow* row : chain) {
        row->size += item.Entry.Size;
        ++row->files;
        // A comparison adds 0 or 1. An item with neither mark raises neither count and so reads as
        // equal in MarkText.
        row->differs += item.Mark == RestoreMark::Differs;
        row->missing += item.Mark == RestoreMark::New;
    }
}

// The one order of a folder's rows: folders first, then the names as the trees sort them.
void SortRows(StateRow& row)
{
    std::sort(row.children.begin(), row.children.end(), [](const auto& a, const auto& b) {
        if (a->folder != b->folder)
            return a->folder;
        // Different names may compare as equal here; their bytes then decide, since std::sort
        // keeps no order among equals and rows could otherwise change places between runs.
        const int byName = CompareNames(a->name, b->name);
        return byName != 0 ? byName < 0 : CompareNameBytes(a->name, b->name) < 0;
    });
    for (const auto& child : row.children)
        SortRows(*child);
}

// How a row stands against the computer now: a file in one word, a folder by its counts.
std::string MarkText(const StateRow& row)
{
    // AddItem set one of the file's two counts to 1 at most, so they serve as flags here.
    if (!row.folder)
        return _(row.differs ? rs_differs : row.missing ? rs_missing : rs_equal);
    if (row.differs == 0 && row.missing == 0)
        return _(rs_equal);
    // Counts of zero are left out: 2 differing and 1 missing give "2 anders, 1 fehlt", and 1
    // missing alone gives "1 fehlt", without the comma.
    std::string text;
    if (row.differs)
        text = FillText(TextForCount(rs_folder_differs, row.differs), {std::to_string(row.differs)});
    if (row.missing)
        text += (text.empty() ? "" : ", ") +
                FillText(TextForCount(rs_folder_missing, row.missing), {std::to_string(row.missing)});
    return text;
}

} // namespace

TdlgRestore::RunColumns::RunColumns()
{
    add(when);
    add(changes);
    add(index);
}

TdlgRestore::StateColumns::StateColumns()
{
    add(name);
    add(date);
    add(size);
    add(mark);
    add(path);
}

TdlgRestore::TdlgRestore(std::string backupRoot, std::string computerRoot, std::vector<KeptRun> runs,
                         const std::string& preselect)
    : backupRoot_(std::move(backupRoot)),
      computerRoot_(std::move(computerRoot)),
      runs_(std::move(runs)),
      runStore_(Gtk::ListStore::create(runColumns_)),
      stateStore_(Gtk::TreeStore::create(stateColumns_))
{
    set_name("dlgRestore");
    set_title(FormatText(_(rs_title), TOptionClass::ProgShrtName()));
    MakeModalOverMainWindow(*this);
    const double scale = DesignScale();
    set_default_size(std::lround(640 * scale), std::lround(560 * scale));
    set_border_width(std::lround(6 * scale));
    Gtk::VBox& box = *get_vbox();
    box.set_spacing(6);

    lab_Laeufe.set_text_with_mnemonic(_("Stand nach dem _Kopierlauf:"));
    NameByLabel(lab_Laeufe, trv_Laeufe);
    lab_Laeufe.set_alignment(0.0, 0.5);
    box.pack_start(lab_Laeufe, Gtk::PACK_SHRINK);
    // The index column ties each row to its place in runs_, so runs_ must keep its order and
    // length as long as the dialog lives.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Gtk::TreeRow row = *runStore_->append();
        row[runColumns_.when] = RunTimeText(runs_[i].RunTime);
        row[runColumns_.changes] = RunCountsText(CountRun(runs_[i]));
        row[runColumns_.index] = static_cast<int>(i);
    }
    trv_Laeufe.set_model(runStore_);
    trv_Laeufe.append_column(_("Kopierlauf"), runColumns_.when);
    trv_Laeufe.append_column(_("Änderungen"), runColumns_.changes);
    scr_Laeufe.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scr_Laeufe.set_shadow_type(Gtk::SHADOW_IN);
    scr_Laeufe.set_size_request(-1, std::lround(110 * scale));
    scr_Laeufe.add(trv_Laeufe);
    box.pack_start(scr_Laeufe, Gtk::PACK_SHRINK);

    lab_Stand.set_text_with_mnemonic(_("Dateien und _Ordner in diesem Stand (die oberste Zeile: alles):"));
    NameByLabel(lab_Stand, trv_Stand);
    lab_Stand.set_alignment(0.0, 0.5);
    box.pack_start(lab_Stand, Gtk::PACK_SHRINK);
    trv_Stand.set_model(stateStore_);
    trv_Stand.append_column(_("Name"), stateColumns_.name);
    trv_Stand.append_column(_("Geändert"), stateColumns_.date);
    // append_column returns the number of columns after the addition, so the index of the new one
    // is one less.
    const int sizeColumn = trv_Stand.append_column(_("Größe"), stateColumns_.size) - 1;
    if (Gtk::CellRenderer* cell = trv_Stand.get_column_cell_renderer(sizeColumn))
        cell->property_xalign() = 1.0;
    trv_Stand.append_column(_("Auf dem Computer"), stateColumns_.mark);
    if (Gtk::TreeViewColumn* name = trv_Stand.get_column(0))
        name->set_expand(true);
    trv_Stand.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    scr_Stand.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scr_Stand.set_shadow_type(Gtk::SHADOW_IN);
    scr_Stand.add(trv_Stand);
    box.pack_start(scr_Stand, Gtk::PACK_EXPAND_WIDGET);

    // Where to: back in place unless the user names a folder.
    grb_Ziel.set_label(_("Wohin"));
    Gtk::RadioButton::Group group = rb_InPlace.get_group();
    rb_ToFolder.set_group(group);
    rb_InPlace.set_label(_("an ihren alten _Platz auf der linken Seite (was dort jetzt anders ist, wird vorher "
                           "beiseitegelegt)"));
    rb_InPlace.set_use_underline(true);
    rb_ToFolder.set_label(_("in einen _neuen Ordner:"));
    rb_ToFolder.set_use_underline(true);
    // The field has no label of its own: the choice before it says what it is for.
    if (const Gtk::Label* choice = dynamic_cast<const Gtk::Label*>(rb_ToFolder.get_child()))
        SetAccessibleName(edi_Ordner, choice->get_text());
    bbt_Ordner.set_label(_("_Auswählen …"));
    bbt_Ordner.set_use_underline(true);
    box_Ordner.set_spacing(6);
    box_Ordner.pack_start(rb_ToFolder, Gtk::PACK_SHRINK);
    box_Ordner.pack_start(edi_Ordner, Gtk::PACK_EXPAND_WIDGET);
    box_Ordner.pack_start(bbt_Ordner, Gtk::PACK_SHRINK);
    box_Ziel.set_border_width(6);
    box_Ziel.set_spacing(4);
    box_Ziel.pack_start(rb_InPlace, Gtk::PACK_SHRINK);
    box_Ziel.pack_start(box_Ordner, Gtk::PACK_SHRINK);
    grb_Ziel.add(box_Ziel);
    box.pack_start(grb_Ziel, Gtk::PACK_SHRINK);
    // The toggle handler is not connected yet, so the folder field and its button are switched off
    // by hand to match this first choice.
    rb_InPlace.set_active(true);
    edi_Ordner.set_sensitive(false);
    bbt_Ordner.set_sensitive(false);

    bbt_Close = add_button(_("_Schließen"), Gtk::RESPONSE_CANCEL);
    bbt_Restore = add_button(_("_Wiederherstellen"), Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);

    // Connected only after the lists, the choices and the buttons are set up, so no handler meets
    // a half-built dialog; the first run chosen below already goes through them.
    trv_Laeufe.get_selection()->signal_changed().connect([this] { ShowChosenRun(); });
    trv_Stand.get_selection()->signal_changed().connect([this] { UpdateRestoreButton(); });
    // The signal comes both when this choice is made and when it is left, so one handler serves
    // both directions. The field is made sensitive first, because an insensitive widget cannot
    // take the focus.
    rb_ToFolder.signal_toggled().connect([this] {
        edi_Ordner.set_sensitive(rb_ToFolder.get_active());
        bbt_Ordner.set_sensitive(rb_ToFolder.get_active());
        if (rb_ToFolder.get_active())
            edi_Ordner.grab_focus();
        UpdateRestoreButton();
    });
    edi_Ordner.signal_changed().connect([this] { UpdateRestoreButton(); });
    bbt_Ordner.signal_clicked().connect([this] { ChooseFolder(); });

    // The order matters: choosing the run fills the tree through ShowChosenRun, and only then can
    // SelectPaths find the row of `preselect`. An empty `preselect` is the path of the top row and
    // so chooses everything; a path this state lacks leaves nothing chosen.
    ChooseRun(runs_.empty() ? -1 : 0);
    SelectPaths({preselect});
    UpdateRestoreButton();
    get_vbox()->show_all();
}

TdlgRestore::~TdlgRestore()
{
    // Another dialog may be the registered one by now, so the pointer is cleared only if it is
    // this one.
    if (dlgRestore == this)
        dlgRestore = nullptr;
}

std::optional<RestoreRequest> TdlgRestore::ShowModal()
{
    dlgRestore = this;
    std::optional<RestoreRequest> request;
    // A folder that is not a full path brings a message and the dialog again, with all entries
    // kept. Any response other than OK ends the loop with no request.
    while (run() == Gtk::RESPONSE_OK) {
        const std::string folder = edi_Ordner.get_text();
        if (rb_ToFolder.get_active() && (folder.empty() || folder.front() != '/')) {
            Options->ErrorBox(FormatText(_(rs_folder_not_full), folder));
            continue;
        }
        request = Request();
        break;
    }
    hide();
    dlgRestore = nullptr;
    return request;
}

// The index into runs_ of the selected run, or -1 when none is selected.
int TdlgRestore::ChosenRun()
{
    const Gtk::TreeModel::iterator it = trv_Laeufe.get_selection()->get_selected();
    return it ? static_cast<int>((*it)[runColumns_.index]) : -1;
}

void TdlgRestore::ChooseRun(int index)
{
    const Glib::RefPtr<Gtk::TreeSelection> selection = trv_Laeufe.get_selection();
    // An index outside the list, such as the constructor's -1 for no runs, clears the selection
    // instead.
    if (index < 0 || index >= static_cast<int>(runStore_->children().size()))
        selection->unselect_all();
    else
        selection->select(runStore_->children()[index]);
}

// `index` must be that of an existing row; unlike ChooseRun, this does not check it.
std::vector<std::string> TdlgRestore::RunTexts(int index) const
{
    const Gtk::TreeRow row = runStore_->children()[index];
    return {Glib::ustring(row[runColumns_.when]), Glib::ustring(row[runColumns_.changes])};
}

void TdlgRestore::ShowChosenRun()
{
    const int chosen = ChosenRun();
    // GTK may report a changed selection when nothing changed; without this test the plan would be
    // made anew and the opened folders would close.
    if (chosen == shownRun_)
        return;
    shownRun_ = chosen;
    // The rows chosen stay chosen in the other run's state where it has them.
    std::vector<std::string> kept;
    // Read before the store is cleared, since the selection goes with its rows.
    for (const Gtk::TreeModel::Path& p : trv_Stand.get_selection()->get_selected_rows())
        kept.push_back((*stateStore_->get_iter(p))[stateColumns_.path]);
    // The map holds iterators into the store, so both are emptied together; an iterator left over
    // would point to a removed row.
    rows_.clear();
    stateStore_->clear();
    if (chosen < 0) {
        UpdateRestoreButton();
        return;
    }
    RestorePlan plan;
    try {
        // The empty path list asks for the whole state, the same meaning that SelectedPaths gives
        // it, and the empty folder for a restore in place.
        plan = PlanRestore(RestoreRequest{backupRoot_, computerRoot_, runs_[static_cast<std::size_t>(chosen)].Run, {}, {}});
    } catch (const std::exception& e) {
        // The tree stays empty and shownRun_ keeps this run, so what holds the button back now is
        // that no row can be selected.
        Options->ErrorBox(e.what());
        UpdateRestoreButton();
        return;
    }
    StateRow top;
    top.name = backupRoot_;
    top.folder = true;
    for (const RestoreItem& item : plan.Items)
        AddItem(top, item);
    SortRows(top);
    // A lambda cannot name itself, so it is handed itself as `self`; the stated return type is
    // needed because it is called before its body ends.
    const auto fill = [&](const auto& self, const StateRow& row, const Gtk::TreeModel::iterator& it) -> void {
        Gtk::TreeRow r = *it;
        r[stateColumns_.name] = DisplayText(row.name);
        r[stateColumns_.date] = row.folder ? std::string() : FormatDateText(LocalDateTime(row.modTime));
        r[stateColumns_.size] = FormatSizeText(static_cast<int64_t>(row.size));
        r[stateColumns_.mark] = MarkText(row);
        r[stateColumns_.path] = row.path;
        // A Gtk::TreeStore iterator stays valid while its row exists, even as further rows are
        // added, so it can be kept for later lookups.
        rows_.emplace(row.path, it);
        for (const auto& child : row.children)
            self(self, *child, stateStore_->append(r.children()));
    };
    fill(fill, top, stateStore_->append());
    // Opens the top row only, not the folders below it. The top row is entered under the empty
    // path even for a plan without items, so at() finds it.
    trv_Stand.expand_row(stateStore_->get_path(rows_.at("")), false);
    std::erase_if(kept, [&](const std::string& path) { return !rows_.count(path); });
    SelectPaths(kept);
    UpdateRestoreButton();
}

// The paths of all rows from top to bottom, each folder before its contents; the first is the
// empty path of the top row once a state is shown.
std::vector<std::string> TdlgRestore::StatePaths() const
{
    std::vector<std::string> paths;
    const auto walk = [&](const auto& self, const Gtk::TreeModel::Children& children) -> void {
        for (const Gtk::TreeRow& row : children) {
            paths.push_back(row[stateColumns_.path]);
            self(self, row.children());
        }
    };
    walk(walk, stateStore_->children());
    return paths;
}

// The four visible texts of a row in column order; an empty list where the state has no such path.
std::vector<std::string> TdlgRestore::StateTexts(const std::string& path) const
{
    const auto it = rows_.find(path);
    if (it == rows_.end())
        return {};
    const Gtk::TreeRow row = *it->second;
    return {Glib::ustring(row[stateColumns_.name]), Glib::ustring(row[stateColumns_.date]),
            Glib::ustring(row[stateColumns_.size]), Glib::ustring(row[stateColumns_.mark])};
}

// Replaces the selection; paths without a row are skipped and make the result false, while the
// others are still selected.
bool TdlgRestore::SelectPaths(const std::vector<std::string>& paths)
{
    const Glib::RefPtr<Gtk::TreeSelection> selection = trv_Stand.get_selection();
    selection->unselect_all();
    bool all = true;
    bool first = true;
    for (const std::string& path : paths) {
        const auto it = rows_.find(path);
        if (it == rows_.end()) {
            all = false;
            continue;
        }
        const Gtk::TreeModel::Path row = stateStore_->get_path(it->second);
        // This opens the row itself as well as its parents, which is why a folder has to be closed
        // again below.
        trv_Stand.expand_to_path(row);
        if (!path.empty())
            trv_Stand.collapse_row(row); // a folder chosen is chosen whole; its rows stay closed
        selection->select(it->second);
        // `first` is cleared only after a path was found, so the view scrolls to the first path
        // that has a row, not to the first one asked for.
        if (first)
            trv_Stand.scroll_to_row(row);
        first = false;
    }
    return all;
}

std::vector<std::string> TdlgRestore::SelectedPaths() const
{
    std::vector<std::string> paths;
    for (const Gtk::TreeModel::Path& p :
         const_cast<Gtk::TreeView&>(trv_Stand).get_selection()->get_selected_rows())
        paths.push_back((*stateStore_->get_iter(p))[stateColumns_.path]);
    // The top row covers whatever else is selected. The empty list returned for it also results
    // when no row is selected, so callers must ask AnySelected to tell the two apart.
    if (std::find(paths.begin(), paths.end(), std::string()) != paths.end())
        return {};
    // In byte order a folder comes right before what lies below it.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> top;
    for (const std::string& path : paths)
        if (top.empty() || path.compare(0, top.back().size() + 1, top.back() + "/") != 0)
            top.push_back(path);
    return top;
}

bool TdlgRestore::AnySelected() const
{
    return const_cast<Gtk::TreeView&>(trv_Stand).get_selection()->count_selected_rows() > 0;
}

RestoreRequest TdlgRestore::Request() const
{
    RestoreRequest request;
    request.BackupRoot = backupRoot_;
    request.ComputerRoot = computerRoot_;
    // Uses the run whose state the tree shows, since the selected paths belong to that one.
    if (shownRun_ >= 0)
        request.Run = runs_[static_cast<std::size_t>(shownRun_)].Run;
    request.Paths = SelectedPaths();
    // The entry holds UTF-8, while file names use GLib's file name encoding. ToFolder is left
    // unset for a restore in place.
    if (rb_ToFolder.get_active())
        request.ToFolder = Glib::filename_from_utf8(edi_Ordner.get_text());
    return request;
}

void TdlgRestore::UpdateRestoreButton()
{
    // Without AnySelected, an empty selection would make a request for the whole state. The folder
    // need only be non-empty here; ShowModal checks for a full path on OK, so typing is not
    // interrupted.
    if (bbt_Restore)
        bbt_Restore->set_sensitive(shownRun_ >= 0 && AnySelected() &&
                                   (!rb_ToFolder.get_active() || !edi_Ordner.get_text().empty()));
}

void TdlgRestore::ChooseFolder()
{
    Gtk::FileChooserDialog chooser(*this, _("Ordner für die wiederhergestellten Dateien"),
                                   Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
    chooser.add_button(_("_Abbrechen"), Gtk::RESPONSE_CANCEL);
    chooser.add_button(_("_Auswählen"), Gtk::RESPONSE_OK);
    chooser.set_default_response(Gtk::RESPONSE_OK);
    if (!edi_Ordner.get_text().empty())
        chooser.set_filename(Glib::filename_from_utf8(edi_Ordner.get_text()));
    // Setting the text triggers the field's change signal, which updates the restore button; a
    // cancelled chooser leaves the field as it was.
    if (chooser.run() == Gtk::RESPONSE_OK)
        edi_Ordner.set_text(Glib::filename_to_utf8(chooser.get_filename()));
}
