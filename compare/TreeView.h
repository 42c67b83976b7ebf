// A tree of TddNode rows over Gtk::TreeView, with what the two mirrored trees of the main
// window need and GTK's tree view does not give as such: child rows added on demand behind an
// expand button, a record per row owned by the tree, expanding and collapsing in code with the
// same events as by the user, the row under a point, the vertical offset, a context menu per
// tree, and a multi-selection that reports every row entering and leaving it. Scrolling comes
// from the scrolled window the tree is put into.
//
// Speed matters: a tree may hold a few hundred thousand rows. The rows live in our own node
// tree, which the view sees through a small model of its own: a row's path is found by walking
// up its parents, a row with an expand button needs no dummy child, and children added under
// a closed row cost the view nothing until the row opens. All columns have fixed widths so
// that the view can run in fixed-height mode and never measures row by row.
//
// The class is spread over one file per job:
//   compare/TreeNodeModel.cpp  the GTK tree model over the rows
//   compare/TreeView.cpp       life, rows, repaint suspension
//   compare/TreeColumns.cpp    columns and look
//   compare/TreeExpand.cpp     expanding and collapsing, geometry and scrolling
//   compare/TreeSelection.cpp  selection, mouse and menu
//   compare/TreeCells.cpp      what each cell shows
//   compare/TreeAccessible.cpp what a screen reader hears of a row beyond its cells' texts
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <gtkmm/menu.h>
#include <gtkmm/treeview.h>

#include "compare/TddNode.h"

// The colour a cell's text is painted in; untouched it stays the tree's normal text colour.
struct TTextColour {
    bool Set = false;
    uint8_t R = 0, G = 0, B = 0;
    void Assign(uint8_t r, uint8_t g, uint8_t b) { Set = true; R = r; G = g; B = b; }
};

class TTreeView : public Gtk::TreeView {
public:
    static constexpr int ColumnCount = 3;

    TTreeView();
    ~TTreeView() override;

    // --- columns and look ---
    // Columns 0 and 2 get the widths given; column 1 takes what the others leave, never less
    // than RestMinWidth, and follows when the tree or another column changes its width.
    // When the three do not fit, column 0 gives way down to a third of its width (unless the
    // user dragged it); only then does the tree scroll sideways. Dragging the border between
    // column 1 and column 2 resizes column 2 in the other direction.
    void SetupColumns(const std::string (&captions)[ColumnCount], int width0, int width1,
                      int width2, bool reorderable);
    // The text column 1 must always show whole, in the tree's current font; its digits count
    // as the font's widest digit.
    void SetRestMinText(const std::string& sample);
    int RestMinWidth();
    // The width shown (column 2 may be stretched by the view when it is last).
    int ColumnWidth(int column) const;
    // The width a column asks for: the user's drag, else the width set in code.
    int RequestedWidth(int column) const;
    int ColumnAtPosition(int position) const; // the column shown at a position, -1 for none
    void SetColumnRightAligned(int column);
    // The height asked for; rows are taller where the tree's font or the pictures need it,
    // and follow a change of font.
    void SetRowHeight(int pixels);
    int RowHeight() const { return rowHeight_; }
    // Pictures by image index; a missing or negative index shows none.
    void SetImages(std::vector<Glib::RefPtr<Gdk::Pixbuf>> images);
    // Selection colour for the focused and unfocused tree alike.
    void SetSelectionColour(uint8_t r, uint8_t g, uint8_t b);

    // --- rows ---
    // A new row as the last child of parent (a top-level row for nullptr).
    TddNode* AddChild(TddNode* parent);
    // Room for count more children of parent (nullptr: the top level), when they are known
    // beforehand.
    void ReserveChildren(TddNode* parent, size_t count);
    // Shows or hides the expand button of a row that has no children yet. A row that has
    // children shows the button anyway.
    void SetHasChildren(TddNode* node, bool value);
    bool HasChildren(const TddNode* node) const { return !node->ndChildren.empty() || node->ndHasButton; }
    int ChildCount(const TddNode* node) const { return static_cast<int>(node->ndChildren.size()); }
    const std::vector<TddNode*>& Children(const TddNode* parent) const; // nullptr: the top level
    TddNode* FirstChild(const TddNode* parent) const; // nullptr parent: the top level
    TddNode* NextSibling(const TddNode* node) const;
    TddNode* Parent(const TddNode* node) const { return node->ndParent; }
    size_t RowCount() const { return nodes_.size(); }
    // Removes every row and frees its record; rows still selected leave the selection first,
    // each reported.
    void Clear();
    // Calls f for every row in tree order (a row, its children, then its next sibling).
    void ForEach(const std::function<void(TddNode*)>& f) const;

