// The tree's columns and look: widths (the first column taking what the others leave, but
// never less than a third of the tree), the row height, pictures and the selection colour.
#include <algorithm>

#include "compare/TreeView.h"

namespace {

// The width a column was given in code, kept beside GTK's own fields: the first column's
// fixed width shrinks below it while space is short and grows back to it.
const char* const kWidthSetInCode = "width-set-in-code";
// The width the user dragged the rest column to; it keeps it while the first column fills.
const char* const kDraggedWidth = "width-dragged";

void SetWidthInCode(GtkTreeViewColumn* col, int width)
{
    g_object_set_data(G_OBJECT(col), kWidthSetInCode, GINT_TO_POINTER(width));
    gtk_tree_view_column_set_fixed_width(col, width);
}

int WidthSetInCode(const GtkTreeViewColumn* col)
{
    const gpointer width = g_object_get_data(G_OBJECT(col), kWidthSetInCode);
    return width ? GPOINTER_TO_INT(width) : col->fixed_width;
}

// The width the view lays the column out with: GTK 2 keeps a user's drag apart from the
// width set in code and prefers it.
int LaidOutWidth(const GtkTreeViewColumn* col)
{
    return std::max(col->use_resized_width ? col->resized_width : col->fixed_width, col->min_width);
}

} // namespace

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
        SetWidthInCode(columns_[c], std::max(widths[c], restMin_));
        gtk_tree_view_column_set_reorderable(columns_[c], reorderable);
    }
    gtk_tree_view_set_expander_column(tv, columns_[0]);
    // Every column has a fixed width, so the view may take the row height from one row.
    gtk_tree_view_set_fixed_height_mode(tv, TRUE);
    if (wantedRowHeight_ > 0)
        SetRowHeight(wantedRowHeight_);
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
    const GtkTreeViewColumn* col = columns_[column];
    return std::max(col->use_resized_width ? col->resized_width : WidthSetInCode(col), col->min_width);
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
    wantedRowHeight_ = pixels;
    // The view adds its vertical separator and the focus line above and below to the
    // tallest cell.
    int separator = 0;
    int focusLine = 0;
    gtk_widget_style_get(GTK_WIDGET(gobj()), "vertical-separator", &separator, "focus-line-width",
                         &focusLine, nullptr);
    // Never shorter than a line of the tree's font with all it may hold (underscores and
    // accents), nor than the pictures: a large font would clip the names otherwise.
    int ypad = 0;
    if (textCells_[0])
        g_object_get(textCells_[0], "ypad", &ypad, nullptr);
    int textWidth = 0, textHeight = 0;
    create_pango_layout("ÄÖÜgjpqy_|")->get_pixel_size(textWidth, textHeight);
    int pictureHeight = 0;
    for (const auto& image : images_)
        if (image)
            pictureHeight = std::max(pictureHeight, image->get_height());
    const int cellHeight = std::max({1, pixels - separator - 2 * focusLine, textHeight + 2 * ypad, pictureHeight + 2 * ypad});
    rowHeight_ = cellHeight + separator + 2 * focusLine;
    for (GtkCellRenderer* cell : textCells_)
        if (cell)
            gtk_cell_renderer_set_fixed_size(cell, -1, cellHeight);
    if (pixbufCell_)
        gtk_cell_renderer_set_fixed_size(pixbufCell_, -1, cellHeight);
}

void TTreeView::SetImages(std::vector<Glib::RefPtr<Gdk::Pixbuf>> images)
{
    images_ = std::move(images);
    if (wantedRowHeight_ > 0)
        SetRowHeight(wantedRowHeight_);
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
    restUpdating_ = true;
    // Column 0 (the names) takes what whole dates and sizes leave, but never less than a third
    // of the tree (the tree then scrolls sideways); a width the user dragged it to stays.
    GtkTreeViewColumn* first = columns_[0];
    if (!first->use_resized_width) {
        const int dragged = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(columns_[1]), kDraggedWidth));
        const int room = avail - std::max(RestMinWidth(), dragged) - RequestedWidth(2);
        const int width = std::max({restMin_, avail / 3, room});
        if (width != first->fixed_width)
            gtk_tree_view_column_set_fixed_width(first, width);
    }
    // From the widths laid out for the other columns, not the ones shown: the view stretches
    // the last column over any width left, which would keep the rest column at its first size.
    const int rest = std::max(RestMinWidth(), avail - LaidOutWidth(first) - RequestedWidth(2));
    if (rest != LaidOutWidth(columns_[1])) {
        columns_[1]->use_resized_width = FALSE;
        gtk_tree_view_column_set_fixed_width(columns_[1], rest);
    }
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
    const int other = std::max(restMin_, avail - LaidOutWidth(columns_[0]) - wanted);
    restUpdating_ = true;
    col->use_resized_width = FALSE;
    g_object_set_data(G_OBJECT(col), kDraggedWidth, GINT_TO_POINTER(wanted));
    gtk_tree_view_column_set_fixed_width(col, wanted);
    columns_[2]->use_resized_width = FALSE;
    SetWidthInCode(columns_[2], other);
    restUpdating_ = false;
    UpdateRestColumn();
}
