#include "compare/TreeView.h"

#include <algorithm>

#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>
#include <glibmm/wrap.h>
#include <gtkmm/adjustment.h>

#include "platform/DisplayText.h"

// ---------------------------------------------------------------------------------------
// The model: the view's window onto our node tree. An iterator carries the node itself.

struct NodeModel {
    GObject parent;
    TTreeView* tree;
    gint stamp;
};

struct NodeModelClass {
    GObjectClass parent_class;
};

struct NodeModelAccess {
    static const std::vector<TddNode*>& Roots(const TTreeView* tree) { return tree->roots_; }
};

namespace {

constexpr int kAutoScrollPriority = G_PRIORITY_DEFAULT_IDLE; // after resizing and row validation

NodeModel* Model(GtkTreeModel* model)
{
    return reinterpret_cast<NodeModel*>(model);
}

TddNode* NodeOfIter(const GtkTreeIter* iter)
{
    return static_cast<TddNode*>(iter->user_data);
}

gboolean SetIter(GtkTreeModel* model, GtkTreeIter* iter, TddNode* node)
{
    iter->stamp = Model(model)->stamp;
    iter->user_data = node;
    iter->user_data2 = nullptr;
    iter->user_data3 = nullptr;
    return node != nullptr;
}

const std::vector<TddNode*>& Siblings(GtkTreeModel* model, const TddNode* node)
{
    return node->ndParent ? node->ndParent->ndChildren : NodeModelAccess::Roots(Model(model)->tree);
}

GtkTreeModelFlags ModelFlags(GtkTreeModel*)
{
    return GTK_TREE_MODEL_ITERS_PERSIST;
}

gint ModelColumns(GtkTreeModel*)
{
    return 1;
}

GType ModelColumnType(GtkTreeModel*, gint)
{
    return G_TYPE_POINTER;
}

gboolean ModelGetIter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path)
{
    int depth = gtk_tree_path_get_depth(path);
    const gint* indices = gtk_tree_path_get_indices(path);
    const std::vector<TddNode*>* level = &NodeModelAccess::Roots(Model(model)->tree);
    TddNode* node = nullptr;
    for (int d = 0; d < depth; ++d) {
        if (indices[d] < 0 || indices[d] >= static_cast<int>(level->size()))
            return FALSE;
        node = (*level)[indices[d]];
        level = &node->ndChildren;
    }
    return SetIter(model, iter, node);
}

GtkTreePath* ModelGetPath(GtkTreeModel*, GtkTreeIter* iter)
{
    GtkTreePath* path = gtk_tree_path_new();
    for (const TddNode* n = NodeOfIter(iter); n; n = n->ndParent)
        gtk_tree_path_prepend_index(path, n->ndIndex);
    return path;
}

void ModelGetValue(GtkTreeModel*, GtkTreeIter* iter, gint, GValue* value)
{
    g_value_init(value, G_TYPE_POINTER);
    g_value_set_pointer(value, iter->user_data);
}

gboolean ModelIterNext(GtkTreeModel* model, GtkTreeIter* iter)
{
    TddNode* node = NodeOfIter(iter);
    const auto& siblings = Siblings(model, node);
    size_t next = static_cast<size_t>(node->ndIndex) + 1;
    if (next >= siblings.size()) {
        iter->stamp = 0;
        return FALSE;
    }
    return SetIter(model, iter, siblings[next]);
}

gboolean ModelIterNthChild(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n)
{
    const auto& children = parent ? NodeOfIter(parent)->ndChildren : NodeModelAccess::Roots(Model(model)->tree);
    if (n < 0 || n >= static_cast<int>(children.size()))
        return FALSE;
    return SetIter(model, iter, children[n]);
}

gboolean ModelIterChildren(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent)
{
    return ModelIterNthChild(model, iter, parent, 0);
}

gboolean ModelIterHasChild(GtkTreeModel*, GtkTreeIter* iter)
{
    const TddNode* node = NodeOfIter(iter);
    return !node->ndChildren.empty() || node->ndHasButton;
}

