// The tree's life and its rows: adding them under a parent, expand buttons, walking them in
// tree order, clearing, and the suspension of repainting. Columns, expanding and scrolling,
// selection and the mouse, and the cells' texts live in the files named in TreeView.h.
#include "compare/TreeView.h"

#include "compare/TreeNodeModel.h"

TTreeView::TTreeView()
{
    InstallAccessibleCells();
    model_ = NewNodeModel(this);
    GtkTreeView* tv = gobj();
    gtk_tree_view_set_model(tv, model_);
    gtk_tree_view_set_enable_search(tv, FALSE);
    gtk_tree_view_set_enable_tree_lines(tv, TRUE);
    gtk_tree_view_set_headers_visible(tv, TRUE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tv), GTK_SELECTION_MULTIPLE);

    g_signal_connect(tv, "test-expand-row", G_CALLBACK(&TTreeView::TestExpand), this);
    g_signal_connect(tv, "row-expanded", G_CALLBACK(&TTreeView::RowExpanded), this);
    g_signal_connect(tv, "row-collapsed", G_CALLBACK(&TTreeView::RowCollapsed), this);
    g_signal_connect(tv, "expand-collapse-cursor-row", G_CALLBACK(&TTreeView::ExpandCursorRow), this);
    signal_button_press_event().connect(sigc::mem_fun(*this, &TTreeView::OnButtonPress), false);
    signal_popup_menu().connect(sigc::mem_fun(*this, &TTreeView::OnPopupKey), false);
    signal_row_activated().connect([this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        // A double click opens or closes a folder row, as a click on its expander does.
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(model_, &iter, const_cast<GtkTreePath*>(path.gobj())))
            if (TddNode* node = NodeOfIter(&iter); node && HasChildren(node))
                ToggleNode(node);
    });
    get_selection()->signal_changed().connect(sigc::mem_fun(*this, &TTreeView::OnSelectionChanged));
    // The scrolled window hands the tree its adjustments when the tree is put into it.
    g_signal_connect_swapped(tv, "notify::vadjustment", G_CALLBACK(+[](gpointer self) {
        static_cast<TTreeView*>(self)->ConnectAdjustments();
    }), this);
    g_signal_connect_swapped(tv, "notify::hadjustment", G_CALLBACK(+[](gpointer self) {
        static_cast<TTreeView*>(self)->ConnectAdjustments();
    }), this);
    g_signal_connect_data(tv, "set-scroll-adjustments", G_CALLBACK(+[](GtkTreeView*, GtkAdjustment*, GtkAdjustment*, gpointer self) {
        static_cast<TTreeView*>(self)->ConnectAdjustments();
    }), this, nullptr, G_CONNECT_AFTER);
    ConnectAdjustments();
    signal_size_allocate().connect([this](Gtk::Allocation&) { UpdateRestColumn(); }, true);
    // Another font or density: the rest column's least width is measured again.
    signal_style_changed().connect([this](const Glib::RefPtr<Gtk::Style>&) {
        restSampleWidth_ = -1;
        UpdateRestColumn();
        if (wantedRowHeight_ > 0)
            SetRowHeight(wantedRowHeight_);
    });
}

