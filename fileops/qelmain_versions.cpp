// The earlier versions of a file in the main window: offered in the file popup menu where its
// side keeps some, listed in their dialog, one of them put back on the computer's side.
#include <chrono>
#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "compare/TddNode.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/MassChange.h"
#include "fileops/Restore.h"
#include "fileops/RestoreAsk.h"
#include "fileops/RestoreVersion.h"
#include "fileops/Versions.h"
#include "fileops/dlgProgress.h"
#include "fileops/dlgVersions.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

namespace {

// The path below its side's folder of the file a row stands for; a placeholder stands for the
// file its partner shows, which that side might have kept versions of.
std::string FilePathBelowSide(const TddNode& row)
{
    const TddNode& named = row.IsPlaceholder() && row.ndPartner ? *row.ndPartner : row;
    return named.IsPlaceholder() ? std::string() : named.RelPath() + std::string(named.Name());
}

// The versions of that file itself (a folder of that name in some run is another thing).
std::vector<KeptVersion> FileVersions(const std::string& root, const std::string& path)
{
    std::vector<KeptVersion> versions = ListVersions(root, path);
    std::erase_if(versions, [&](const KeptVersion& v) { return v.Path != path; });
    return versions;
}

void ShowVersions(TqelMain& w, const std::string& root)
{
    const std::string path = w.PopupFilePath;
    if (path.empty() || w.FileOpBusy)
        return;
    std::vector<KeptVersion> versions;
    try {
        versions = FileVersions(root, path);
    } catch (const std::system_error& e) {
        Options->ErrorBox(e.what());
        return;
    }
    if (versions.empty())
        return;
    TdlgVersions dialog(path, versions);
    const int chosen = dialog.ShowModal();
    if (chosen < 0)
        return;
    const KeptVersion version = versions[static_cast<std::size_t>(chosen)];
    const std::string computer = Options->aktLinks();
    if (root == computer) {
        // A version the computer's own side keeps goes back in place there.
        w.RunFileOperation(FileOpKind::Copy, [&]() -> std::string {
            const auto start = std::chrono::steady_clock::now();
            RestoreVersion(root, version, time(nullptr));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return RestoreStatusText(1, 1, version.Size, seconds);
        });
        return;
    }
    // One the backup keeps goes to the computer, as any restore: what stands there now is set
    // aside first, and the backup's own copy stays as it is.
    FileOpSettings settings;
    settings.AllowOverwriteWP = Options->AllowOverwriteWP;
    RestoreRun run(PlanVersionRestore(root, version, computer), settings);
    AskBeforeRestore ask;
    if (!run.Check(ask))
        return;
    if (!ask.MassChangeText.empty() &&
        Options->QuestionBox(ask.MassChangeText + "\n\n" + QuestMassChange(), mrNo) != mrYes)
        return;
    w.RunFileOperation(FileOpKind::Copy, [&]() -> std::string {
        for (const std::size_t i : run.Writes())
            TargetList->push_back(run.Plan().Items[i].Target);
        const auto start = std::chrono::steady_clock::now();
        ErrorBoxMessages boxes;
        ProgressCancelled.Reset();
        RestoreReport did;
        run.Write(OperationContext{ProgressCancelled, TheProgressDialog(), boxes, {}}, &did);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return RestoreStatusText(did.Restored, did.Restored + did.NotRestored, did.Bytes, seconds);
    });
}

} // namespace

void TqelMain::OfferVersions(TTreeView& Sender, const TddNode* Row)
{
    PopupFilePath = Row && Row->ndItemTyp != TVerzeichnis ? FilePathBelowSide(*Row) : std::string();
    const std::string root = &Sender == &trv_Links ? Options->aktLinks() : Options->aktRechts();
    bool any = false;
    if (!PopupFilePath.empty() && !root.empty()) {
        try {
            any = !FileVersions(root, PopupFilePath).empty();
        } catch (const std::exception&) {
            any = false; // the command would only say that they cannot be read
        }
    }
    mpuLFVersions.set_visible(any && &Sender == &trv_Links);
    mpuRFVersions.set_visible(any && &Sender == &trv_Rchts);
}

void TqelMain::mpuVersionsLinksClick()
{
    ShowVersions(*this, Options->aktLinks());
}

void TqelMain::mpuVersionsRchtsClick()
{
    ShowVersions(*this, Options->aktRechts());
}
