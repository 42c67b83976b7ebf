// The model through which the GTK view sees a TTreeView's own node tree. It holds no rows of
// its own: an iterator carries the node, a path is found by walking up the parents, and a
// row with an expand button needs no dummy child.
#include "compare/TreeNodeModel.h"

#include <glibmm/wrap.h>
#include <gtkmm/treemodel.h>

#include "compare/TreeView.h"

// The GObject base has to stay the first member, because Model casts the GtkTreeModel pointer
// straight to this struct. The tree pointer holds no reference, and NewNodeModel sets it after
// construction.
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

NodeModel* Model(GtkTreeModel* model)
{
    return reinterpret_cast<NodeModel*>(model);
}

// Rows at the top level have no parent node, so their siblings come from the tree itself. ndIndex
// is a position in this list.
const std::vector<TddNode*>& Siblings(GtkTreeModel* model, const TddNode* node)
{
    return node->ndParent ? node->ndParent->ndChildren : NodeModelAccess::Roots(Model(model)->tree);
}

GtkTreeModelFlags ModelFlags(GtkTreeModel*)
{
    // An iterator holds just a node pointer, and the nodes sit in a deque that grows at its end,
    // so adding rows leaves earlier iterators good. TTreeView::Clear drops the nodes and replaces
    // the model with them.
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

// Follows the path one level per index: 1:0 takes the second root, then its first child. An index
// out of range fails, and an empty path leaves node null, for which SetNodeIter returns FALSE.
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
    return SetNodeIter(model, iter, node);
}

GtkTreePath* ModelGetPath(GtkTreeModel*, GtkTreeIter* iter)
{
    return NodePath(NodeOfIter(iter));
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
        // Past the last sibling the iterator is made invalid; NewNodeModel skips stamp 0 for this.
        iter->stamp = 0;
        return FALSE;
    }
    return SetNodeIter(model, iter, siblings[next]);
}

gboolean ModelIterNthChild(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n)
{
    const auto& children = parent ? NodeOfIter(parent)->ndChildren : NodeModelAccess::Roots(Model(model)->tree);
    if (n < 0 || n >= static_cast<int>(children.size()))
        return FALSE;
    return SetNodeIter(model, iter, children[n]);
}

gboolean ModelIterChildren(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent)
{
    return ModelIterNthChild(model, iter, parent, 0);
}

// May answer TRUE where ModelIterNChildren answers 0: a row with ndHasButton shows its expander
// before it has children. TTreeView::TestExpand then lets OnExpanding add them, and refuses to
// open the row if there are still none.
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

// For a top-level row the parent is null, so the result is FALSE and iter holds no node.
gboolean ModelIterParent(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* child)
{
    return SetNodeIter(model, iter, NodeOfIter(child)->ndParent);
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
    // Registered once per process, since a type name can be taken only a single time; the
    // interface and the wrapper are added before the first object is made.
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

} // namespace

// Each model gets its own stamp, so iterators from the model before a Clear carry another number
// than the present one.
GtkTreeModel* NewNodeModel(TTreeView* tree)
{
    static gint stamp = 0;
    auto* model = static_cast<NodeModel*>(g_object_new(NodeModelType(), nullptr));
    model->tree = tree;
    if (++stamp == 0)
        ++stamp;
    model->stamp = stamp;
    return GTK_TREE_MODEL(model);
}

gboolean SetNodeIter(GtkTreeModel* model, GtkTreeIter* iter, TddNode* node)
{
    iter->stamp = Model(model)->stamp;
    iter->user_data = node;
    iter->user_data2 = nullptr;
    iter->user_data3 = nullptr;
    return node != nullptr;
}

GtkTreePath* NodePath(const TddNode* node)
{
    GtkTreePath* path = gtk_tree_path_new();
    // Walks from the node to the top, putting each index in front: the third child of the first
    // root gives 0:2. A null node gives an empty path.
    for (const TddNode* n = node; n; n = n->ndParent)
        gtk_tree_path_prepend_index(path, n->ndIndex);
    return path;
}