gint ModelIterNChildren(GtkTreeModel* model, GtkTreeIter* iter)
{
    return static_cast<gint>(iter ? NodeOfIter(iter)->ndChildren.size()
                                  : NodeModelAccess::Roots(Model(model)->tree).size());
}

gboolean ModelIterParent(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* child)
{
    return SetIter(model, iter, NodeOfIter(child)->ndParent);
}

void ModelInterfaceInit(gpointer g_iface, gpointer)
{
    auto* iface = static_cast<GtkTreeModelIface*>(g_iface);
    iface->get_flags = ModelFlags;
    iface->get_n_columns = ModelColumns;
    iface->get_column_type = ModelColumnType;
    iface->get_iter = ModelGetIter;
    iface->get_path = ModelGetPath;
    iface->get_value = ModelGetValue;
    iface->iter_next = ModelIterNext;
    iface->iter_children = ModelIterChildren;
    iface->iter_has_child = ModelIterHasChild;
    iface->iter_n_children = ModelIterNChildren;
    iface->iter_nth_child = ModelIterNthChild;
    iface->iter_parent = ModelIterParent;
}

// gtkmm wraps the model in the tree view's C++ signal handlers; this is its wrapper.
class NodeModelWrapper : public Glib::Object, public Gtk::TreeModel {
public:
    explicit NodeModelWrapper(GObject* object) : Glib::Object(object) {}
};

Glib::ObjectBase* WrapNodeModel(GObject* object)
{
    return new NodeModelWrapper(object);
}

GType NodeModelType()
{
    static GType type = 0;
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(NodeModelClass);
        info.instance_size = sizeof(NodeModel);
        type = g_type_register_static(G_TYPE_OBJECT, "KelvaronNodeModel", &info, GTypeFlags(0));
        GInterfaceInfo iface{ModelInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(type, GTK_TYPE_TREE_MODEL, &iface);
        Glib::wrap_register(type, &WrapNodeModel);
    }
    return type;
}

GtkTreeModel* NewModel(TTreeView* tree)
{
    static gint stamp = 0;
    auto* model = static_cast<NodeModel*>(g_object_new(NodeModelType(), nullptr));
    model->tree = tree;
    if (++stamp == 0)
        ++stamp;
    model->stamp = stamp;
    return GTK_TREE_MODEL(model);
}

TddNode* NodeAt(GtkTreeModel*, GtkTreeIter* iter)
{
    return NodeOfIter(iter);
}

} // namespace

