// The selection of the two trees and its counters: a plain click starts a new selection in
// both trees, a counted file row takes its partner along, the labels follow every change, and
// the two "suchen" buttons open every folder and select every file to be copied.
#include <algorithm>
#include <optional>
#include <system_error>

#include "app/BusyCursor.h"
#include "app/qelmainfrm.h"
#include "compare/ExpandErrors.h"
#include "compare/FindProgress.h"
#include "compare/ScanAhead.h"
#include "compare/WindowScanSettings.h"
#include "compare/TreesSuspended.h"
#include "platform/ScopedValue.h"
#include "settings/OptionClass.h"

namespace {

// The counters of one side of the option store.
struct SideCounters {
    int32_t& Files;
    int64_t (TOptionClass::*Bytes)() const;
    void (TOptionClass::*SetBytes)(int64_t);

    void AddBytes(int64_t n) const { (Options->*SetBytes)((Options->*Bytes)() + n); }
};

SideCounters LeftCounters()
{
    return {Options->anzDatLeft, &TOptionClass::CountLeft, &TOptionClass::SetCountLeft};
}

SideCounters RightCounters()
{
    return {Options->anzDatRght, &TOptionClass::CountRght, &TOptionClass::SetCountRght};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Mouse and selection events

void TqelMain::ResetSelection()
{
    {
        // Every row leaving runs the removal rule; the labels show the outcome once.
        SelectionLabelsHeld held(*this);
        trv_Links.ClearSelection();
        trv_Rchts.ClearSelection();
    }
    Options->anzDatLeft = 0;
    Options->anzDatRght = 0;
    Options->SetCountLeft(0);
    Options->SetCountRght(0);
}

void TqelMain::trv_LinksMouseDown(TTreeView& Sender, guint Button, guint Shift)
{
    // Ctrl and Shift extend or shrink the selection through the tree; Alt does not matter.
    if (Button != 1 || (Shift & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)))
        return;
    // The tree selects the clicked row after this, and its add handler writes the labels.
    ResetSelection();
}

void TqelMain::trv_RchtsMouseDown(TTreeView& Sender, guint Button, guint Shift)
{
    trv_LinksMouseDown(Sender, Button, Shift);
}

namespace {

// The add rule of either side: count the row, and select a partner that is no placeholder.
// The partner's size enters its side's byte sum, so that its removal later subtracts what
// was added.
void AddToSelection(TddNode* Row, TTreeView& Other, const SideCounters& own,
                    const SideCounters& other)
{
    if (!Row->IsCountedFile())
        return;
    ++own.Files;
    own.AddBytes(Row->ndGroesse);
    TddNode* partner = Row->ndPartner;
    if (partner && partner->ndFarbcode != TGrau) {
        const bool before = Other.Selected(partner);
        Other.Select(partner); // its own add handler returns at once: SyncBusy
        if (!before && Other.Selected(partner) && partner->IsCountedFile())
            other.AddBytes(partner->ndGroesse);
        other.Files = Other.SelectedCount();
    }
}

void RemoveFromSelection(TddNode* Row, const SideCounters& own)
{
    if (--own.Files < 0) {
        own.Files = 0;
        (Options->*own.SetBytes)(0);
    } else {
        own.AddBytes(-Row->ndGroesse);
    }
}

} // namespace

void TqelMain::trv_LinksAddToSelection(TTreeView& Sender, TddNode* Node)
{
    if (SyncBusy)
        return;
    {
        ScopedValue<bool> mirroring(SyncBusy, true);
        AddToSelection(Node, trv_Rchts, LeftCounters(), RightCounters());
    }
    ShowSelection(1);
}

void TqelMain::trv_RchtsAddToSelection(TTreeView& Sender, TddNode* Node)
{
    if (SyncBusy)
        return;
    {
        ScopedValue<bool> mirroring(SyncBusy, true);
        AddToSelection(Node, trv_Links, RightCounters(), LeftCounters());
    }
    ShowSelection(2);
}

void TqelMain::trv_LinksRemoveFromSelection(TTreeView& Sender, TddNode* Node)
{
    if (!Node->IsCountedFile())
        return;
    RemoveFromSelection(Node, LeftCounters());
    ShowSelection(1);
}

void TqelMain::trv_RchtsRemoveFromSelection(TTreeView& Sender, TddNode* Node)
{
    if (!Node->IsCountedFile())
        return;
    RemoveFromSelection(Node, RightCounters());
    ShowSelection(2);
}

// ---------------------------------------------------------------------------------------------
// Copy candidates and the find buttons

int TqelMain::SelectCopyCandidates(TTreeView& Tree)
{
    Tree.SelectWhere([](const TddNode* row) { return row->IsCopyCandidate(); });
    return Tree.SelectedCount();
}

void TqelMain::FindCopyCandidates(TTreeView& Tree)
{
    // No second file operation while one works through its list, and no second find.
    if (FileOpBusy || FindProgress)
        return;
    const bool left = &Tree == &trv_Links;
    TExpandErrors errors;
    size_t cancelledAfter = 0; // folder pairs read before Cancel; 0: not cancelled
    // A cancelled find's word is wrong once another find runs.
    if (FindCancelShown)
        ShowStatus(std::string());
    {
        BusyCursor busy(*this);
        // Events run between folder pairs; the window takes the input meanwhile.
        TFindProgress progress(*this);
        ScopedValue<TFindProgress*> showing(FindProgress, &progress);
        TreesSuspended suspended(trv_Links, trv_Rchts);
        // The labels, too, are written once when it ends instead of once for every row
        // selected.
        SelectionLabelsHeld held(*this);
        ResetSelection();
        {
            // Every folder pair is read level by level; folders that cannot be read are
            // collected instead of opening a box each.
            ScopedValue<TExpandErrors*> collecting(ExpandErrors, &errors);
            // Gone before the trees are used otherwise: its last read is waited for here.
            // Without a thread to be had, every folder is read as it comes.
            std::optional<TScanAhead> ahead;
            try {
                ahead.emplace(WindowScanSettings(true), WindowScanSettings(false), Options->aktFilter());
            } catch (const std::system_error&) {
            }
            ScopedValue<TScanAhead*> readingAhead(ScanAhead, ahead ? &*ahead : nullptr);
            // Cancel stops after the folder pair in hand; what was found so far is selected.
            const auto goOn = [&progress] { return progress.FolderOpened(); };
            trv_Links.FullExpand(goOn);
            if (!progress.Cancelled())
                trv_Rchts.FullExpand(goOn);
            if (progress.Cancelled())
                cancelledAfter = std::max<size_t>(progress.Folders(), 1);
        }
        const int selected = SelectCopyCandidates(Tree);
        (left ? Options->anzDatLeft : Options->anzDatRght) = selected;
        if (cb_Mirror.get_active()) {
            // A mirror also retires what only the other side has: those rows are selected there.
            TTreeView& other = left ? trv_Rchts : trv_Links;
            other.SelectWhere([](const TddNode* row) { return row->ndItemTyp == TDatei && row->ndFarbcode == TBlau; });
            (left ? Options->anzDatRght : Options->anzDatLeft) = other.SelectedCount();
        }
    }
    EnableCopyButtons(true);
    ShowSelection(left ? 1 : 2);
    if (cancelledAfter > 0) {
        ShowStatus(FindCancelledText(cancelledAfter));
        FindCancelShown = true;
    }
    if (!errors.Empty())
        Options->ErrorBox(errors.Text());
}

void TqelMain::bbt_FindLinksClick()
{
    FindCopyCandidates(trv_Links);
}

void TqelMain::bbt_FindRchtsClick()
{
    FindCopyCandidates(trv_Rchts);
}
