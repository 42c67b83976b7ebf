// The deletion commands of the main window: selected files, or the folder under the right
// click, into the desktop trash.
#include <cstdio>
#include <exception>

#include <gdkmm/cursor.h>

#include "app/qelmainfrm.h"
#include "fileops/DeleteFileList.h"
#include "fileops/SelectionLists.h"
#include "fileops/Trash.h"
#include "fileops/dlgProgress.h"
#include "platform/MessageBoxes.h"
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
    if (!w.BeginFileOp())
        return;
    try {
        SourceList->clear();
        BuildDeleteList(tree.SelectedNodes(), *SourceList);
        w.EnablePanels(false);
        int left = 0, top = 0, width = 0, height = 0;
        w.get_position(left, top);
        w.get_size(width, height);
        Options->mwLeft = left;
        Options->mwHeight = height;
        Options->mwTop = top;
        Options->mwWidth = width;
        DeleteFileList(*SourceList, TheProgressDialog());
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    w.EnablePanels(true);
    if (w.EndFileOp())
        return; // the window was closed meanwhile: nothing left to show
    w.bbt_RefreshClick();
}

std::string Format(const std::string& format, const std::string& path)
{
    const int n = std::snprintf(nullptr, 0, format.c_str(), path.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format.c_str(), path.c_str());
    return out;
}

void DeleteFolder(TqelMain& w, TTreeView& tree, const std::string& question)
{
    if (w.FileOpBusy)
        return;
    if (!Options->AllowDelDir) {
        Options->ErrorBox(Options->ErrDenyDelDir());
        return;
    }
    // One pixel right and down of where the menu was asked for.
    const TddNode* row = tree.GetNodeAt(w.PopupPos.x + 1, w.PopupPos.y + 1);
    // Nothing for a placeholder, and nothing for a file row below a folder row's last pixel
    // line: its path would name no folder.
    if (!row || row->ndDatName.empty() || row->ndItemTyp != TVerzeichnis)
        return;
    std::string path = row->ndAllPath;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += row->ndDatName;
    if (Options->QuestionBox(Format(question, path)) != mrYes)
        return;
    if (!w.BeginFileOp())
        return;
    w.EnablePanels(false);
    // Moving a folder across file systems may take minutes and processes no events meanwhile.
    Glib::RefPtr<Gdk::Window> window = w.get_window();
    if (window) {
        window->set_cursor(Gdk::Cursor(Gdk::WATCH));
        window->get_display()->flush();
    }
    std::string failure;
    try {
        if (!MoveToTrash(path))
            failure = Options->ErrWriteProt() + "\n" + path;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (window)
        window->set_cursor();
    if (!failure.empty())
        Options->ErrorBox(failure);
    w.EnablePanels(true);
    if (w.EndFileOp())
        return;
    w.bbt_RefreshClick();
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
