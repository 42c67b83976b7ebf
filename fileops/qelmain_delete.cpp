// The deletion commands of the main window: selected files, or the folder under the right
// click, into the desktop trash.
#include "app/BusyCursor.h"
#include "app/qelmainfrm.h"
#include "fileops/DeleteFileList.h"
#include "fileops/SelectionLists.h"
#include "fileops/Trash.h"
#include "fileops/dlgProgress.h"
#include "platform/FileOpError.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

void DeleteSelected(TqelMain& w, TTreeView& tree, int selectedFiles, const std::string& question)
{
    if (w.FileOpBusy)
        return;
    if (selectedFiles < 1) {
        Options->ErrorBox(Options->ErrNonDel());
        return;
    }
    if (Options->QuestionBox(question) != mrYes)
        return;
    w.RunFileCommand([&] {
        SourceList->clear();
        BuildDeleteList(tree.SelectedNodes(), *SourceList);
        w.PrepareForFileList();
        DeleteFileList(*SourceList, TheProgressDialog());
    });
}

void DeleteFolder(TqelMain& w, TTreeView& tree, const std::string& question)
{
    if (w.FileOpBusy)
        return;
    if (!Options->AllowDelDir) {
        Options->ErrorBox(Options->ErrDenyDelDir());
        return;
    }
    // One pixel right and down of where the menu was asked for; nothing once the trees
    // were filled anew since.
    if (!w.PopupPos)
        return;
    const TddNode* row = tree.GetNodeAt(w.PopupPos->x + 1, w.PopupPos->y + 1);
    // Nothing for a placeholder, and nothing for a file row below a folder row's last pixel
    // line: its path would name no folder.
    if (!row || row->IsPlaceholder() || row->ndItemTyp != TVerzeichnis)
        return;
    const std::string path = row->OwnPath();
    if (path.empty())
        return;
    if (Options->QuestionBox(FormatText(question, path)) != mrYes)
        return;
    w.RunFileCommand([&] {
        w.EnablePanels(false);
        // Moving a folder across file systems may take minutes and processes no events.
        BusyCursor busy(w);
        if (const TrashResult moved = MoveToTrash(path); !moved)
            throw FileOpError(Options->ErrWriteProt(), moved.path, moved.Reason());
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
