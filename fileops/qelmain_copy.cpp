// The copy commands of the main window: the selected files of one tree to the other side.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "fileops/CopyCheck.h"
#include "fileops/CopyRun.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/MassChange.h"
#include "fileops/OwnCopies.h"
#include "fileops/SelectionLists.h"
#include "fileops/dlgProgress.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"
#include "settings/VersionDays.h"

namespace {

// The window asks the user each question of the checks before the first byte; a target that
// takes none of the files is an error.
class AskTheUser : public CopyDecisions {
public:
    bool GoOn(CopyQuestion question, const std::string& text) override
    {
        switch (question) {
        case CopyQuestion::RetireHeldBack:
            return Options->QuestionBox(text + "\n\n" + QuestCopyAnyway(), mrNo) == mrYes;
        case CopyQuestion::NothingCopyable:
            Options->ErrorBox(text);
            return false;
        case CopyQuestion::SomeRefused:
            return Options->QuestionBox(text + "\n\n" + QuestCopyOthers(), mrNo) == mrYes;
        case CopyQuestion::ShortOfRoom:
            return Options->QuestionBox(text + "\n\n" + QuestCopyAnyway(), mrNo) == mrYes;
        case CopyQuestion::MassChange:
            return Options->QuestionBox(text + "\n\n" + QuestMassChange(), mrNo) == mrYes;
        }
        return false;
    }
};

// The selected red rows (the other side newer) that are copies of ours whose time the medium
// lost get their source's time back and leave `rows`: nothing is to be copied for them. Any
// other red row refuses the whole command as before, naming the first one with the reason
// where there is one, and then no time is set. False when the reading was cancelled; `mended`
// gets the count of the rows mended.
bool TakeOwnCopies(TqelMain& w, std::vector<TddNode*>& rows, const FileOpSettings& settings, std::size_t& mended)
{
    std::vector<TddNode*> red;
    for (TddNode* row : rows)
        if (row->IsCountedFile() && row->ndFarbcode == TRot)
            red.push_back(row);
    if (red.empty())
        return true;
    std::vector<std::string> sources, targets;
    BuildCopyLists(red, settings.SourceRoot, settings.TargetRoot, true, sources, targets);
    w.DisablePanelsAndRecordRectangle();
    ProgressCancelled.Reset();
    ErrorBoxMessages boxes;
    const std::vector<OwnCopyOutcome> outcomes = MendOwnCopies(
        sources, targets, OperationContext{ProgressCancelled, TheProgressDialog(), boxes, settings},
        OwnCopyMend::AllOrNone);
    // The questions before the copy come with the panels as they were.
    w.EnablePanels(true);
    if (ProgressCancelled.Requested())
        return false;
    const std::string* reason = nullptr;
    std::vector<TddNode*> own;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].Result == OwnCopyResult::Own)
            own.push_back(red[i]);
        else if (!reason)
            reason = &outcomes[i].Reason;
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](TddNode* row) { return std::find(own.begin(), own.end(), row) != own.end(); }),
               rows.end());
    if (!reason) {
        mended = own.size();
        return true;
    }
    // The first red row left over is refused as any red row is.
    std::vector<std::string> unused, unusedTargets;
    try {
        BuildCopyLists(rows, settings.SourceRoot, settings.TargetRoot, false, unused, unusedTargets);
    } catch (const FileOpError& e) {
        throw FileOpError(e.Heading, e.Path, *reason);
    }
    return true;
}

// Whether every file row below `folder` is selected in `tree`, every folder below it read.
bool AllFilesSelected(const TTreeView& tree, const TddNode* folder)
{
    if (!folder->ndLoaded)
        return false;
    for (const TddNode* child : folder->ndChildren) {
        if (child->ndItemTyp == TDatei && !tree.Selected(child))
            return false;
        if (child->ndItemTyp == TVerzeichnis && !AllFilesSelected(tree, child))
            return false;
    }
    return true;
}

// What a mirror copy retires, from the target tree's selection: each selected row that only
// the target has, and each folder only the target has whose every file row is selected (it
// goes whole), as paths below the target's folder ('/' after a folder's). `files` gets how
// many file rows they are.
std::vector<std::string> RetireList(const TTreeView& target, const std::string& toRoot, std::size_t& files)
{
    std::set<std::string> paths;
    files = 0;
    const auto onlyHere = [](const TddNode* row) { return !row->ndPartner || row->ndPartner->IsPlaceholder(); };
    for (const TddNode* row : target.SelectedNodes()) {
        if (row->ndItemTyp != TDatei || row->ndFarbcode != TBlau)
            continue;
        ++files;
        paths.insert(PathBelow(row->OwnPath(), toRoot));
        for (const TddNode* up = row->ndParent; up && up->ndItemTyp == TVerzeichnis && onlyHere(up) &&
                                                AllFilesSelected(target, up);
             up = up->ndParent)
            paths.insert(PathBelow(up->OwnPath(), toRoot) + "/");
    }
    return {paths.begin(), paths.end()};
}

// The source folders of `retire` (paths below the target's folder) that stand on the source
// side but cannot be read now: their content would only look gone. As paths below the sides'
// folders, for the mirror's guard.
std::vector<std::string> UnreadSourceFolders(const std::vector<std::string>& retire, const std::string& fromRoot)
{
    std::set<std::string> folders, unread;
    for (const std::string& path : retire) {
        const std::string folder = ParentFolder(path.back() == '/' ? path.substr(0, path.size() - 1) : path);
        if (folder != "." && folders.insert(folder).second) {
            const std::string full = JoinPath(fromRoot, folder);
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                DIR* dir = opendir(full.c_str());
                if (!dir)
                    unread.insert(folder + "/");
                else
                    closedir(dir);
            }
        }
    }
    return {unread.begin(), unread.end()};
}