TTreeView::~TTreeView()
{
    // Nothing of the owner may be called while the view is taken apart: the owner may be
    // half destroyed already.
    g_signal_handlers_disconnect_matched(gobj(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    OnExpanding = nullptr;
    OnExpanded = OnCollapsed = nullptr;
    OnScroll = nullptr;
    OnGetText = nullptr;
    OnGetImageIndex = nullptr;
    OnPaintText = nullptr;
    OnGetStateText = OnGetImageText = nullptr;
    OnContextPopup = nullptr;
    OnMouseDown = nullptr;
    OnAddToSelection = OnRemoveFromSelection = nullptr;
    for (const auto& entry : colourAttrs_)
        pango_attr_list_unref(entry.second);
    autoScroll_.disconnect();
    vValue_.disconnect();
    vChanged_.disconnect();
    hValue_.disconnect();
    gtk_tree_view_set_model(gobj(), nullptr);
    g_object_unref(model_);
}

// ---------------------------------------------------------------------------------------
// Rows

GtkTreePath* TTreeView::PathOf(const TddNode* node) const
{
    return NodePath(node);
}

void TTreeView::HasChildToggled(TddNode* node)
{
    GtkTreeIter iter;
    SetNodeIter(model_, &iter, node);
    GtkTreePath* path = PathOf(node);
    gtk_tree_model_row_has_child_toggled(model_, path, &iter);
    gtk_tree_path_free(path);
}

bool TTreeView::ParentShownOpen(TddNode* parent)
{
    if (!parent)
        return true;
    if (parent == closedParent_)
        return false;
    GtkTreePath* path = PathOf(parent);
    bool open = gtk_tree_view_row_expanded(gobj(), path);
    gtk_tree_path_free(path);
    if (!open)
        closedParent_ = parent; // until something in this view opens
    return open;
}

TddNode* TTreeView::AddChild(TddNode* parent)
{
    nodes_.emplace_back();
    TddNode* node = &nodes_.back();
    node->ndParent = parent;
    auto& siblings = parent ? parent->ndChildren : roots_;
    bool hadChildren = parent && HasChildren(parent);
    node->ndIndex = static_cast<int32_t>(siblings.size());
    siblings.push_back(node);
    // Under a closed row the view keeps nothing that could go stale: it reads the children
    // when the row opens. Only an open level (the top level) hears of each new row.
    if (ParentShownOpen(parent)) {
        GtkTreeIter iter;
        SetNodeIter(model_, &iter, node);
        GtkTreePath* path = PathOf(node);
        gtk_tree_model_row_inserted(model_, path, &iter);
        gtk_tree_path_free(path);
    } else if (!hadChildren) {
        HasChildToggled(parent);
    }
    return node;
}

void TTreeView::RowChanged(TddNode* node)
{
    GtkTreeIter iter;
    SetNodeIter(model_, &iter, node);
    GtkTreePath* path = PathOf(node);
    gtk_tree_model_row_changed(model_, path, &iter);
    gtk_tree_path_free(path);
    TellAccessibleRow(node);
}

void TTreeView::ReserveChildren(TddNode* parent, size_t count)
{
    auto& siblings = parent ? parent->ndChildren : roots_;
    siblings.reserve(siblings.size() + count);
}

void TTreeView::SetHasChildren(TddNode* node, bool value)
{
    if (node->ndHasButton == value)
        return;
    bool before = HasChildren(node);
    node->ndHasButton = value;
    if (HasChildren(node) != before)
        HasChildToggled(node);
}

const std::vector<TddNode*>& TTreeView::Children(const TddNode* parent) const
{
    return parent ? parent->ndChildren : roots_;
}

TddNode* TTreeView::FirstChild(const TddNode* parent) const
{
    const auto& children = Children(parent);
    return children.empty() ? nullptr : children.front();
}

TddNode* TTreeView::NextSibling(const TddNode* node) const
{
    const auto& siblings = Children(node->ndParent);
    size_t next = static_cast<size_t>(node->ndIndex) + 1;
    return next < siblings.size() ? siblings[next] : nullptr;
}

void TTreeView::ForEach(const std::function<void(TddNode*)>& f) const
{
    std::function<void(const std::vector<TddNode*>&)> level = [&](const std::vector<TddNode*>& rows) {
        for (TddNode* n : rows) {
            f(n);
            if (!n->ndChildren.empty())
                level(n->ndChildren);
        }
    };
    level(roots_);
}

void TTreeView::Clear()
{
    // The view's own selection goes with its model below; only ours is emptied here.
    const std::vector<TddNode*> leaving = TakeSelection();
    if (OnRemoveFromSelection)
        for (TddNode* n : leaving)
            OnRemoveFromSelection(*this, n);
    autoScroll_.disconnect();
    autoScrollNode_ = nullptr;
    closedParent_ = nullptr;
    // The view lets go of every row at once and starts again from an empty model.
    GtkTreeView* tv = gobj();
    gtk_tree_view_set_model(tv, nullptr);
    g_object_unref(model_);
    // Given back, not kept: the next profile may be a small one.
    std::vector<TddNode*>().swap(roots_);
    std::deque<TddNode>().swap(nodes_);
    wantedOffset_ = -1;
    model_ = NewNodeModel(this);
    gtk_tree_view_set_model(tv, model_);
}

// ---------------------------------------------------------------------------------------
// Repainting

void TTreeView::BeginUpdate()
{
    ++updateCount_;
}

void TTreeView::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        queue_draw();
}
