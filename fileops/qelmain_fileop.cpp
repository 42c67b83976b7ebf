// The main window's guard that lets one file operation run at a time, and the status line
// that tells what the last one did.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <exception>

#include "app/StatusText.h"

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

// What a file command did, read from the file system once it ended: a copied file is one
// whose target now has its source's size and time (within the 2 seconds of FAT), a trashed
// file one that is gone. Empty when nothing was worked on.
std::string FileOpStatus(FileOpKind kind, bool failed, double seconds)
{
    if (kind == FileOpKind::Delete && SourceList->empty())
        return failed ? std::string() : FolderTrashedText(); // a folder command lists nothing
    const std::size_t total = SourceList->size();
    if (total == 0)
        return {};
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < total; ++i) {
        struct stat s {};
        const bool there = ::lstat((*SourceList)[i].c_str(), &s) == 0;
        if (kind == FileOpKind::Delete) {
            done += !there;
            continue;
        }
        struct stat t {};
        if (there && i < TargetList->size() && ::lstat((*TargetList)[i].c_str(), &t) == 0 && t.st_size == s.st_size &&
            std::llabs(static_cast<long long>(t.st_mtime) - static_cast<long long>(s.st_mtime)) <= 2) {
            ++done;
            bytes += static_cast<std::uint64_t>(s.st_size);
        }
    }
    return kind == FileOpKind::Copy ? CopyStatusText(done, total, bytes, seconds) : TrashStatusText(done, total);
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
    // The command fills the lists; one on a folder leaves them empty.
    SourceList->clear();
    TargetList->clear();
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    bool mediumGone = false;
    try {
        work();
    } catch (const FileOpError& e) {
        failed = true;
        Options->ErrorBox(FileOpErrorText(e, kind));
        mediumGone = e.MediumGone;
    } catch (const std::exception& e) {
        failed = true;
        Options->ErrorBox(e.what());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EnablePanels(true);
    if (EndFileOp())
        return; // the window was closed meanwhile: nothing left to show
    const std::string status = FileOpStatus(kind, failed, seconds);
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
