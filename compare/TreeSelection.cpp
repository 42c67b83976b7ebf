// The multi-selection, which reports every row entering and leaving it whoever changes it,
// and the mouse and menu key that act on it.
#include <algorithm>

#include "compare/TreeNodeModel.h"
#include "compare/TreeView.h"

// Keeps the tree's own record, without touching the view's selection or calling a handler; the
// callers see to both. An unselected row stays in selList_ with ndInSelList set, so dropping a row
// needs no search and selecting it again adds no second entry.
void TTreeView::MarkSelected(TddNode* node, bool selected)
{
    if (node->ndSelected == selected)
        return;
    node->ndSelected = selected;
    if (selected) {
        ++selCount_;
        if (!node->ndInSelList) {
            node->ndInSelList = true;
            selList_.push_back(node);
        }
    } else {
        --selCount_;
        // Stale entries go once they outnumber the selected ones: 65 entries with 32 selected are
        // compacted, with 33 they stay.
        if (selList_.size() > 64 && selList_.size() > 2 * static_cast<size_t>(selCount_))
            CompactSelList();
    }
}

void TTreeView::CompactSelList()
{
    auto keep = std::remove_if(selList_.begin(), selList_.end(), [](TddNode* n) {
        if (n->ndSelected)
            return false;
        // Cleared together with the removal, or MarkSelected would take the row as still listed
        // and not add it again.
        n->ndInSelList = false;
        return true;
    });
    selList_.erase(keep, selList_.end());
}

void TTreeView::Select(TddNode* node)
{
    if (node->ndSelected)
        return;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(gobj());
    GtkTreePath* path = PathOf(node);
    // The view emits its change signal during these calls; the raised counter makes
    // OnSelectionChanged return, so the row is reported once, below.
    ++codeSelecting_;
    gtk_tree_selection_select_path(sel, path);
    // The view ignores a row it does not show, such as one under a closed parent; that row is then
    // neither marked nor reported.
    bool done = gtk_tree_selection_path_is_selected(sel, path);
    --codeSelecting_;
    gtk_tree_path_free(path);
    if (!done)
        return;
    MarkSelected(node, true);
    if (OnAddToSelection)
        OnAddToSelection(*this, node);
}

void TTreeView::SelectWhere(const std::function<bool(const TddNode*)>& want)
{
    // The shown rows in the view's order: a row, then its children if it is open. A run
    // ends at a shown row that is not wanted.
    std::vector<TddNode*> run;
    // With A and B wanted, C not and D wanted, this selects A to B, then D: one range call for
    // each run instead of one for each row.
    std::function<void(const std::vector<TddNode*>&)> level = [&](const std::vector<TddNode*>& rows) {
        for (TddNode* n : rows) {
            if (want(n)) {
                run.push_back(n);
            } else {
                SelectRun(run);
                run.clear();
            }
            if (!n->ndChildren.empty() && Expanded(n))
                level(n->ndChildren);
        }
    };
    level(roots_);
    SelectRun(run);
}

// The run must be unbroken in the view's order, because the range takes in whatever is shown
// between its ends. Rows selected before are not reported again.
void TTreeView::SelectRun(const std::vector<TddNode*>& run)
{
    if (run.empty())
        return;
    GtkTreePath* first = PathOf(run.front());
    GtkTreePath* last = PathOf(run.back());
    ++codeSelecting_;
    gtk_tree_selection_select_range(gtk_tree_view_get_selection(gobj()), first, last);
    --codeSelecting_;
    gtk_tree_path_free(first);
    gtk_tree_path_free(last);
    for (TddNode* n : run) {
        if (n->ndSelected)
            continue;
        MarkSelected(n, true);
        if (OnAddToSelection)
            OnAddToSelection(*this, n);
    }
}

void TTreeView::Unselect(TddNode* node)
{
    if (!node->ndSelected)
        return;
    GtkTreePath* path = PathOf(node);
    ++codeSelecting_;
    gtk_tree_selection_unselect_path(gtk_tree_view_get_selection(gobj()), path);
    --codeSelecting_;
    gtk_tree_path_free(path);
    MarkSelected(node, false);
    if (OnRemoveFromSelection)
        OnRemoveFromSelection(*this, node);
}

// Empties the record and returns the rows that were selected, leaving the view's selection and the
// handlers to the caller. Stale entries are not returned but lose their list flag too. The swap
// gives the memory back, which clear() would keep.
std::vector<TddNode*> TTreeView::TakeSelection()
{
    std::vector<TddNode*> leaving;
    leaving.reserve(selCount_);
    for (TddNode* n : selList_) {
        if (n->ndSelected)
            leaving.push_back(n);
        n->ndSelected = false;
        n->ndInSelList = false;
    }
    std::vector<TddNode*>().swap(selList_);
    selCount_ = 0;
    return leaving;
}

