// The main window's two tree views: their settings, filling them from the aligned entries,
// opening folders on demand, mirroring one tree into the other, what each row shows, and the
// context menus with their open and close commands.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "app/AnchorLayout.h"
#include "app/DisplayText.h"
#include "app/qelmainfrm.h"
#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "compare/ExpandErrors.h"
#include "compare/ScanAhead.h"
#include "compare/WindowScanSettings.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/ScopedValue.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

// Resource strings of the window's unit.
const char* const rsnamestring = N_("Name");
const char* const rsdatumstring = N_("Datum");
const char* const rsgroessestring = N_("Größe");

constexpr int kRowHeight = 32;
constexpr int kDateWidth = 150;
constexpr int kSizeWidth = 150;

// A date text as wide as any: the date column never gets narrower than this one needs.
std::string WidestDateText()
{
    using namespace std::chrono;
    const TDateTime local = duration_cast<seconds>(sys_days{year{2026} / 12 / 31}.time_since_epoch()).count() +
                            23 * 3600 + 59 * 60;
    std::string text;
    AppendDateText(text, local, LocaleSeparators::Current());
    return text;
}

// How many row pairs the aligned entries give: the equal files are not shown.
int ShownPairs(const TqelMain& w)
{
    const int n = std::min(LeftEntries->Count(), RightEntries->Count());
    int shown = 0;
    for (int i = 0; i < n; ++i)
        shown += w.ShowsPair(LeftEntries->Items(i));
    return shown;
}

} // namespace

int TqelMain::NameColumnWidth(double pixelsPerInch)
{
    // An unknown density counts as the usual 96.
    return pixelsPerInch > 96 ? 400 : 300;
}

void TqelMain::SetupTreeViews()
{
    const std::string captions[TTreeView::ColumnCount] = {_(rsnamestring), _(rsdatumstring),
                                                          _(rsgroessestring)};
    const int nameWidth = NameColumnWidth(get_screen()->get_resolution());
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
    for (int i = 0; i < iml_Icons.Count(); ++i)
        icons.push_back(iml_Icons.Get(i));

    const std::string widestDate = WidestDateText();
    for (TTreeView* tree : {&trv_Links, &trv_Rchts}) {
        const bool left = tree == &trv_Links;
        // Only the left tree lets the user drag its columns into another order.
        tree->SetupColumns(captions, nameWidth, kDateWidth, kSizeWidth, left);
        tree->SetRestMinText(widestDate);
        tree->SetColumnRightAligned(2);
        // The design's rows at the screen's density; the tree makes them taller still where
        // the font needs it.
        tree->SetRowHeight(static_cast<int>(std::lround(kRowHeight * DesignScale())));
        tree->SetImages(icons);
        tree->SetSelectionColour(192, 220, 192);

        tree->OnExpanding = [this](TTreeView& t, TddNode* n, bool& a) { treeOnExpanding(t, n, a); };
        tree->OnExpanded = [this](TTreeView& t, TddNode* n) { treeCollExpand(t, n); };
        tree->OnCollapsed = [this](TTreeView& t, TddNode* n) { treeCollExpand(t, n); };
        tree->OnGetStateText = [this](TTreeView& t, TddNode* n, std::string& s) { treeGetStateText(t, n, s); };
        tree->OnGetImageText = [this](TTreeView& t, TddNode* n, std::string& s) { treeGetImageText(t, n, s); };
        tree->OnContextPopup = [this](TTreeView& t, int x, int y, bool& h) { treeContextPopup(t, x, y, h); };
        if (left) {
            tree->OnMouseDown = [this](TTreeView& t, guint b, guint s) { trv_LinksMouseDown(t, b, s); };
            tree->OnAddToSelection = [this](TTreeView& t, TddNode* n) { trv_LinksAddToSelection(t, n); };
            tree->OnRemoveFromSelection = [this](TTreeView& t, TddNode* n) { trv_LinksRemoveFromSelection(t, n); };
            tree->OnScroll = [this](TTreeView& t, double dx, double dy) { trv_LinksScroll(t, dx, dy); };
            tree->OnGetText = [this](TTreeView& t, TddNode* n, int c, std::string& s) { trv_LinksGetText(t, n, c, s); };
            tree->OnGetImageIndex = [this](TTreeView& t, TddNode* n, int c, int& i) { trv_LinksGetImageIndex(t, n, c, i); };
            tree->OnPaintText = [this](TTreeView& t, TddNode* n, int c, TTextColour& f) { trv_LinksPaintText(t, n, c, f); };
        } else {
            tree->OnMouseDown = [this](TTreeView& t, guint b, guint s) { trv_RchtsMouseDown(t, b, s); };
            tree->OnAddToSelection = [this](TTreeView& t, TddNode* n) { trv_RchtsAddToSelection(t, n); };
            tree->OnRemoveFromSelection = [this](TTreeView& t, TddNode* n) { trv_RchtsRemoveFromSelection(t, n); };
            tree->OnScroll = [this](TTreeView& t, double dx, double dy) { trv_RchtsScroll(t, dx, dy); };
            tree->OnGetText = [this](TTreeView& t, TddNode* n, int c, std::string& s) { trv_RchtsGetText(t, n, c, s); };
            tree->OnGetImageIndex = [this](TTreeView& t, TddNode* n, int c, int& i) { trv_RchtsGetImageIndex(t, n, c, i); };
            tree->OnPaintText = [this](TTreeView& t, TddNode* n, int c, TTextColour& f) { trv_RchtsPaintText(t, n, c, f); };
        }
    }
    trv_Links.PopupMenu = &mpuLinksDirs;
    trv_Rchts.PopupMenu = &mpuRchtsDirs;
}

