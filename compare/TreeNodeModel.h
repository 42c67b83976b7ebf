// The GTK tree model over the rows of one TTreeView (compare/TreeNodeModel.cpp).
#pragma once
#include <gtk/gtk.h>

struct TddNode;
class TTreeView;

// A new model for the tree's rows; the caller owns the reference.
GtkTreeModel* NewNodeModel(TTreeView* tree);
// Points iter at node; false for no node.
gboolean SetNodeIter(GtkTreeModel* model, GtkTreeIter* iter, TddNode* node);
inline TddNode* NodeOfIter(const GtkTreeIter* iter)
{
    return static_cast<TddNode*>(iter->user_data);
}
// The node's path in the view's terms; free it with gtk_tree_path_free.
GtkTreePath* NodePath(const TddNode* node);
