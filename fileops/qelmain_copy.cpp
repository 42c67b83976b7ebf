// The copy commands of the main window: the selected files of one tree to the other side.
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
    w.RunFileCommand([&] {
        SourceList->clear();
        TargetList->clear();
        BuildCopyLists(tree.SelectedNodes(), fromRoot, toRoot, Options->AllowNewerFiles,
                       *SourceList, *TargetList);
        w.PrepareForFileList();
        CopyFileList(*SourceList, *TargetList, TheProgressDialog(), CopySettings{Options->AllowOverwriteWP});
    });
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
