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
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "profiles/LeftOutFiles.h"
#include "profiles/ProfilClass.h"
#include "settings/OptionClass.h"
#include "settings/VersionDays.h"

namespace {

const char* const rs_leave_out_choice = N_("Diese Dateien künftig auslassen, ohne zu fragen");
const char* const do_leave_out = N_("Diese Dateien künftig auslassen, ohne zu fragen?");

// The window asks the user each question of the checks before the first byte; a target that
// takes none of the files is an error. The files the target cannot take come with the choice
// to leave them out of the profile's copies from now on, kept where `leftOutDir` is given;
// where they are all the copy has, that is the only question.
class AskTheUser : public CopyDecisions {
public:
    AskTheUser(const CopyRun& run, std::string leftOutDir, std::string profile)
        : run_(run), leftOutDir_(std::move(leftOutDir)), profile_(std::move(profile))
    {
    }
    bool GoOn(CopyQuestion question, const std::string& text) override
    {
        switch (question) {
        case CopyQuestion::MassChange:
            return Options->QuestionBox(text + "\n\n" + QuestMassChange(), mrNo) == mrYes;
        case CopyQuestion::RetireHeldBack:
            return Options->QuestionBox(text + "\n\n" + QuestCopyAnyway(), mrNo) == mrYes;
        case CopyQuestion::NothingCopyable:
            if (leftOutDir_.empty())
                Options->ErrorBox(text);
            else if (Options->QuestionBox(text + "\n\n" + _(do_leave_out), mrNo) == mrYes)
                LeaveOut();
            return false;
        case CopyQuestion::SomeRefused:
            return SomeRefused(text);
        case CopyQuestion::ShortOfRoom:
            return Options->QuestionBox(text + "\n\n" + QuestCopyAnyway(), mrNo) == mrYes;
        }
        return false;
    }

private:
    bool SomeRefused(const std::string& text)
    {
        const std::string question = text + "\n\n" + QuestCopyOthers();
        if (leftOutDir_.empty())
            return Options->QuestionBox(question, mrNo) == mrYes;
        // Ticked: the files the medium never takes are asked about once, not on every run.
        bool leaveOut = true;
        if (Options->QuestionBox(question, mrNo, _(rs_leave_out_choice), leaveOut) != mrYes)
            return false;
        if (leaveOut)
            LeaveOut();
        return true;
    }

    void LeaveOut()
    {
        std::string error;
        if (!SetLeftOutFiles(leftOutDir_, profile_, run_.RefusedPaths(), error))
            Options->ErrorBox(error);
    }

    const CopyRun& run_;
    std::string leftOutDir_, profile_;
};

// The selected red rows (the other side newer) that are copies of ours whose time the medium
// lost leave `rows` into `ownSources` and `ownTargets`: after the question they get their
// source's time instead of a copy. Any other red row refuses the whole command as before,
// naming the first one with the reason where there is one (thrown). Reads only, with the
// progress dialog; false when the reading was cancelled.
bool LookForOwnCopies(std::vector<TddNode*>& rows, const FileOpSettings& settings,
                      std::vector<std::string>& ownSources, std::vector<std::string>& ownTargets)
{
    std::vector<TddNode*> red;
    for (TddNode* row : rows)
        if (row->IsCountedFile() && row->ndFarbcode == TRot)
            red.push_back(row);
    if (red.empty())
        return true;
    std::vector<std::string> sources, targets;
    BuildCopyLists(red, settings.SourceRoot, settings.TargetRoot, true, sources, targets);
    ProgressCancelled.Reset();
    ErrorBoxMessages boxes;
    const std::vector<OwnCopyOutcome> outcomes = MendOwnCopies(
        sources, targets, OperationContext{ProgressCancelled, TheProgressDialog(), boxes, settings},
        OwnCopyMend::LookOnly);
    if (ProgressCancelled.Requested())
        return false;
    const std::string* reason = nullptr;
    std::vector<TddNode*> own;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].Result == OwnCopyResult::Own) {
            own.push_back(red[i]);
            ownSources.push_back(sources[i]);
            ownTargets.push_back(targets[i]);
        } else if (!reason) {
            reason = &outcomes[i].Reason;
        }
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](TddNode* row) { return std::find(own.begin(), own.end(), row) != own.end(); }),
               rows.end());
    if (!reason)
        return true;
    // The first red row left over is refused as any red row is; none gets its time then.
    ownSources.clear();
    ownTargets.clear();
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