// ---------------------------------------------------------------------------------------------
// Filling

namespace {

// Whether the row of `side`, one entry of the aligned pair whose left entry is `a`, can be
// opened: a real folder can, a folder placeholder cannot.
bool OpensOnSide(const TddItem& a, const TddItem& side)
{
    return a.ddItemTyp() == TVerzeichnis && !side.IsPlaceholder();
}

} // namespace

TddNode* TqelMain::AddNodePair(TddNode* LeftParent, const TddItem& a, const TddItem& b,
                               const std::shared_ptr<const TddFolder>& LeftFolder,
                               const std::shared_ptr<const TddFolder>& RightFolder)
{
    TddNode* l = trv_Links.AddChild(LeftParent);
    TddNode* r = trv_Rchts.AddChild(LeftParent ? LeftParent->ndPartner : nullptr);
    l->ndPartner = r;
    r->ndPartner = l;
    l->Assign(a, LeftFolder);
    r->Assign(b, RightFolder);
    if (a.ddItemTyp() != TDatei) {
        trv_Links.SetHasChildren(l, OpensOnSide(a, a));
        trv_Rchts.SetHasChildren(r, OpensOnSide(a, b));
        // A folder on one side only differs through and through, read or not.
        if (a.IsPlaceholder() != b.IsPlaceholder()) {
            l->ndMark = a.IsPlaceholder() ? TGrau : TBlau;
            r->ndMark = b.IsPlaceholder() ? TGrau : TBlau;
        }
    }
    return l;
}

namespace {

// What a row tells its folder of the differences below: a file its colour, a folder its mark.
int8_t RowMark(const TddNode* row)
{
    if (row->ndItemTyp == THidden)
        return TddNode::kNoMark; // an equal file shown is no difference
    return row->ndItemTyp == TVerzeichnis ? row->ndMark : static_cast<int8_t>(row->ndFarbcode);
}

// The folder row has just got its children: its mark and its ancestors' take the strongest
// difference among them. Marks only ever grow stronger while rows are added, so the walk up
// ends at the first ancestor that knows as much already.
void MarkDifferences(TTreeView& tree, TddNode* folder)
{
    int8_t mark = TddNode::kNoMark;
    for (const TddNode* child : tree.Children(folder)) {
        const int8_t m = RowMark(child);
        if (m != TddNode::kNoMark && (mark == TddNode::kNoMark || m < mark))
            mark = m;
    }
    if (mark == TddNode::kNoMark)
        return;
    for (TddNode* p = folder; p; p = tree.Parent(p)) {
        if (p->ndMark != TddNode::kNoMark && p->ndMark <= mark)
            break;
        p->ndMark = mark;
        if (p != folder)
            tree.RowChanged(p); // its date takes another colour, its state other words
    }
}

} // namespace

void TqelMain::FillTrees()
{
    const std::string& leftRoot = Options->aktLinks();
    const std::string& rightRoot = Options->aktRechts();
    FillChildNodes(nullptr, TddFolder::Scanned(leftRoot, leftRoot), TddFolder::Scanned(rightRoot, rightRoot));
}

bool TqelMain::ShowsPair(const TddItem& a) const
{
    return a.ddItemTyp() != THidden || cb_ShowEqual.get_active();
}

