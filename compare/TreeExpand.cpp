// Expanding and collapsing rows, by the user or by code with the same events, the scrolling
// that follows an expansion, and the tree's geometry: the row at a point and the offsets.
#include <algorithm>

#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include "compare/TreeNodeModel.h"
#include "compare/TreeView.h"

namespace {

constexpr int kAutoScrollPriority = G_PRIORITY_DEFAULT_IDLE; // after resizing and row validation

} // namespace

bool TTreeView::Expanded(const TddNode* node) const
{
    GtkTreePath* path = PathOf(node);
    bool result = gtk_tree_view_row_expanded(const_cast<GtkTreeView*>(gobj()), path);
    gtk_tree_path_free(path);
    return result;
}

void TTreeView::SetExpanded(TddNode* node, bool expanded)
{
    GtkTreePath* path = PathOf(node);
    GtkTreeView* tv = gobj();
    if (expanded && !gtk_tree_view_row_expanded(tv, path))
        gtk_tree_view_expand_row(tv, path, FALSE);
    else if (!expanded && gtk_tree_view_row_expanded(tv, path))
        gtk_tree_view_collapse_row(tv, path);
    gtk_tree_path_free(path);
}

bool TTreeView::Visible(const TddNode* node) const
{
    for (const TddNode* p = node->ndParent; p; p = p->ndParent)
        if (!Expanded(p))
            return false;
    return true;
}

void TTreeView::FullExpand(const std::function<bool()>& goOn)
{
    ExpandSubtree(nullptr, goOn);
}

void TTreeView::ExpandSubtree(TddNode* top, const std::function<bool()>& goOn)
{
    ++bulkExpand_;
    bool stopped = false;
    // Opens one row; false when goOn asks to stop after it.
    auto open = [&](TddNode* node) {
        if (Expanded(node))
            return true;
        SetExpanded(node, true);
        return !goOn || goOn();
    };
    // Index loops: expanding a row adds its children on the way.
    std::function<void(TddNode*)> level = [&](TddNode* parent) {
        const auto& rows = Children(parent);
        for (size_t i = 0; i < rows.size() && !stopped; ++i) {
            TddNode* node = rows[i];
            if (!HasChildren(node))
                continue;
            stopped = !open(node);
            if (!stopped && !node->ndChildren.empty() && Expanded(node))
                level(node);
        }
    };
    try {
        if (top) {
            stopped = !open(top);
            if (!stopped && !top->ndChildren.empty() && Expanded(top))
                level(top);
        } else {
            level(nullptr);
        }
    } catch (...) {
        --bulkExpand_;
        throw;
    }
    --bulkExpand_;
}

TddNode* TTreeView::NextToOpen(const TddNode* row) const
{
    // Folders sort before files, so a level's search ends at its first file; the bound keeps
    // a level of many placeholders from being searched once per row.
    constexpr size_t kMostLooked = 256;
    size_t looked = 0;
    const TddNode* at = row;
    const std::vector<TddNode*>* rows = &row->ndChildren;
    size_t from = 0;
    for (;;) {
        for (size_t i = from; i < rows->size(); ++i) {
            TddNode* n = (*rows)[i];
            if (++looked > kMostLooked || n->ndItemTyp != TVerzeichnis)
                break;
            if (!HasChildren(n))
                continue;
            return n->ndLoaded || !n->ndChildren.empty() ? nullptr : n;
        }
        if (looked > kMostLooked || !at)
            return nullptr;
        rows = &Children(at->ndParent);
        from = static_cast<size_t>(at->ndIndex) + 1;
        at = at->ndParent;
    }
}

gboolean TTreeView::ExpandCursorRow(GtkTreeView* view, gboolean, gboolean expand, gboolean openAll, gpointer self)
{
    // The view would open every level below the row at once, without asking for any of them,
    // and so hide the buttons of folders not read yet; open them one by one instead.
    if (!expand || !openAll)
        return FALSE;
    g_signal_stop_emission_by_name(view, "expand-collapse-cursor-row");
    auto* tree = static_cast<TTreeView*>(self);
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path)
        return TRUE;
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(tree->model_, &iter, path))
        tree->ExpandSubtree(NodeOfIter(&iter));
    gtk_tree_path_free(path);
    return TRUE;
}

gboolean TTreeView::TestExpand(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer self)
{
    auto* tree = static_cast<TTreeView*>(self);
    TddNode* node = NodeOfIter(iter);
    tree->closedParent_ = nullptr;
    bool allowed = true;
    try {
        if (tree->OnExpanding)
            tree->OnExpanding(*tree, node, allowed);
    } catch (...) {
        // The row stays closed and keeps its button for a later attempt; the error is
        // reported like any other that leaves a handler.
        Glib::exception_handlers_invoke();
        return TRUE;
    }
    if (!allowed)
        return TRUE; // refused: the row keeps its button for a later attempt
    if (node->ndChildren.empty()) {
        // Nothing to show: the button goes, and the view must not open a row without children.
        tree->SetHasChildren(node, false);
        allowed = false;
    }
    return allowed ? FALSE : TRUE; // TRUE refuses the expansion
}

