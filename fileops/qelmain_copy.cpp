// The copy commands of the main window: the selected files of one tree to the other side.
#include <algorithm>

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

void CopySelected(TqelMain& w, TTreeView& tree, int selectedFiles, const std::string& question,
                  const std::string& fromRoot, const std::string& toRoot)
{
    const std::string refusal = selectedFiles < 1 ? Options->ErrNonCopy() : std::string();
    w.RunFileCommand(FileOpKind::Copy, refusal, [&] { return question; }, [&]() -> std::string {
        SourceList->clear();
        TargetList->clear();
        FileOpSettings settings;
        settings.AllowOverwriteWP = Options->AllowOverwriteWP;
        settings.SourceRoot = fromRoot;
        settings.TargetRoot = toRoot;
        settings.KeepVersionDays = ReadVersionDays(w.KonfigDir());
        std::vector<TddNode*> rows = tree.SelectedNodes();
        std::size_t mended = 0;
        if (!Options->AllowNewerFiles && !TakeOwnCopies(w, rows, settings, mended))
            return {};
        CopyPlan plan;
        BuildCopyLists(rows, fromRoot, toRoot, Options->AllowNewerFiles, plan.Sources, plan.Targets);
        CopyRun run(std::move(plan), settings);
        AskTheUser ask;
        const bool goOn = run.Check(ask);
        // The lists hold what is copied, for what the window forgets afterwards.
        *SourceList = run.Plan().Sources;
        *TargetList = run.Plan().Targets;
        if (!goOn)
            return {};
        w.DisablePanelsAndRecordRectangle();
        ProgressCancelled.Reset();
        ErrorBoxMessages boxes;
        const CopyReport did = run.Write(ProgressCancelled, TheProgressDialog(), boxes).Copy;
        const std::size_t listed = did.Copied + did.NotCopied;
        std::string status = listed == 0 ? std::string() : CopyStatusText(did.Copied, listed, did.Bytes, did.Seconds);
        if (mended > 0)
            status += (status.empty() ? "" : "; ") + OwnCopiesText(mended);
        return status;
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