// The files the active profile leaves out without asking, and the folder that keeps them
// (empty where there is none); a file that cannot be read is said, and then nothing is left
// out.
std::set<std::string> ProfileLeftOut(const TqelMain& w, std::string& dir, std::string& profile)
{
    const int index = Options->aktProfil();
    if (w.KonfigDir().empty() || !Profiles || index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return {};
    dir = ParentFolder(Profiles->ProfilDatei());
    profile = ProfileArray[index].psName;
    std::set<std::string> paths;
    std::string error;
    if (!ReadLeftOutFiles(dir, profile, paths, error)) {
        Options->ErrorBox(error);
        dir.clear(); // a broken file is not written over
    }
    return paths;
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
    // target has.
    for (const TddNode* row : tree.SelectedNodes())
        if (row->ndItemTyp == TDatei && row->ndFarbcode == TBlau)
            plan.NewFiles.push_back(row->OwnPath());
    targetTree.ForEach([&](TddNode* row) {
        if (row->ndItemTyp == TDatei && row->ndFarbcode == TBlau)
            plan.TargetOnlyFiles.push_back(row->OwnPath());
    });
    std::optional<CopyRun> run;
    std::vector<std::string> ownSources, ownTargets;
    // Everything the questions need is read first with the progress dialog up (the moves, the
    // copies of ours among the red rows), which Cancel stops with nothing changed and nothing
    // asked; then the checks ask, a mass change first, and last the command's own question
    // with what the run is about to do. Nothing is changed before its Yes.
    const auto ask = [&]() -> std::string {
        settings.KeepVersionDays = ReadVersionDays(w.KonfigDir());
        plan.Unread = UnreadSourceFolders(retire, fromRoot);
        plan.Retire = retire;
        std::string leftOutDir, profile;
        plan.LeftOut = ProfileLeftOut(w, leftOutDir, profile);
        run.emplace(plan, settings);
        if (!w.BeginFileOp())
            return {};
        w.DisablePanelsAndRecordRectangle();
        ProgressCancelled.Reset();
        std::optional<FileOpError> refused;
        bool read = true;
        if (run->MayMove()) {
            TheProgressDialog().StartOperation(FindMovesText());
            run->FindMoves(TheProgressDialog(), ProgressCancelled);
            TheProgressDialog().EndOperation();
            read = !ProgressCancelled.Requested();
        }
        std::vector<std::string> sources, targets;
        try {
            std::vector<TddNode*> rows = tree.SelectedNodes();
            if (read && !Options->AllowNewerFiles)
                read = LookForOwnCopies(rows, settings, ownSources, ownTargets);
            if (read)
                BuildCopyLists(rows, fromRoot, toRoot, Options->AllowNewerFiles, sources, targets);
        } catch (const FileOpError& e) {
            refused = e;
        }
        w.EnablePanels(true);
        if (w.EndFileOp() || !read)
            return {}; // the window was closed meanwhile, or the reading cancelled
        if (refused) {
            // Refused as a failed command is: in the box, and both sides read anew.
            w.RunFileOperation(FileOpKind::Copy, [&]() -> std::string { throw *refused; });
            return {};
        }
        run->TakeCopyLists(std::move(sources), std::move(targets));
        AskTheUser answers(*run, leftOutDir, profile);
        if (!run->Check(answers))
            return {};
        if (run->Plan().Empty() && !run->RefusedPaths().empty()) {
            // All it would copy is left out, as the user chose.
            Options->ErrorBox(Options->ErrNonCopy());
            return {};
        }
        return question + "\n\n" + run->FiguresText();
    };
    w.RunFileCommand(FileOpKind::Copy, refusal, ask, [&]() -> std::string {
        // The lists hold what is copied, for what the window forgets afterwards.
        *SourceList = run->Plan().Sources;
        *TargetList = run->Plan().Targets;
        w.DisablePanelsAndRecordRectangle();
        ErrorBoxMessages boxes;
        std::size_t mended = 0;
        if (!ownSources.empty()) {
            ProgressCancelled.Reset();
            for (const OwnCopyOutcome& o :
                 MendOwnCopies(ownSources, ownTargets,
                               OperationContext{ProgressCancelled, TheProgressDialog(), boxes, settings},
                               OwnCopyMend::Each))
                mended += o.Result == OwnCopyResult::Own;
            if (ProgressCancelled.Requested())
                return mended > 0 ? OwnCopiesText(mended) : std::string();
        }
        ProgressCancelled.Reset();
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