void TqelMain::FillChildNodes(TddNode* LeftRow, const std::shared_ptr<const TddFolder>& LeftFolder,
                              const std::shared_ptr<const TddFolder>& RightFolder)
{
    TddNode* RightRow = LeftRow ? LeftRow->ndPartner : nullptr;
    if (!LeftRow || !LeftRow->ndLoaded) {
        if (LeftRow) {
            LeftRow->ndLoaded = true;
            RightRow->ndLoaded = true;
        }
        // Each level's rows are known at once: no child list grows in steps.
        const int shown = ShownPairs(*this);
        trv_Links.ReserveChildren(LeftRow, shown);
        trv_Rchts.ReserveChildren(RightRow, shown);
        // After the comparison both collections have the same count; never read past the
        // shorter.
        const int n = std::min(LeftEntries->Count(), RightEntries->Count());
        for (int i = 0; i < n; ++i) {
            const TddItem& a = LeftEntries->Items(i);
            if (!ShowsPair(a))
                continue;
            AddNodePair(LeftRow, a, RightEntries->Items(i), LeftFolder, RightFolder);
        }
        if (LeftRow) {
            MarkDifferences(trv_Links, LeftRow);
            MarkDifferences(trv_Rchts, RightRow);
        }
    }
    if (LeftRow && trv_Links.ChildCount(LeftRow) == 0) {
        trv_Links.SetHasChildren(LeftRow, false);
        trv_Rchts.SetHasChildren(RightRow, false);
    }
}

void TqelMain::OpenFolderPair(TTreeView& Tree, TddNode* Row)
{
    if (Row->ndLoaded)
        return;
    TddNode* LeftRow = &Tree == &trv_Links ? Row : Row->ndPartner;
    TddNode* RightRow = LeftRow->ndPartner;

    // A placeholder's side stays empty; the comparison faces an empty side with placeholders.
    const std::string& leftRoot = Options->aktLinks();
    const std::string& rightRoot = Options->aktRechts();
    const std::string leftFolder = LeftRow->OwnPath();
    const std::string rightFolder = RightRow->OwnPath();
    std::string leftPath, rightPath;
    // A folder that one side cannot read: the other side's entries show, facing placeholders,
    // and the folder is named once.
    std::string unreadable;
    if (ScanAhead && ScanAhead->Holds(leftFolder, rightFolder)) {
        unreadable = ScanAhead->Take(*LeftEntries, leftPath, *RightEntries, rightPath);
    } else {
        if (ScanAhead)
            ScanAhead->Drop();
        LeftEntries->Clear();
        RightEntries->Clear();
        // Released at the end of the scope, also when a scan fails.
        FilterExprScope filter(Options->aktFilter());
        leftPath = leftFolder;
        rightPath = rightFolder;
        unreadable = ScanReadableSides(*LeftEntries, leftPath, WindowScanSettings(true), *RightEntries, rightPath,
                                       WindowScanSettings(false));
        CompareSides(*LeftEntries, *RightEntries);
    }
    if (ScanAhead)
        ReadNextAhead(Tree, Row);
    FillChildNodes(LeftRow, TddFolder::Scanned(leftPath, leftRoot), TddFolder::Scanned(rightPath, rightRoot));
    if (unreadable.empty())
        return;
    if (ExpandErrors)
        ExpandErrors->Note(unreadable); // a find button names them all in one box at the end
    else
        Options->ErrorBox(unreadable);
}

void TqelMain::ReadNextAhead(TTreeView& Tree, const TddNode* Row)
{
    // Started before Row's rows are built: the first folder among them that Tree can open
    // comes next (folders sort first); without one, what comes after Row.
    const bool left = &Tree == &trv_Links;
    const int n = std::min(LeftEntries->Count(), RightEntries->Count());
    for (int i = 0; i < n; ++i) {
        const TddItem& a = LeftEntries->Items(i);
        const TddItem& b = RightEntries->Items(i);
        if (a.ddItemTyp() == THidden)
            continue;
        if (a.ddItemTyp() != TVerzeichnis)
            break;
        if (!OpensOnSide(a, left ? a : b))
            continue;
        ScanAhead->Start(EntryPath(a.ddAllPath(), a.ddDatName()), EntryPath(b.ddAllPath(), b.ddDatName()));
        return;
    }
    if (TddNode* next = Tree.NextToOpen(Row)) {
        const TddNode* nextLeft = left ? next : next->ndPartner;
        ScanAhead->Start(nextLeft->OwnPath(), nextLeft->ndPartner->OwnPath());
    }
}

// ---------------------------------------------------------------------------------------------
// Expanding, collapsing and scrolling, mirrored