TTreeView::TTreeView()
{
    model_ = NewModel(this);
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
// Columns and look

void TTreeView::SetupColumns(const std::string (&captions)[ColumnCount], int width0, int width1,
                             int width2, bool reorderable)
{
    GtkTreeView* tv = gobj();
    for (int c = 0; c < ColumnCount; ++c) {
        if (columns_[c])
            continue;
        GtkTreeViewColumn* col = gtk_tree_view_column_new();
        columns_[c] = col;
        cellInfo_[c] = {this, c};
        if (c == 0) {
            pixbufCell_ = gtk_cell_renderer_pixbuf_new();
            gtk_tree_view_column_pack_start(col, pixbufCell_, FALSE);
            gtk_tree_view_column_set_cell_data_func(col, pixbufCell_, &TTreeView::PixbufData, this, nullptr);
        }
        GtkCellRenderer* text = gtk_cell_renderer_text_new();
        g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        textCells_[c] = text;
        gtk_tree_view_column_pack_start(col, text, TRUE);
        gtk_tree_view_column_set_cell_data_func(col, text, &TTreeView::CellData, &cellInfo_[c], nullptr);
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_column_set_min_width(col, restMin_);
        gtk_tree_view_append_column(tv, col);
        if (c != 1)
            g_signal_connect_swapped(col, "notify::width", G_CALLBACK(+[](gpointer self) {
                static_cast<TTreeView*>(self)->UpdateRestColumn();
            }), this);
        else
            g_signal_connect_swapped(col, "notify::width", G_CALLBACK(+[](gpointer self) {
                static_cast<TTreeView*>(self)->RestColumnDragged();
            }), this);
    }
    const int widths[ColumnCount] = {width0, width1, width2};
    for (int c = 0; c < ColumnCount; ++c) {
        gtk_tree_view_column_set_title(columns_[c], captions[c].c_str());
        gtk_tree_view_column_set_fixed_width(columns_[c], std::max(widths[c], restMin_));
        gtk_tree_view_column_set_reorderable(columns_[c], reorderable);
    }
    gtk_tree_view_set_expander_column(tv, columns_[0]);
    // Every column has a fixed width, so the view may take the row height from one row.
    gtk_tree_view_set_fixed_height_mode(tv, TRUE);
    if (rowHeight_ > 0)
        SetRowHeight(rowHeight_);
    UpdateRestColumn();
}

int TTreeView::ColumnWidth(int column) const
{
    if (column < 0 || column >= ColumnCount || !columns_[column])
        return 0;
    int w = gtk_tree_view_column_get_width(columns_[column]);
    return w > 0 ? w : gtk_tree_view_column_get_fixed_width(columns_[column]);
}

int TTreeView::RequestedWidth(int column) const
{
    if (column < 0 || column >= ColumnCount || !columns_[column])
        return 0;
    // GTK 2 keeps a user's drag apart from the width set in code and prefers it.
    const GtkTreeViewColumn* col = columns_[column];
    const int w = col->use_resized_width ? col->resized_width : col->fixed_width;
    return std::max(w, col->min_width);
}

void TTreeView::SetRestMinText(const std::string& sample)
{
    restSample_ = sample;
    restSampleWidth_ = -1;
    UpdateRestColumn();
}

int TTreeView::RestMinWidth()
{
    if (restSample_.empty())
        return restMin_;
    if (restSampleWidth_ < 0) {
        Glib::RefPtr<Pango::Layout> layout = create_pango_layout("");
        int widest = 0;
        char widestDigit = '0';
        for (char d = '0'; d <= '9'; ++d) {
            int w = 0, h = 0;
            layout->set_text(std::string(1, d));
            layout->get_pixel_size(w, h);
            if (w > widest) {
                widest = w;
                widestDigit = d;
            }
        }
        std::string text = restSample_;
        for (char& ch : text)
            if (ch >= '0' && ch <= '9')
                ch = widestDigit;
        int w = 0, h = 0;
        layout->set_text(text);
        layout->get_pixel_size(w, h);
        // The view keeps a separator and the focus line free beside the cell, and the cell
        // its padding on both sides.
        int separator = 0, focusLine = 0, xpad = 0;
        gtk_widget_style_get(GTK_WIDGET(gobj()), "horizontal-separator", &separator, "focus-line-width",
                             &focusLine, nullptr);
        if (textCells_[1])
            g_object_get(textCells_[1], "xpad", &xpad, nullptr);
        restSampleWidth_ = w + 2 * xpad + separator + 2 * focusLine;
    }
    return std::max(restMin_, restSampleWidth_);
}

int TTreeView::ColumnAtPosition(int position) const
{
    GtkTreeViewColumn* col = gtk_tree_view_get_column(const_cast<GtkTreeView*>(gobj()), position);
    for (int c = 0; c < ColumnCount; ++c)
        if (col && columns_[c] == col)
            return c;
    return -1;
}

void TTreeView::SetColumnRightAligned(int column)
{
    if (column < 0 || column >= ColumnCount || !columns_[column])
        return;
    g_object_set(textCells_[column], "xalign", 1.0, nullptr);
    gtk_tree_view_column_set_alignment(columns_[column], 1.0);
}

void TTreeView::SetRowHeight(int pixels)
{
    rowHeight_ = pixels;
    // The view adds its vertical separator and the focus line above and below to the
    // tallest cell.
    int separator = 0;
    int focusLine = 0;
    gtk_widget_style_get(GTK_WIDGET(gobj()), "vertical-separator", &separator, "focus-line-width",
                         &focusLine, nullptr);
    int cellHeight = std::max(1, pixels - separator - 2 * focusLine);
    for (GtkCellRenderer* cell : textCells_)
        if (cell)
            gtk_cell_renderer_set_fixed_size(cell, -1, cellHeight);
    if (pixbufCell_)
        gtk_cell_renderer_set_fixed_size(pixbufCell_, -1, cellHeight);
}

void TTreeView::SetImages(std::vector<Glib::RefPtr<Gdk::Pixbuf>> images)
{
    images_ = std::move(images);
    queue_draw();
}

void TTreeView::SetSelectionColour(uint8_t r, uint8_t g, uint8_t b)
{
    Gdk::Color c;
    c.set_rgb(r * 257, g * 257, b * 257);
    // The same colour whether or not the tree has the focus, with the normal text on it.
    modify_base(Gtk::STATE_SELECTED, c);
    modify_base(Gtk::STATE_ACTIVE, c);
    Gdk::Color text = get_style()->get_text(Gtk::STATE_NORMAL);
    modify_text(Gtk::STATE_SELECTED, text);
    modify_text(Gtk::STATE_ACTIVE, text);
}

void TTreeView::UpdateRestColumn()
{
    if (restUpdating_ || !columns_[1])
        return;
    int avail = get_allocation().get_width();
    if (avail <= 1)
        return;
    if (columns_[1]->use_resized_width) {
        RestColumnDragged(); // a drag not yet taken in; it comes back here
        return;
    }
    // From the widths the other columns ask for, not the ones shown: the view stretches the
    // last column over any width left, which would keep the rest column at its first size.
    int rest = std::max(RestMinWidth(), avail - RequestedWidth(0) - RequestedWidth(2));
    if (rest == RequestedWidth(1))
        return;
    restUpdating_ = true;
    columns_[1]->use_resized_width = FALSE;
    gtk_tree_view_column_set_fixed_width(columns_[1], rest);
    restUpdating_ = false;
}

void TTreeView::RestColumnDragged()
{
    GtkTreeViewColumn* col = columns_[1];
    if (restUpdating_ || !col || !col->use_resized_width || get_allocation().get_width() <= 1)
        return;
    // The user moved the border between the rest column and column 2: column 2 gives way
    // (or takes up) what the rest column gained (or lost).
    const int avail = get_allocation().get_width();
    const int wanted = std::max(RestMinWidth(), col->resized_width);
    const int other = std::max(restMin_, avail - RequestedWidth(0) - wanted);
    restUpdating_ = true;
    col->use_resized_width = FALSE;
    gtk_tree_view_column_set_fixed_width(col, wanted);
    columns_[2]->use_resized_width = FALSE;
    gtk_tree_view_column_set_fixed_width(columns_[2], other);
    restUpdating_ = false;
    UpdateRestColumn();
}

// ---------------------------------------------------------------------------------------
// Rows

GtkTreePath* TTreeView::PathOf(const TddNode* node) const
{
    GtkTreeIter iter;
    SetIter(model_, &iter, const_cast<TddNode*>(node));
    return ModelGetPath(model_, &iter);
}

void TTreeView::HasChildToggled(TddNode* node)
{
    GtkTreeIter iter;
    SetIter(model_, &iter, node);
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
        SetIter(model_, &iter, node);
        GtkTreePath* path = PathOf(node);
        gtk_tree_model_row_inserted(model_, path, &iter);
        gtk_tree_path_free(path);
    } else if (!hadChildren) {
        HasChildToggled(parent);
    }
    return node;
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
    ClearSelection();
    autoScroll_.disconnect();
    autoScrollNode_ = nullptr;
    closedParent_ = nullptr;
    // The view lets go of every row at once and starts again from an empty model.
    GtkTreeView* tv = gobj();
    gtk_tree_view_set_model(tv, nullptr);
    g_object_unref(model_);
    roots_.clear();
    nodes_.clear();
    selList_.clear();
    selCount_ = 0;
    wantedOffset_ = -1;
    model_ = NewModel(this);
    gtk_tree_view_set_model(tv, model_);
}

