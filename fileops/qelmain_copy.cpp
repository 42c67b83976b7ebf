// The copy commands of the main window: the selected files of one tree to the other side.
#include <exception>

#include "app/qelmainfrm.h"
#include "fileops/SelectionLists.h"
#include "fileops/dlgProgress.h"
#include "platform/MessageBoxes.h"
#include "settings/OptionClass.h"

namespace {

void CopySelected(TqelMain& w, TTreeView& tree, int selectedFiles, const std::string& question,
                  const std::string& fromRoot, const std::string& toRoot)
{
    if (w.FileOpBusy)
        return;
    if (selectedFiles < 1) {
        Options->ErrorBox(Options->ErrNonCopy());
        return;
    }
    if (Options->QuestionBox(question) != mrYes)
        return;
    if (!w.BeginFileOp())
        return;
    try {
        SourceList->clear();
        TargetList->clear();
        BuildCopyLists(tree.SelectedNodes(), fromRoot, toRoot, Options->AllowNewerFiles,
                       *SourceList, *TargetList);
        w.EnablePanels(false);
        int left = 0, top = 0, width = 0, height = 0;
        w.get_position(left, top);
        w.get_size(width, height);
        Options->mwLeft = left;
        Options->mwHeight = height;
        Options->mwTop = top;
        Options->mwWidth = width;
        CopyFileList(*SourceList, *TargetList, TheProgressDialog());
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    w.EnablePanels(true);
    if (w.EndFileOp())
        return; // the window was closed meanwhile: nothing left to show
    w.bbt_RefreshClick();
}

} // namespace

void TqelMain::mpuCopyLeftToRghtClick()
{
    CopySelected(*this, trv_Links, Options->anzDatLeft, Options->QuestLCopy(), Options->aktLinks(),
                 Options->aktRechts());
}

void TqelMain::mpuCopyRightToLeftClick()
{
    CopySelected(*this, trv_Rchts, Options->anzDatRght, Options->QuestRCopy(), Options->aktRechts(),
                 Options->aktLinks());
}