void TqelMain::treeOnExpanding(TTreeView& Sender, TddNode* Row, bool& Allowed)
{
    Allowed = true;
    if (!ExpandErrors) {
        OpenFolderPair(Sender, Row);
        return;
    }
    // A find button opens every folder: a pair that cannot be read stays closed, keeps its
    // button, and is named in one box at the end; its partner is not tried again.
    const TddNode* LeftRow = &Sender == &trv_Links ? Row : Row->ndPartner;
    if (ExpandErrors->Failed(LeftRow)) {
        Allowed = false;
        return;
    }
    try {
        OpenFolderPair(Sender, Row);
    } catch (const std::exception& e) {
        ExpandErrors->Add(LeftRow, e.what());
        Allowed = false;
    }
}

void TqelMain::treeCollExpand(TTreeView& Sender, TddNode* Row)
{
    if (SyncBusy)
        return;
    ScopedValue<bool> mirroring(SyncBusy, true);
    TTreeView& other = &Sender == &trv_Links ? trv_Rchts : trv_Links;
    // The partner follows into the same state, so the two can never drift apart.
    other.SetExpanded(Row->ndPartner, Sender.Expanded(Row));
}

// Both directions are mirrored: when the columns do not fit, the same column is in view on
// both sides.
void TqelMain::trv_LinksScroll(TTreeView& Sender, double DeltaX, double DeltaY)
{
    if (DeltaY != 0)
        trv_Rchts.SetOffsetY(Sender.OffsetY());
    if (DeltaX != 0)
        trv_Rchts.SetOffsetX(Sender.OffsetX());
}

void TqelMain::trv_RchtsScroll(TTreeView& Sender, double DeltaX, double DeltaY)
{
    if (DeltaY != 0)
        trv_Links.SetOffsetY(Sender.OffsetY());
    if (DeltaX != 0)
        trv_Links.SetOffsetX(Sender.OffsetX());
}

// ---------------------------------------------------------------------------------------------
// What a row shows

void TqelMain::trv_LinksGetText(TTreeView& Sender, TddNode* Node, int Column, std::string& CellText)
{
    switch (Column) {
    case 0: CellText = Node->Name(); break;
    // Made when painted: a million rows keep no texts.
    case 1: CellText = Node->DateText(); break;
    case 2: CellText = Node->SizeText(); break;
    default: CellText.clear(); break;
    }
}

void TqelMain::trv_RchtsGetText(TTreeView& Sender, TddNode* Node, int Column, std::string& CellText)
{
    trv_LinksGetText(Sender, Node, Column, CellText);
}

void TqelMain::trv_LinksGetImageIndex(TTreeView& Sender, TddNode* Node, int Column, int& ImageIndex)
{
    if (Column != 0) {
        ImageIndex = -1;
        return;
    }
    if (Node->ndItemTyp == TVerzeichnis)
        ImageIndex = Sender.Expanded(Node) ? imgFolderOpen : imgFolderClosed;
    else
        ImageIndex = Node->ndLink ? LinkImage(Node->ndImageIdx) : Node->ndImageIdx;
}

void TqelMain::trv_RchtsGetImageIndex(TTreeView& Sender, TddNode* Node, int Column, int& ImageIndex)
{
    trv_LinksGetImageIndex(Sender, Node, Column, ImageIndex);
}

namespace {

void AssignColour(TddFarbcode code, TTextColour& Colour)
{
    switch (code) {
    case TGruen: Colour.Assign(0, 128, 0); break;
    case TRot: Colour.Assign(255, 0, 0); break;
    case TBlau: Colour.Assign(0, 0, 255); break;
    case TGrau: Colour.Assign(128, 128, 128); break;
    }
}

} // namespace

void TqelMain::trv_LinksPaintText(TTreeView& Sender, TddNode* Node, int Column, TTextColour& Colour)
{
    if (Node->ndItemTyp == THidden)
        return; // an equal file in the normal colour: neither side is to be copied
    if (Node->ndItemTyp != TVerzeichnis) {
        AssignColour(Node->ndFarbcode, Colour);
        return;
    }
    // A folder's name in the normal colour; its date grey, or in the colour of the strongest
    // difference known below it, so that a closed folder tells whether to look inside.
    if (Column == 0)
        return;
    if (Node->ndMark != TddNode::kNoMark)
        AssignColour(static_cast<TddFarbcode>(Node->ndMark), Colour);
    else
        Colour.Assign(128, 128, 128);
}

