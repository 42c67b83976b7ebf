// What a cell shows: its text and colour from the owner's events, and the row's picture.
#include "app/DisplayText.h"
#include "compare/TreeNodeModel.h"
#include "compare/TreeView.h"

void TTreeView::CellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                         GtkTreeIter* iter, gpointer data)
{
    auto* info = static_cast<CellInfo*>(data);
    TTreeView* tree = info->tree;
    TddNode* node = NodeOfIter(iter);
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
    TddNode* node = NodeOfIter(iter);
    int index = -1;
    if (node && tree->OnGetImageIndex)
        tree->OnGetImageIndex(*tree, node, 0, index);
    GdkPixbuf* pixbuf = nullptr;
    if (index >= 0 && index < static_cast<int>(tree->images_.size()) && tree->images_[index])
        pixbuf = tree->images_[index]->gobj();
    g_object_set(cell, "pixbuf", pixbuf, nullptr);
}
