/*
 * Lists the kept versions of one file in a modal dialog and reports which one the user picked,
 * without restoring anything itself. The constructor copies the versions into a list store, one
 * row each, and selects the first; ShowModal runs the dialog and turns the answer into an index.
 * That index counts in the vector given to the constructor, so a caller must look it up in the
 * same order.
 */
#include "fileops/dlgVersions.h"

#include <cmath>

#include <gtkmm/box.h>

#include "app/AnchorLayout.h"
#include "app/qelmainfrm.h"
#include "compare/DirDatColl.h"
#include "fileops/RunTexts.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

TdlgVersions* dlgVersions = nullptr;

namespace {

const char* const rs_title = N_("%s — Frühere Versionen");
const char* const rs_file = N_("Frühere Versionen von %s:");

} // namespace

// The list store takes its column types from this record, so columns_ has to stay declared before
// store_ in the class.
TdlgVersions::Columns::Columns()
{
    add(run);
    add(changed);
    add(size);
    add(index);
}

TdlgVersions::TdlgVersions(const std::string& path, const std::vector<KeptVersion>& versions)
    : store_(Gtk::ListStore::create(columns_))
{
    set_name("dlgVersions");
    set_title(FormatText(_(rs_title), TOptionClass::ProgShrtName()));
    MakeModalOverMainWindow(*this);
    const double scale = DesignScale();
    set_default_size(std::lround(460 * scale), std::lround(300 * scale));

    lab_Datei.set_text(FormatText(_(rs_file), path));
    lab_Datei.set_alignment(0.0, 0.5);
    lab_Datei.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    Gtk::VBox& box = *get_vbox();
    box.set_spacing(6);
    box.pack_start(lab_Datei, Gtk::PACK_SHRINK);

    // Rows go in unsorted, so row number and stored index agree; Choose relies on the first,
    // Chosen on the second.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const KeptVersion& v = versions[i];
        Gtk::TreeRow row = *store_->append();
        row[columns_.run] = RunTimeText(v.RunTime);
        row[columns_.changed] = FormatDateText(LocalDateTime(v.ModTime));
        row[columns_.size] = FormatSizeText(static_cast<int64_t>(v.Size));
        row[columns_.index] = static_cast<int>(i);
    }
    trv_Versionen.set_model(store_);
    trv_Versionen.append_column(_("Kopierlauf"), columns_.run);
    trv_Versionen.append_column(_("Geändert"), columns_.changed);
    // append_column returns the new column count, here 3, while the renderer is looked up from
    // zero, hence 2.
    const int sizeColumn = trv_Versionen.append_column(_("Größe"), columns_.size) - 1;
    if (Gtk::CellRenderer* cell = trv_Versionen.get_column_cell_renderer(sizeColumn))
        cell->property_xalign() = 1.0;
    scr_Versionen.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scr_Versionen.set_shadow_type(Gtk::SHADOW_IN);
    scr_Versionen.add(trv_Versionen);
    box.pack_start(scr_Versionen, Gtk::PACK_EXPAND_WIDGET);

    bbt_Close = add_button(_("_Schließen"), Gtk::RESPONSE_CANCEL);
    bbt_Restore = add_button(_("_Wiederherstellen"), Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
    // Only a chosen version can be put back.
    trv_Versionen.get_selection()->signal_changed().connect([this] { bbt_Restore->set_sensitive(Chosen() >= 0); });
    trv_Versionen.signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) { response(Gtk::RESPONSE_OK); });
    // An empty list passes -1, which clears the selection.
    Choose(versions.empty() ? -1 : 0);
    // Set once by hand, as an empty list may never fire the selection's change signal.
    bbt_Restore->set_sensitive(Chosen() >= 0);
    get_vbox()->show_all();
}

TdlgVersions::~TdlgVersions()
{
    // Covers destruction before ShowModal has reset the pointer, and leaves another dialog's
    // pointer alone.
    if (dlgVersions == this)
        dlgVersions = nullptr;
}

int TdlgVersions::ShowModal()
{
    dlgVersions = this;
    const int answer = run();
    hide();
    dlgVersions = nullptr;
    // Hiding keeps the rows and the selection, so Chosen can still be read here.
    return answer == Gtk::RESPONSE_OK ? Chosen() : -1;
}

int TdlgVersions::Chosen()
{
    const Gtk::TreeModel::iterator it = trv_Versionen.get_selection()->get_selected();
    return it ? static_cast<int>((*it)[columns_.index]) : -1;
}

void TdlgVersions::Choose(int index)
{
    const Glib::RefPtr<Gtk::TreeSelection> selection = trv_Versionen.get_selection();
    if (index < 0 || index >= static_cast<int>(store_->children().size())) {
        selection->unselect_all();
        return;
    }
    selection->select(store_->children()[index]);
}

std::vector<std::string> TdlgVersions::RowTexts(int index) const
{
    // The index is not checked here, unlike in Choose: it must name an existing row.
    const Gtk::TreeRow row = store_->children()[index];
    return {Glib::ustring(row[columns_.run]), Glib::ustring(row[columns_.changed]), Glib::ustring(row[columns_.size])};
}