    // --- expanding and collapsing; by code with the same events as by the user ---
    bool Expanded(const TddNode* node) const;
    void SetExpanded(TddNode* node, bool expanded);
    void ToggleNode(TddNode* node) { SetExpanded(node, !Expanded(node)); }
    // Expands every row in tree order, including the children that appear on the way. After
    // each row it opens, goOn (where given) is asked whether to go on; false stops there.
    void FullExpand(const std::function<bool()>& goOn = {});
    // The same for one row and everything below it.
    void ExpandSubtree(TddNode* node, const std::function<bool()>& goOn = {});
    // The row FullExpand asks to open after row, once row has its children: the first row
    // with an expand button below it, else after it, else after its ancestors. None where that
    // row was opened before (FullExpand goes into it without asking) or none is found soon.
    TddNode* NextToOpen(const TddNode* row) const;
    bool Visible(const TddNode* node) const; // all its ancestors are expanded

    // --- geometry; points are in the tree's client coordinates (below the header) ---
    TddNode* GetNodeAt(int x, int y) const;
    // Top of the row's area in client coordinates (scrolled), -1 when it is not shown.
    int RowTop(const TddNode* node) const;
    double OffsetY() const;
    // The vertical scroll position. When the tree is not yet tall enough for it (its partner
    // grew first), it gets there as soon as it is.
    void SetOffsetY(double offset);
    double OffsetX() const;
    void SetOffsetX(double offset);

    // --- selection; every row entering or leaving it is reported ---
    void Select(TddNode* node);   // a row under a collapsed row cannot be selected
    // Selects every shown row for which want holds, as Select would one by one in tree order,
    // each reported; runs of neighbouring rows go to the view at once, which makes selecting
    // a million rows affordable.
    void SelectWhere(const std::function<bool(const TddNode*)>& want);
    void Unselect(TddNode* node);
    void ClearSelection();
    bool Selected(const TddNode* node) const { return node->ndSelected; }
    int SelectedCount() const { return selCount_; }
    std::vector<TddNode*> SelectedNodes() const; // in tree order

    // --- repaint suspension ---
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // The menu a right click opens; the context-popup event may change it first.
    Gtk::Menu* PopupMenu = nullptr;

    // --- events, assigned by the owner ---
    std::function<void(TTreeView&, TddNode*, bool& allowed)> OnExpanding;
    std::function<void(TTreeView&, TddNode*)> OnExpanded;
    std::function<void(TTreeView&, TddNode*)> OnCollapsed;
    std::function<void(TTreeView&, double deltaX, double deltaY)> OnScroll;
    std::function<void(TTreeView&, TddNode*, int column, std::string& text)> OnGetText;
    std::function<void(TTreeView&, TddNode*, int column, int& imageIndex)> OnGetImageIndex;
    std::function<void(TTreeView&, TddNode*, int column, TTextColour& colour)> OnPaintText;
    // What a screen reader is told of a row beyond its texts: its state in words (what the
    // colour says to the eye), and what its picture shows.
    std::function<void(TTreeView&, TddNode*, std::string& text)> OnGetStateText;
    std::function<void(TTreeView&, TddNode*, std::string& text)> OnGetImageText;
    std::function<void(TTreeView&, int x, int y, bool& handled)> OnContextPopup;
    // A mouse button was pressed, before the tree changes its selection for the click.
    std::function<void(TTreeView&, guint button, guint state)> OnMouseDown;
    std::function<void(TTreeView&, TddNode*)> OnAddToSelection;
    std::function<void(TTreeView&, TddNode*)> OnRemoveFromSelection;

    // A right click at a point in client coordinates, as the mouse would do it: selects the
    // row there unless it is selected, lets OnContextPopup run and opens PopupMenu.
    void RightClick(int x, int y, guint32 time = GDK_CURRENT_TIME);