void CopySelected(TqelMain& w, TTreeView& tree, TTreeView& targetTree, int selectedFiles, const std::string& question,
                  const std::string& fromRoot, const std::string& toRoot)
{
    const bool mirror = w.cb_Mirror.get_active();
    std::size_t retireFiles = 0;
    std::vector<std::string> retire = mirror ? RetireList(targetTree, toRoot, retireFiles) : std::vector<std::string>();
    const std::string refusal = selectedFiles < 1 && retireFiles == 0 ? Options->ErrNonCopy() : std::string();
    FileOpSettings settings;
    settings.AllowOverwriteWP = Options->AllowOverwriteWP;
    settings.SourceRoot = fromRoot;
    settings.TargetRoot = toRoot;
    CopyPlan plan;
    plan.Mirror = mirror;
    // The move candidates: the selected files only the source has, and every file row only the
    // target has. The files to copy are listed after the question, once the user's own copies
    // are mended.
    for (const TddNode* row : tree.SelectedNodes())
        if (row->ndItemTyp == TDatei && row->ndFarbcode == TBlau)
            plan.NewFiles.push_back(row->OwnPath());
    targetTree.ForEach([&](TddNode* row) {
        if (row->ndItemTyp == TDatei && row->ndFarbcode == TBlau)
            plan.TargetOnlyFiles.push_back(row->OwnPath());
    });
    std::optional<CopyRun> run;
    // The moves are found before the question, which then counts them: their bytes are read
    // with the progress dialog up, which Cancel stops with nothing changed and nothing asked.
    const auto ask = [&]() -> std::string {
        settings.KeepVersionDays = ReadVersionDays(w.KonfigDir());
        plan.Unread = UnreadSourceFolders(retire, fromRoot);
        plan.Retire = retire;
        run.emplace(plan, settings);
        if (run->MayMove()) {
            if (!w.BeginFileOp())
                return {};
            w.DisablePanelsAndRecordRectangle();
            ProgressCancelled.Reset();
            TheProgressDialog().StartOperation(FindMovesText());
            run->FindMoves(TheProgressDialog(), ProgressCancelled);
            TheProgressDialog().EndOperation();
            w.EnablePanels(true);
            if (w.EndFileOp() || ProgressCancelled.Requested())
                return {}; // the window was closed meanwhile, or the search cancelled
        }
        const std::size_t moved = run->MovedFiles();
        if (retire.empty() && moved == 0)
            return question;
        const std::size_t selected = std::size_t(std::max(selectedFiles, 0));
        return question + "\n\n" +
               CopyCountsText(selected > moved ? selected - moved : 0, moved,
                              retire.empty() ? std::nullopt : std::optional<std::size_t>(run->RetiredFiles()));
    };
    w.RunFileCommand(FileOpKind::Copy, refusal, ask, [&]() -> std::string {
        SourceList->clear();
        TargetList->clear();
        std::vector<TddNode*> rows = tree.SelectedNodes();
        std::size_t mended = 0;
        if (!Options->AllowNewerFiles && !TakeOwnCopies(w, rows, settings, mended))
            return {};
        std::vector<std::string> sources, targets;
        BuildCopyLists(rows, fromRoot, toRoot, Options->AllowNewerFiles, sources, targets);
        run->TakeCopyLists(std::move(sources), std::move(targets));
        AskTheUser answers;
        const bool goOn = run->Check(answers);
        // The lists hold what is copied, for what the window forgets afterwards.
        *SourceList = run->Plan().Sources;
        *TargetList = run->Plan().Targets;
        if (!goOn)
            return {};
        w.DisablePanelsAndRecordRectangle();
        ProgressCancelled.Reset();
        ErrorBoxMessages boxes;
        // Each run is recorded for the profile, also one that failed.
        const bool toRight = toRoot == Options->aktRechts();
        CopyRunReport report;
        try {
            report = run->Write(ProgressCancelled, TheProgressDialog(), boxes);
        } catch (const std::exception& e) {
            w.RecordCopyRun(toRight, 0, run->Plan().Sources.size(), e.what());
            throw;
        }
        const CopyReport& did = report.Copy;
        const std::size_t listed = did.Copied + did.NotCopied;
        w.RecordCopyRun(toRight, did.Copied, listed, std::string());
        std::string status = listed == 0 ? std::string() : CopyStatusText(did.Copied, listed, did.Bytes, did.Seconds);
        if (report.Moved > 0)
            status += (status.empty() ? "" : "; ") + MovedText(report.Moved);
        if (report.Retired.Files > 0)
            status += (status.empty() ? "" : "; ") + RetiredText(report.Retired.Files);
        if (mended > 0)
            status += (status.empty() ? "" : "; ") + OwnCopiesText(mended);
        return status;
    });
}

} // namespace

void TqelMain::mpuCopyLeftToRghtClick()
{
    CopySelected(*this, trv_Links, trv_Rchts, Options->anzDatLeft, Options->QuestLCopy(), Options->aktLinks(),
                 Options->aktRechts());
}

void TqelMain::mpuCopyRightToLeftClick()
{
    CopySelected(*this, trv_Rchts, trv_Links, Options->anzDatRght, Options->QuestRCopy(), Options->aktRechts(),
                 Options->aktLinks());
}