void TTreeView::ClearSelection()
{
    const std::vector<TddNode*> leaving = TakeSelection();
    ++codeSelecting_;
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(gobj()));
    --codeSelecting_;
    if (OnRemoveFromSelection)
        for (TddNode* n : leaving)
            OnRemoveFromSelection(*this, n);
}

std::vector<TddNode*> TTreeView::SelectedNodes() const
{
    std::vector<TddNode*> result;
    result.reserve(selCount_);
    gtk_tree_selection_selected_foreach(
        gtk_tree_view_get_selection(const_cast<GtkTreeView*>(gobj())),
        [](GtkTreeModel* model, GtkTreePath*, GtkTreeIter* iter, gpointer data) {
            if (TddNode* n = NodeOfIter(iter); n && n->ndSelected)
                static_cast<std::vector<TddNode*>*>(data)->push_back(n);
        },
        &result);
    return result;
}

void TTreeView::OnSelectionChanged()
{
    if (codeSelecting_)
        return;
    // The user (or the view itself, closing a row) changed the selection: compare the rows
    // now selected with the ones known, and report each difference.
    struct Walk {
        uint32_t mark;
        std::vector<TddNode*> now;
    } walk{++selMark_, {}};
    // Stamps each row now selected with this walk's number, so old marks need no clearing. With A
    // and B known and B and C selected now, A lacks the mark and is removed, C lacks ndSelected
    // and is added.
    gtk_tree_selection_selected_foreach(
        gtk_tree_view_get_selection(gobj()),
        [](GtkTreeModel* model, GtkTreePath*, GtkTreeIter* iter, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            if (TddNode* n = NodeOfIter(iter)) {
                n->ndSelMark = w->mark;
                w->now.push_back(n);
            }
        },
        &walk);
    std::vector<TddNode*> removed, added;
    for (TddNode* n : selList_)
        if (n->ndSelected && n->ndSelMark != walk.mark)
            removed.push_back(n);
    for (TddNode* n : walk.now)
        if (!n->ndSelected)
            added.push_back(n);
    // The differences are gathered first, as MarkSelected can compact selList_. All rows are
    // marked before the first handler runs, so handlers find the new selection complete.
    for (TddNode* n : removed)
        MarkSelected(n, false);
    for (TddNode* n : added)
        MarkSelected(n, true);
    if (OnRemoveFromSelection)
        for (TddNode* n : removed)
            OnRemoveFromSelection(*this, n);
    if (OnAddToSelection)
        for (TddNode* n : added)
            OnAddToSelection(*this, n);
}

// ---------------------------------------------------------------------------------------
// Mouse and menu

bool TTreeView::OnButtonPress(GdkEventButton* event)
{
    if (event->window != get_bin_window()->gobj())
        return false; // the header
    // GTK toggles a row on Ctrl-click only in the tree that has the focus, and gives the
    // focus only after the click: the first Ctrl-click into the other tree would be lost.
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 && !has_focus())
        grab_focus();
    if (event->type == GDK_BUTTON_PRESS && OnMouseDown)
        OnMouseDown(*this, event->button, event->state);
    if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
        RightClick(static_cast<int>(event->x), static_cast<int>(event->y), event->time);
        // Stops the view's own click handling, which would reduce a multi-selection to the clicked
        // row.
        return true;
    }
    return false;
}

bool TTreeView::OnPopupKey()
{
    // The menu key acts on the cursor row, as a right click on it would.
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(gobj(), &path, nullptr);
    if (!path)
        return false;
    GdkRectangle rect{};
    gtk_tree_view_get_background_area(gobj(), path, nullptr, &rect);
    gtk_tree_path_free(path);
    // One pixel inside the row's area, in the same coordinates GetNodeAt takes, so that it finds
    // the cursor row.
    RightClick(rect.x + 1, rect.y + 1);
    return true;
}

// A click on a selected row keeps the whole selection for the menu, one on another row selects
// that row alone, and one on empty space changes nothing. OnContextPopup can set handled to keep
// PopupMenu from opening.
void TTreeView::RightClick(int x, int y, guint32 time)
{
    TddNode* node = GetNodeAt(x, y);
    if (node && !node->ndSelected) {
        ClearSelection();
        Select(node);
    }
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(*this, x, y, handled);
    if (!handled && PopupMenu)
        PopupMenu->popup(3, time);
}
