// The main window's guard that lets one file operation run at a time, and the status line
// that tells what the last one did.
#include <chrono>
#include <exception>

#include "app/StatusText.h"

#include "app/qelmainfrm.h"
#include "compare/ContentDifferences.h"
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

// What a list that stopped part way did, as the status line tells it; empty where no list ran.
std::string PartStatus(FileOpKind kind, const FileOpError& e, double seconds)
{
    if (e.Total == 0)
        return {};
    return kind == FileOpKind::Copy ? CopyStatusText(e.Done, e.Total, e.Bytes, seconds) : TrashStatusText(e.Done, e.Total);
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
        ProgressCancelled.Cancel();
}

void TqelMain::RunFileCommand(FileOpKind kind, const std::string& refusal,
                              const std::function<std::string()>& question, const std::function<std::string()>& work)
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
    RunFileOperation(kind, work);
}

void TqelMain::RunFileOperation(FileOpKind kind, const std::function<std::string()>& work)
{
    if (!BeginFileOp())
        return;
    // The command fills the lists; one on a folder leaves them empty.
    SourceList->clear();
    TargetList->clear();
    const auto start = std::chrono::steady_clock::now();
    std::string status;
    bool mediumGone = false;
    try {
        status = work();
    } catch (const FileOpError& e) {
        Options->ErrorBox(FileOpErrorText(e, kind));
        mediumGone = e.MediumGone;
        status = PartStatus(kind, e, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    EnablePanels(true);
    if (EndFileOp())
        return; // the window was closed meanwhile: nothing left to show
    // A pair found to differ by its bytes is so no longer once a command wrote or moved one of
    // its files; the time and size tell the rest.
    ForgetContentDifferencesOf(*SourceList);
    ForgetContentDifferencesOf(*TargetList);
    // A medium that went away was named in the box; reading its side again would only add a
    // second box that its folder is missing.
    if (!mediumGone)
        RefreshKeepingPlace();
    ShowStatus(status);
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