void TqelMain::trv_RchtsPaintText(TTreeView& Sender, TddNode* Node, int Column, TTextColour& Colour)
{
    trv_LinksPaintText(Sender, Node, Column, Colour);
}

namespace {

// A row's state in words, as its colour shows it: for a file its own colour, for a folder the
// mark of the strongest difference below it.
const char* const rs_state_newer = N_("neuer");
const char* const rs_state_older = N_("älter");
const char* const rs_state_only_here = N_("nur hier");
const char* const frm_state_missing_here = N_("fehlt hier: %s");
const char* const rs_state_content_differs = N_("Inhalt verschieden");
const char* const rs_mark_newer = N_("enthält neuere Dateien");
const char* const rs_mark_older = N_("enthält ältere Dateien");
const char* const rs_mark_only_here = N_("enthält Dateien nur hier");
const char* const rs_mark_missing_here = N_("enthält Dateien, die hier fehlen");
const char* const rs_picture_folder = N_("Ordner");
const char* const rs_picture_open_folder = N_("Ordner, geöffnet");
const char* const rs_picture_file = N_("Datei");
const char* const rs_picture_link = N_("Verknüpfung");

} // namespace

void TqelMain::treeGetStateText(TTreeView& Sender, TddNode* Node, std::string& Text)
{
    Text.clear();
    // A placeholder names what the other side has in its place.
    if (Node->IsPlaceholder()) {
        Text = FillText(_(frm_state_missing_here), {DisplayText(std::string(Node->ndPartner->Name()))});
        return;
    }
    const bool folder = Node->ndItemTyp == TVerzeichnis;
    const int code = folder ? Node->ndMark : static_cast<int>(Node->ndFarbcode);
    // A folder on one side only is marked as one holding files only here.
    if (folder && Node->ndPartner->IsPlaceholder()) {
        Text = _(rs_state_only_here);
        return;
    }
    switch (code) {
    case TGruen: Text = _(folder ? rs_mark_newer : rs_state_newer); break;
    case TRot:
        // Red on both sides: times that count as equal over contents that are not.
        Text = _(folder ? rs_mark_older
                        : Node->ndPartner->ndFarbcode == TRot ? rs_state_content_differs : rs_state_older);
        break;
    case TBlau: Text = _(folder ? rs_mark_only_here : rs_state_only_here); break;
    case TGrau: Text = _(rs_mark_missing_here); break;
    default: break;
    }
}

void TqelMain::treeGetImageText(TTreeView& Sender, TddNode* Node, std::string& Text)
{
    if (Node->ndItemTyp == TVerzeichnis)
        Text = _(Sender.Expanded(Node) ? rs_picture_open_folder : rs_picture_folder);
    else
        Text = _(Node->ndLink ? rs_picture_link : rs_picture_file);
}

// ---------------------------------------------------------------------------------------------
// Context menus

void TqelMain::treeContextPopup(TTreeView& Sender, int X, int Y, bool& Handled)
{
    TddNode* row = Sender.GetNodeAt(X, Y);
    if (!row)
        return; // the tree keeps the menu it had, and PopupPos its position
    PopupPos = GdkPoint{X, Y};
    if (row->ndItemTyp == TVerzeichnis) {
        trv_Links.ClearSelection();
        trv_Rchts.ClearSelection();
        Sender.Select(row);
        trv_Links.PopupMenu = &mpuLinksDirs;
        trv_Rchts.PopupMenu = &mpuRchtsDirs;
    } else {
        trv_Links.PopupMenu = &mpuLinksFiles;
        trv_Rchts.PopupMenu = &mpuRchtsFiles;
        OfferVersions(Sender, row);
    }
}

namespace {

// The open and close commands act one pixel right of and below where the menu was asked for.
void SetExpandedAtPopup(TTreeView& tree, const std::optional<GdkPoint>& pos, bool expanded)
{
    if (!pos)
        return;
    if (TddNode* row = tree.GetNodeAt(pos->x + 1, pos->y + 1))
        tree.SetExpanded(row, expanded);
}

} // namespace

void TqelMain::mpuExpandLinksClick()
{
    SetExpandedAtPopup(trv_Links, PopupPos, true);
}

void TqelMain::mpuCollapseLinksClick()
{
    SetExpandedAtPopup(trv_Links, PopupPos, false);
}

void TqelMain::mpuExpandRchtsClick()
{
    SetExpandedAtPopup(trv_Rchts, PopupPos, true);
}

void TqelMain::mpuCollapseRchtsClick()
{
    SetExpandedAtPopup(trv_Rchts, PopupPos, false);
}
