// The trees' place across the refresh that ends a file command: the rows come back with the
// folders open that were open, and the row the user looked at stays where it was, so that
// the next click does not hit another row.
#include <functional>

#include <glibmm/main.h>

#include "app/qelmainfrm.h"
#include "compare/ExpandErrors.h"
#include "compare/TreesSuspended.h"
#include "platform/ScopedValue.h"
#include "settings/OptionClass.h"

namespace {

// A row's name in the place: its own, or its partner's where it is a placeholder.
std::string_view KeyName(const TddNode* row)
{
    return row->IsPlaceholder() ? row->ndPartner->Name() : row->Name();
}

// The row of the tree under the pointer, with its top; none when the pointer is elsewhere.
TddNode* RowUnderPointer(TTreeView& tree)
{
    Glib::RefPtr<Gdk::Window> bin = tree.get_bin_window();
    if (!bin || !tree.get_mapped())
        return nullptr;
    int x = 0, y = 0;
    Gdk::ModifierType mask;
    bin->get_pointer(x, y, mask);
    GdkRectangle visible{};
    gtk_tree_view_get_visible_rect(tree.gobj(), &visible);
    if (x < 0 || y < 0 || x >= visible.width || y >= visible.height)
        return nullptr;
    return tree.GetNodeAt(x, y);
}

} // namespace

TTreePlace TqelMain::SaveTreePlace()
{
    TTreePlace place;
    place.Offset = trv_Links.OffsetY();
    // The two trees open and close together: the left one tells for both.
    std::function<void(const TddNode*, const std::string&)> level = [&](const TddNode* parent,
                                                                          const std::string& prefix) {
        for (const TddNode* row : trv_Links.Children(parent)) {
            if (row->ndItemTyp != TVerzeichnis || row->ndChildren.empty() || !trv_Links.Expanded(row))
                continue;
            std::string path = prefix;
            path += KeyName(row);
            level(row, path + "/");
            place.Open.insert(std::move(path));
        }
    };
    level(nullptr, std::string());

    TddNode* anchor = RowUnderPointer(trv_Links);
    if (!anchor)
        if (TddNode* right = RowUnderPointer(trv_Rchts))
            anchor = right->ndPartner;
    if (!anchor)
        anchor = trv_Links.GetNodeAt(1, 0);
    if (anchor) {
        place.AnchorTop = trv_Links.RowTop(anchor);
        for (const TddNode* n = anchor; n; n = trv_Links.Parent(n))
            place.Anchor.emplace(place.Anchor.begin(), KeyName(n));
    }
    return place;
}

void TqelMain::RestoreTreePlace(const TTreePlace& place)
{
    // No row scrolls its children into view while the folders open again.
    TreesSuspended suspended(trv_Links, trv_Rchts);
    TExpandErrors errors;
    {
        ScopedValue<TExpandErrors*> collecting(ExpandErrors, &errors);
        std::function<void(TddNode*, const std::string&)> level = [&](TddNode* parent, const std::string& prefix) {
            // Index loop: a row's children are added as it opens, but never its siblings.
            const auto& rows = trv_Links.Children(parent);
            for (size_t i = 0; i < rows.size(); ++i) {
                TddNode* row = rows[i];
                if (row->ndItemTyp != TVerzeichnis)
                    continue;
                std::string path = prefix;
                path += KeyName(row);
                if (!place.Open.count(path))
                    continue;
                // A placeholder opens through its partner, which has the button.
                if (trv_Links.HasChildren(row))
                    trv_Links.SetExpanded(row, true);
                else if (trv_Rchts.HasChildren(row->ndPartner))
                    trv_Rchts.SetExpanded(row->ndPartner, true);
                if (!row->ndChildren.empty() && trv_Links.Expanded(row))
                    level(row, path + "/");
            }
        };
        if (!place.Open.empty())
            level(nullptr, std::string());
    }

    // The view knows its rows' heights only once it has laid them out anew (and puts its
    // first row back on top then): the trees are scrolled after that.
    Glib::signal_idle().connect(sigc::bind(sigc::mem_fun(*this, &TqelMain::ScrollToPlace), place.Anchor,
                                           place.AnchorTop, place.Offset),
                                G_PRIORITY_DEFAULT_IDLE);

    if (!errors.Empty())
        Options->ErrorBox(errors.Text());
}

bool TqelMain::ScrollToPlace(std::vector<std::string> anchorNames, int anchorTop, double offset)
{
    const TddNode* anchor = nullptr;
    for (const std::string& name : anchorNames) {
        const TddNode* found = nullptr;
        for (const TddNode* row : trv_Links.Children(anchor))
            if (KeyName(row) == name) {
                found = row;
                break;
            }
        anchor = found;
        if (!anchor)
            break;
    }
    if (anchor && trv_Links.Visible(anchor))
        offset = trv_Links.OffsetY() + trv_Links.RowTop(anchor) - anchorTop;
    trv_Links.SetOffsetY(offset);
    trv_Rchts.SetOffsetY(offset);
    return false;
}

void TqelMain::RefreshKeepingPlace()
{
    const TTreePlace place = SaveTreePlace();
    bbt_RefreshClick();
    RestoreTreePlace(place);
}
