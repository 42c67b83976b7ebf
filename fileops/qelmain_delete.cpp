// The deletion commands of the main window: selected files, or the folder under the right
// click, into the desktop trash.
#include "app/BusyCursor.h"
#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "fileops/DeleteFileList.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/SelectionLists.h"
#include "fileops/Trash.h"
#include "fileops/dlgProgress.h"
#include "platform/FileOpError.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

// The side's folder of a tree: what it deletes is resolved below it without following links.
const std::string& TreeFolder(const TqelMain& w, const TTreeView& tree)
{
    return &tree == &w.trv_Links ? Options->aktLinks() : Options->aktRechts();
}

void DeleteSelected(TqelMain& w, TTreeView& tree, int selectedFiles, const std::string& question)
{
    const std::string refusal = selectedFiles < 1 ? Options->ErrNonDel() : std::string();
    w.RunFileCommand(FileOpKind::Delete, refusal, [&] { return question; }, [&]() -> std::string {
        SourceList->clear();
        BuildDeleteList(tree.SelectedNodes(), *SourceList);
        w.DisablePanelsAndRecordRectangle();
        ProgressCancelled.Reset();
        ErrorBoxMessages boxes;
        FileOpSettings settings;
        settings.SourceRoot = TreeFolder(w, tree);
        const std::size_t moved =
            DeleteFileList(*SourceList, OperationContext{ProgressCancelled, TheProgressDialog(), boxes, settings});
        return SourceList->empty() ? std::string() : TrashStatusText(moved, SourceList->size());
    });
}

void DeleteFolder(TqelMain& w, TTreeView& tree, const std::string& question)
{
    const std::string refusal = Options->AllowDelDir ? std::string() : Options->ErrDenyDelDir();
    std::string path;
    const auto ask = [&]() -> std::string {
        // One pixel right and down of where the menu was asked for; nothing once the trees
        // were filled anew since.
        if (!w.PopupPos)
            return {};
        const TddNode* row = tree.GetNodeAt(w.PopupPos->x + 1, w.PopupPos->y + 1);
        // Nothing for a placeholder, and nothing for a file row below a folder row's last
        // pixel line: its path would name no folder.
        if (!row || row->IsPlaceholder() || row->ndItemTyp != TVerzeichnis)
            return {};
        path = row->OwnPath();
        return path.empty() ? std::string() : FormatText(question, path);
    };
    w.RunFileCommand(FileOpKind::Delete, refusal, ask, [&] {
        w.EnablePanels(false);
        // Moving a folder across file systems may take minutes and processes no events.
        BusyCursor busy(w);
        MoveToTrash(path, TreeFolder(w, tree), Options->ErrWriteProt());
        return FolderTrashedText();
    });
}

} // namespace

void TqelMain::mpuDeleteLinksFileClick()
{
    DeleteSelected(*this, trv_Links, Options->anzDatLeft, Options->QuestLDel());
}

void TqelMain::mpuDeleteRchtsFileClick()
{
    DeleteSelected(*this, trv_Rchts, Options->anzDatRght, Options->QuestRDel());
}

void TqelMain::mpuDeleteLinksOrdnerClick()
{
    DeleteFolder(*this, trv_Links, Options->QuestLDelDir());
}

void TqelMain::mpuDeleteRchtsOrdnerClick()
{
    DeleteFolder(*this, trv_Rchts, Options->QuestRDelDir());
}
