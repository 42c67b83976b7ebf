// What a screen reader hears of a row beyond the texts its cells draw: the row's state in
// words, which the eye takes from the colour, and what the row's picture shows. The
// toolkit's accessibility layer makes the cells' objects itself and reads their texts from
// the cells; their descriptions are asked of the tree here, each time one is read, so that
// they can never be older than the row.
#include <string>
#include <vector>

#include <atk/atk.h>
#include <glib-object.h>
#include <gtk/gtk.h>

#include "compare/TreeView.h"

namespace {

using DescriptionFunc = const gchar* (*)(AtkObject*);

struct PatchedCell {
    GType type;
    DescriptionFunc original;
};

std::vector<PatchedCell>& Patched()
{
    static std::vector<PatchedCell> patched;
    return patched;
}

DescriptionFunc OriginalOf(GType type)
{
    for (GType t = type; t; t = g_type_parent(t))
        for (const PatchedCell& p : Patched())
            if (p.type == t)
                return p.original;
    return nullptr;
}

TTreeView* TreeOf(AtkObject* table)
{
    if (!table || !GTK_IS_ACCESSIBLE(table) || !ATK_IS_TABLE(table))
        return nullptr;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(table));
    if (!widget)
        return nullptr;
    return dynamic_cast<TTreeView*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
}

const gchar* CellDescription(AtkObject* cell)
{
    const DescriptionFunc original = OriginalOf(G_OBJECT_TYPE(cell));
    // A picture and a text share the first column: their cell is a part of the column's.
    AtkObject* place = cell;
    AtkObject* table = atk_object_get_parent(cell);
    if (table && !ATK_IS_TABLE(table)) {
        place = table;
        table = atk_object_get_parent(table);
    }
    TTreeView* tree = TreeOf(table);
    if (!tree)
        return original ? original(cell) : nullptr;
    const int row = atk_table_get_row_at_index(ATK_TABLE(table), atk_object_get_index_in_parent(place));
    std::string text;
    if (TddNode* node = row >= 0 ? tree->ShownRowAt(row) : nullptr)
        tree->AccessibleText(node, ATK_IS_IMAGE(cell) && place != cell, text);
    // Kept with the cell until it is asked again or goes.
    gchar* kept = g_strdup(text.c_str());
    g_object_set_data_full(G_OBJECT(cell), "kelvaron-description", kept, g_free);
    return kept;
}

void Patch(GType type)
{
    if (!type || !g_type_is_a(type, ATK_TYPE_OBJECT) || OriginalOf(type))
        return;
    auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(type));
    Patched().push_back({type, klass->get_description});
    klass->get_description = &CellDescription;
}

GType AccessibleTypeFor(GType widgetType)
{
    AtkObjectFactory* factory = atk_registry_get_factory(atk_get_default_registry(), widgetType);
    return factory ? atk_object_factory_get_accessible_type(factory) : G_TYPE_INVALID;
}

} // namespace

void TTreeView::InstallAccessibleCells()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Without the toolkit's accessibility layer the cells have no objects to describe.
    const GType text = AccessibleTypeFor(GTK_TYPE_CELL_RENDERER_TEXT);
    if (!text || g_type_is_a(text, ATK_TYPE_NO_OP_OBJECT))
        return;
    Patch(text);
    Patch(AccessibleTypeFor(GTK_TYPE_CELL_RENDERER_PIXBUF));
    // The cell of a column with more than one part, which a reader reads as the column's.
    Patch(g_type_from_name("GailContainerCell"));
}

// In tree order through the open rows, as the accessibility layer counts them: the row at
// index, or the index of the row sought (-1 when it is not shown).
TddNode* TTreeView::WalkShownRows(int index, const TddNode* sought, int& found) const
{
    const std::vector<TddNode*>* level = &roots_;
    std::vector<std::pair<const std::vector<TddNode*>*, size_t>> stack;
    size_t at = 0;
    int count = 0;
    found = -1;
    for (;;) {
        if (at >= level->size()) {
            if (stack.empty())
                return nullptr;
            level = stack.back().first;
            at = stack.back().second;
            stack.pop_back();
            continue;
        }
        TddNode* node = (*level)[at++];
        if (node == sought)
            found = count;
        if (count++ == index || node == sought)
            return node;
        if (!node->ndChildren.empty() && Expanded(node)) {
            stack.emplace_back(level, at);
            level = &node->ndChildren;
            at = 0;
        }
    }
}

TddNode* TTreeView::ShownRowAt(int index) const
{
    int unused = 0;
    return index < 0 ? nullptr : WalkShownRows(index, nullptr, unused);
}

void TTreeView::TellAccessibleRow(TddNode* node)
{
    // A reader keeps what it heard of a cell until it is told otherwise.
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    if (!ATK_IS_TABLE(table) || !Visible(node))
        return;
    int row = -1;
    WalkShownRows(-1, node, row);
    if (row < 0)
        return;
    const int columns = atk_table_get_n_columns(ATK_TABLE(table));
    for (int c = 0; c < columns; ++c) {
        AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, c);
        if (!cell)
            continue;
        g_object_notify(G_OBJECT(cell), "accessible-description");
        for (int i = 0, n = atk_object_get_n_accessible_children(cell); i < n; ++i)
            if (AtkObject* part = atk_object_ref_accessible_child(cell, i)) {
                g_object_notify(G_OBJECT(part), "accessible-description");
                g_object_unref(part);
            }
        g_object_unref(cell);
    }
}

void TTreeView::AccessibleText(TddNode* node, bool picture, std::string& text)
{
    text.clear();
    if (picture) {
        if (OnGetImageText)
            OnGetImageText(*this, node, text);
    } else if (OnGetStateText) {
        OnGetStateText(*this, node, text);
    }
}