// ---------------------------------------------------------------------------------------
// Expanding and collapsing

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

void TTreeView::FullExpand()
{
    ExpandSubtree(nullptr);
}

void TTreeView::ExpandSubtree(TddNode* top)
{
    ++bulkExpand_;
    // Index loops: expanding a row adds its children on the way.
    std::function<void(TddNode*)> level = [&](TddNode* parent) {
        const auto& rows = Children(parent);
        for (size_t i = 0; i < rows.size(); ++i) {
            TddNode* node = rows[i];
            if (!HasChildren(node))
                continue;
            SetExpanded(node, true);
            if (!node->ndChildren.empty() && Expanded(node))
                level(node);
        }
    };
    try {
        if (top) {
            SetExpanded(top, true);
            if (!top->ndChildren.empty() && Expanded(top))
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

// ---------------------------------------------------------------------------------------
// Selection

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
        if (selList_.size() > 64 && selList_.size() > 2 * static_cast<size_t>(selCount_))
            CompactSelList();
    }
}

void TTreeView::CompactSelList()
{
    auto keep = std::remove_if(selList_.begin(), selList_.end(), [](TddNode* n) {
        if (n->ndSelected)
            return false;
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
    ++codeSelecting_;
    gtk_tree_selection_select_path(sel, path);
    bool done = gtk_tree_selection_path_is_selected(sel, path);
    --codeSelecting_;
    gtk_tree_path_free(path);
    if (!done)
        return;
    MarkSelected(node, true);
    if (OnAddToSelection)
        OnAddToSelection(*this, node);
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

void TTreeView::ClearSelection()
{
    std::vector<TddNode*> leaving;
    leaving.reserve(selCount_);
    for (TddNode* n : selList_) {
        if (n->ndSelected)
            leaving.push_back(n);
        n->ndSelected = false;
        n->ndInSelList = false;
    }
    selList_.clear();
    selCount_ = 0;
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
            if (TddNode* n = NodeAt(model, iter); n && n->ndSelected)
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
    gtk_tree_selection_selected_foreach(
        gtk_tree_view_get_selection(gobj()),
        [](GtkTreeModel* model, GtkTreePath*, GtkTreeIter* iter, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            if (TddNode* n = NodeAt(model, iter)) {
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
// Repainting, mouse and menu

void TTreeView::BeginUpdate()
{
    ++updateCount_;
}

void TTreeView::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        queue_draw();
}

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
    RightClick(rect.x + 1, rect.y + 1);
    return true;
}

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

// ---------------------------------------------------------------------------------------
// Cells

void TTreeView::CellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                         GtkTreeIter* iter, gpointer data)
{
    auto* info = static_cast<CellInfo*>(data);
    TTreeView* tree = info->tree;
    TddNode* node = NodeAt(model, iter);
    std::string text;
    TTextColour colour;
    if (node) {
        if (tree->OnGetText)
            tree->OnGetText(*tree, node, info->column, text);
        if (tree->OnPaintText)
            tree->OnPaintText(*tree, node, info->column, colour);
    }
    // Names are bytes; the widget needs UTF-8 and shows the rest as the file system would.
    text = DisplayText(text);
    // The colour goes in as a text attribute: the renderer's foreground colour would give way
    // to the selection's text colour, and a selected row keeps its colour.
    g_object_set(cell, "text", text.c_str(), "attributes", colour.Set ? tree->ColourAttributes(colour) : nullptr,
                 nullptr);
}

PangoAttrList* TTreeView::ColourAttributes(const TTextColour& colour)
{
    const uint32_t key = (uint32_t(colour.R) << 16) | (uint32_t(colour.G) << 8) | colour.B;
    for (const auto& [k, list] : colourAttrs_)
        if (k == key)
            return list;
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_foreground_new(colour.R * 257, colour.G * 257, colour.B * 257));
    colourAttrs_.emplace_back(key, list);
    return list;
}

void TTreeView::PixbufData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                           GtkTreeIter* iter, gpointer data)
{
    auto* tree = static_cast<TTreeView*>(data);
    TddNode* node = NodeAt(model, iter);
    int index = -1;
    if (node && tree->OnGetImageIndex)
        tree->OnGetImageIndex(*tree, node, 0, index);
    GdkPixbuf* pixbuf = nullptr;
    if (index >= 0 && index < static_cast<int>(tree->images_.size()) && tree->images_[index])
        pixbuf = tree->images_[index]->gobj();
    g_object_set(cell, "pixbuf", pixbuf, nullptr);
}