void TTreeView::RowExpanded(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer self)
{
    auto* tree = static_cast<TTreeView*>(self);
    TddNode* node = NodeOfIter(iter);
    tree->closedParent_ = nullptr;
    tree->TellAccessibleRow(node); // its picture is an open folder now
    if (tree->bulkExpand_ == 0 && tree->updateCount_ == 0) {
        // Once the view knows its new height, show as many of the new children as fit.
        tree->autoScroll_.disconnect();
        tree->autoScrollNode_ = node;
        tree->autoScroll_ = Glib::signal_idle().connect([tree]() {
            tree->AutoScroll();
            return false;
        }, kAutoScrollPriority);
    }
    try {
        if (tree->OnExpanded)
            tree->OnExpanded(*tree, node);
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

void TTreeView::RowCollapsed(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer self)
{
    auto* tree = static_cast<TTreeView*>(self);
    TddNode* node = NodeOfIter(iter);
    tree->TellAccessibleRow(node);
    try {
        if (tree->OnCollapsed)
            tree->OnCollapsed(*tree, node);
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

void TTreeView::AutoScroll()
{
    TddNode* node = autoScrollNode_;
    autoScrollNode_ = nullptr;
    if (!node || node->ndChildren.empty() || !get_realized() || !Expanded(node))
        return;
    // The last child into view, then the row itself: if not all fit, the row goes to the top.
    GtkTreeView* tv = gobj();
    GtkTreePath* path = PathOf(node);
    GtkTreePath* last = gtk_tree_path_copy(path);
    gtk_tree_path_append_index(last, static_cast<gint>(node->ndChildren.size()) - 1);
    gtk_tree_view_scroll_to_cell(tv, last, nullptr, FALSE, 0, 0);
    gtk_tree_view_scroll_to_cell(tv, path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(last);
    gtk_tree_path_free(path);
}

// ---------------------------------------------------------------------------------------
// Geometry

TddNode* TTreeView::GetNodeAt(int x, int y) const
{
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(const_cast<GtkTreeView*>(gobj()), x, y, &path, nullptr,
                                       nullptr, nullptr))
        return nullptr;
    GtkTreeIter iter;
    TddNode* node = nullptr;
    if (gtk_tree_model_get_iter(model_, &iter, path))
        node = NodeOfIter(&iter);
    gtk_tree_path_free(path);
    return node;
}

int TTreeView::RowTop(const TddNode* node) const
{
    if (!Visible(node))
        return -1;
    GtkTreePath* path = PathOf(node);
    GdkRectangle rect{};
    gtk_tree_view_get_background_area(const_cast<GtkTreeView*>(gobj()), path, nullptr, &rect);
    gtk_tree_path_free(path);
    return rect.y;
}

GtkAdjustment* TTreeView::VAdj() const
{
    return gtk_tree_view_get_vadjustment(const_cast<GtkTreeView*>(gobj()));
}

GtkAdjustment* TTreeView::HAdj() const
{
    return gtk_tree_view_get_hadjustment(const_cast<GtkTreeView*>(gobj()));
}

void TTreeView::ConnectAdjustments()
{
    GtkAdjustment* v = VAdj();
    GtkAdjustment* h = HAdj();
    if (v != vadj_) {
        vValue_.disconnect();
        vChanged_.disconnect();
        vadj_ = v;
        if (v) {
            Gtk::Adjustment* adj = Glib::wrap(v);
            vValue_ = adj->signal_value_changed().connect(sigc::mem_fun(*this, &TTreeView::OnVAdjustmentValueChanged));
            vChanged_ = adj->signal_changed().connect(sigc::mem_fun(*this, &TTreeView::ApplyWantedOffset));
            lastV_ = gtk_adjustment_get_value(v);
        }
    }
    if (h != hadj_) {
        hValue_.disconnect();
        hadj_ = h;
        if (h) {
            hValue_ = Glib::wrap(h)->signal_value_changed().connect(sigc::mem_fun(*this, &TTreeView::OnHAdjustmentValueChanged));
            lastH_ = gtk_adjustment_get_value(h);
        }
    }
}

namespace {

double TopValue(GtkAdjustment* adj)
{
    return std::max(gtk_adjustment_get_lower(adj),
                    gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
}

} // namespace

double TTreeView::OffsetY() const
{
    GtkAdjustment* adj = VAdj();
    return adj ? gtk_adjustment_get_value(adj) : 0;
}

void TTreeView::SetOffsetY(double offset)
{
    GtkAdjustment* adj = VAdj();
    if (!adj)
        return;
    double top = TopValue(adj);
    wantedOffset_ = offset > top ? offset : -1;
    applyingOffset_ = true;
    gtk_adjustment_set_value(adj, std::clamp(offset, gtk_adjustment_get_lower(adj), top));
    applyingOffset_ = false;
}

void TTreeView::ApplyWantedOffset()
{
    if (wantedOffset_ < 0)
        return;
    SetOffsetY(wantedOffset_);
}

double TTreeView::OffsetX() const
{
    GtkAdjustment* adj = HAdj();
    return adj ? gtk_adjustment_get_value(adj) : 0;
}

void TTreeView::SetOffsetX(double offset)
{
    GtkAdjustment* adj = HAdj();
    if (!adj)
        return;
    // Not reported: a value clipped here must not pull the partner back.
    applyingOffset_ = true;
    gtk_adjustment_set_value(adj, std::clamp(offset, gtk_adjustment_get_lower(adj), TopValue(adj)));
    applyingOffset_ = false;
}

void TTreeView::OnVAdjustmentValueChanged()
{
    double v = OffsetY();
    double delta = v - lastV_;
    lastV_ = v;
    // Offsets set by SetOffsetY are not reported: the partner that set it has it already,
    // and reporting a clipped value back would pull the partner along.
    if (applyingOffset_)
        return;
    wantedOffset_ = -1;
    if (OnScroll)
        OnScroll(*this, 0, delta);
}

void TTreeView::OnHAdjustmentValueChanged()
{
    double h = OffsetX();
    double delta = h - lastH_;
    lastH_ = h;
    if (applyingOffset_)
        return;
    if (OnScroll)
        OnScroll(*this, delta, 0);
}
