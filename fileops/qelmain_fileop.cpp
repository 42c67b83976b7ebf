// The main window's guard that lets one file operation run at a time.
#include <exception>

#include "app/qelmainfrm.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/dlgProgress.h"
#include "platform/MessageBoxes.h"
#include "settings/OptionClass.h"

namespace {

// A menu left open across a file operation would afterwards act on whatever row then stands
// where it was opened, so every change of state closes it first.
void SetMenus(TqelMain& w, bool sensitive)
{
    for (Gtk::Menu* m : {&w.mpuLinksDirs, &w.mpuRchtsDirs, &w.mpuLinksFiles, &w.mpuRchtsFiles}) {
        m->popdown();
        m->set_sensitive(sensitive);
    }
}

} // namespace

bool TqelMain::BeginFileOp()
{
    if (FileOpBusy)
        return false;
    FileOpBusy = true;
    // The trees stay usable while a list is worked on; their menus are not.
    SetMenus(*this, false);
    return true;
}

bool TqelMain::EndFileOp()
{
    FileOpBusy = false;
    SetMenus(*this, true);
    if (!FCloseAfterFileOp)
        return false;
    FCloseAfterFileOp = false;
    CloseWindow();
    return true;
}

void TqelMain::CancelFileOp()
{
    FCloseAfterFileOp = true;
    if (ProgressDialog && ProgressDialog->get_visible())
        ProgressDialog->bbt_CancelClick();
    else
        ProgressCancelled = true;
}

void TqelMain::RunFileCommand(FileOpKind kind, const std::string& refusal,
                              const std::function<std::string()>& question, const std::function<void()>& work)
{
    if (FileOpBusy)
        return;
    if (!refusal.empty()) {
        Options->ErrorBox(refusal);
        return;
    }
    const std::string text = question();
    if (text.empty() || Options->QuestionBox(text) != mrYes)
        return;
    if (!BeginFileOp())
        return;
    try {
        work();
    } catch (const FileOpError& e) {
        Options->ErrorBox(FileOpErrorText(e, kind));
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    EnablePanels(true);
    if (EndFileOp())
        return; // the window was closed meanwhile: nothing left to show
    bbt_RefreshClick();
}

void TqelMain::DisablePanelsAndRecordRectangle()
{
    EnablePanels(false);
    int left = 0, top = 0, width = 0, height = 0;
    get_position(left, top);
    get_size(width, height);
    Options->mwLeft = left;
    Options->mwHeight = height;
    Options->mwTop = top;
    Options->mwWidth = width;
}