    // The row's path in the view's terms; free it with gtk_tree_path_free.
    GtkTreePath* PathOf(const TddNode* node) const;
    // The row at a place among the rows shown (all their ancestors open), in tree order, as
    // the accessibility layer counts them; nullptr past the last.
    TddNode* ShownRowAt(int index) const;
    // The state text of a row, or the text of its picture, from the events above.
    void AccessibleText(TddNode* node, bool picture, std::string& text);
    // Tells the view that a row shows something else, so that what is drawn and what the
    // accessibility layer reports follow.
    void RowChanged(TddNode* node);

private:
    friend struct NodeModelAccess;
    static void InstallAccessibleCells();
    TddNode* WalkShownRows(int index, const TddNode* sought, int& found) const;
    // The accessibility layer hears that the row's state or picture may have changed.
    void TellAccessibleRow(TddNode* node);
    void HasChildToggled(TddNode* node);
    bool ParentShownOpen(TddNode* parent);
    void MarkSelected(TddNode* node, bool selected);
    // Our own record of the selection emptied; the rows that were in it, for their reports.
    std::vector<TddNode*> TakeSelection();
    void CompactSelList();
    void SelectRun(const std::vector<TddNode*>& run);
    void UpdateRestColumn();
    void RestColumnDragged();
    void ApplyWantedOffset();
    void AutoScroll();

    bool OnButtonPress(GdkEventButton* event);
    bool OnPopupKey();
    void OnSelectionChanged();
    void OnVAdjustmentValueChanged();
    void OnHAdjustmentValueChanged();
    void ConnectAdjustments();
    GtkAdjustment* VAdj() const;
    GtkAdjustment* HAdj() const;

    static void CellData(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* model,
                         GtkTreeIter* iter, gpointer data);
    static void PixbufData(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* model,
                           GtkTreeIter* iter, gpointer data);
    static gboolean TestExpand(GtkTreeView*, GtkTreeIter*, GtkTreePath*, gpointer self);
    static void RowExpanded(GtkTreeView*, GtkTreeIter*, GtkTreePath*, gpointer self);
    static void RowCollapsed(GtkTreeView*, GtkTreeIter*, GtkTreePath*, gpointer self);
    static gboolean ExpandCursorRow(GtkTreeView*, gboolean logical, gboolean expand, gboolean openAll, gpointer self);

    PangoAttrList* ColourAttributes(const TTextColour& colour); // one list per colour, kept

    struct CellInfo {
        TTreeView* tree;
        int column;
    };

    GtkTreeModel* model_ = nullptr; // our node tree as the view sees it
    std::deque<TddNode> nodes_;
    std::vector<TddNode*> roots_;
    TddNode* closedParent_ = nullptr; // last parent found closed in the view (no signals needed)
    GtkTreeViewColumn* columns_[ColumnCount] = {};
    GtkCellRenderer* textCells_[ColumnCount] = {};
    GtkCellRenderer* pixbufCell_ = nullptr;
    CellInfo cellInfo_[ColumnCount];
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> images_;
    std::vector<std::pair<uint32_t, PangoAttrList*>> colourAttrs_;
    int rowHeight_ = 0;
    int wantedRowHeight_ = 0;
    int restMin_ = 10;
    std::string restSample_;
    int restSampleWidth_ = -1;      // RestMinWidth of the current font, -1 until measured
    bool restUpdating_ = false;

    std::vector<TddNode*> selList_; // may hold rows that left the selection since
    int selCount_ = 0;
    uint32_t selMark_ = 0;
    int codeSelecting_ = 0;         // selection changes made here, reported here

    int updateCount_ = 0;
    int bulkExpand_ = 0;            // FullExpand running: no scrolling after each row
    sigc::connection autoScroll_;
    TddNode* autoScrollNode_ = nullptr;
    double lastV_ = 0, lastH_ = 0;
    GtkAdjustment* vadj_ = nullptr; // the ones our handlers are connected to
    GtkAdjustment* hadj_ = nullptr;
    sigc::connection vValue_, vChanged_, hValue_;
    double wantedOffset_ = -1;      // offset asked for while the tree was too short
    bool applyingOffset_ = false;
};
