// The copy commands of the main window: the selected files of one tree to the other side.
#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "fileops/CopyCheck.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/MassChange.h"
#include "fileops/SelectionLists.h"
#include "fileops/dlgProgress.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"
#include "settings/VersionDays.h"

namespace {

// The questions before the first byte is copied; false when nothing is to be copied. Refused
// files are dropped from the lists when the user copies the others; `sizes` gets the sources'
// sizes as the check found them.
bool ConfirmCopyCheck(std::vector<std::string>& sources, std::vector<std::string>& targets,
                      std::vector<std::uint64_t>& sizes, const FileOpSettings& settings)
{
    const CopyCheckResult check = CheckCopyLists(sources, targets, settings);
    // Taken whole before anything is dropped, so that sizes, sources and targets start with equal
    // positions and lose the same entries below.
    sizes = check.Sizes;
    if (!check.Refused.empty()) {
        const std::string list = RefusedFilesText(check, sources, settings.SourceRoot);
        // With three files listed and three refused there is nothing left to ask about, so the
        // reasons appear as an error; with one refused, the user may go on with the other two.
        if (check.Refused.size() == sources.size()) {
            Options->ErrorBox(list);
            return false;
        }
        if (Options->QuestionBox(list + "\n\n" + QuestCopyOthers(), mrNo) != mrYes)
            return false;
        DropRefused(check, sources, targets);
        DropRefusedEntries(check, sizes);
    }
    if (!check.SpaceFits() &&
        Options->QuestionBox(ShortSpaceText(check) + "\n\n" + QuestCopyAnyway(), mrNo) != mrYes)
        return false;
    // Looks at the targets that remain after the refused ones were dropped, so files that will not
    // be copied do not count towards the warning.
    const MassChange change = LookForMassChange(targets);
    const std::string versionsFolder =
        settings.KeepsVersions() ? JoinPath(settings.TargetRoot, std::string(kVersionsFolder)) : std::string();
    // An ordinary change passes without a question, as the box is only reached when Unusual()
    // holds.
    return !change.Unusual() ||
           Options->QuestionBox(MassChangeText(change, versionsFolder) + "\n\n" + QuestMassChange(), mrNo) == mrYes;
}

// Serves both directions. RunFileCommand shows the refusal or asks the question first and runs the
// second lambda only after a yes; it does so before returning, which is why the lambdas may
// capture by reference.
void CopySelected(TqelMain& w, TTreeView& tree, int selectedFiles, const std::string& question,
                  const std::string& fromRoot, const std::string& toRoot)
{
    const std::string refusal = selectedFiles < 1 ? Options->ErrNonCopy() : std::string();
    w.RunFileCommand(FileOpKind::Copy, refusal, [&] { return question; }, [&]() -> std::string {
        // These lists are shared with RunFileOperation, which reads them after the work to forget
        // content differences, so they must keep their entries when the lambda ends.
        SourceList->clear();
        TargetList->clear();
        BuildCopyLists(tree.SelectedNodes(), fromRoot, toRoot, Options->AllowNewerFiles,
                       *SourceList, *TargetList);
        FileOpSettings settings;
        settings.AllowOverwriteWP = Options->AllowOverwriteWP;
        settings.SourceRoot = fromRoot;
        settings.TargetRoot = toRoot;
        settings.KeepVersionDays = ReadVersionDays(w.KonfigDir());
        std::vector<std::uint64_t> sizes;
        if (!ConfirmCopyCheck(*SourceList, *TargetList, sizes, settings))
            return {};
        // Has to come before the copying starts: the progress dialog centres itself over the
        // rectangle recorded here when it is shown.
        w.DisablePanelsAndRecordRectangle();
        // The flag is shared by all runs, so a Cancel from an earlier one must be cleared before
        // this one starts.
        ProgressCancelled.Reset();
        ErrorBoxMessages boxes;
        // A FileOpError leaving this call is caught in RunFileOperation, which shows it and builds
        // the status from the part already done.
        const CopyReport did = CopyFileList(
            *SourceList, *TargetList, OperationContext{ProgressCancelled, TheProgressDialog(), boxes, settings}, sizes);
        // Counts what the run dealt with: 8 copied and 2 not copied read as 8 of 10, while 0
        // leaves the status empty.
        const std::size_t listed = did.Copied + did.NotCopied;
        return listed == 0 ? std::string() : CopyStatusText(did.Copied, listed, did.Bytes, did.Seconds);
    });
}

} // namespace

// Tree, count, question and first root must all belong to the source side, here the left.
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
