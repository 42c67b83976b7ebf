// Getting files back in the main window: "Wiederherstellen …" (the button, and the popup of any
// row on either side) opens the restore dialog over the backup side's kept runs; what the user
// picks is checked as a copy is, asked for once with its counts, written with the progress
// dialog, told in a box, and both sides are read anew.
#include <chrono>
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
#include "fileops/RunTexts.h"
#include "fileops/dlgProgress.h"
#include "fileops/dlgRestore.h"
#include "fileops/RestoreAsk.h"
#include "platform/Intl.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

const char* const rs_no_runs =
    N_("Die rechte Seite hat noch keinen Kopierlauf, aus dem sich etwas wiederherstellen lässt:\n%s");
const char* const rs_unreadable = N_("Die Kopierläufe der rechten Seite können nicht gelesen werden:");
const char* const rs_nothing = N_("Auf dem Computer ist schon alles in diesem Stand: nichts wiederherzustellen.");
const PluralText rs_count = NP_("%s Datei aus dem Stand vom %s wiederherstellen.",
                                "%s Dateien aus dem Stand vom %s wiederherstellen.");
const PluralText rs_set_aside = NP_("%s Datei, die auf dem Computer jetzt anders ist, wird vorher beiseitegelegt, in:\n%s",
                                    "%s Dateien, die auf dem Computer jetzt anders sind, werden vorher beiseitegelegt, in:\n%s");
const char* const rs_into = N_("Ziel: %s");
const char* const rs_ask = N_("Wiederherstellen?");
const char* const rs_done_aside = N_("Die Dateien, die sie ersetzt haben, liegen in:\n%s");

// The path below its side's folder of what a row stands for: a placeholder for what its
// partner shows, a folder with everything in it; empty where the row is gone.
std::string RowPathBelowSide(const TddNode* row)
{
    if (!row)
        return {};
    const TddNode& named = row->IsPlaceholder() && row->ndPartner ? *row->ndPartner : *row;
    return named.IsPlaceholder() ? std::string() : named.RelPath() + std::string(named.Name());
}

void OpenRestore(TqelMain& w, const std::string& preselect)
{
    if (w.FileOpBusy)
        return;
    const std::string backup = Options->aktRechts();
    const std::string computer = Options->aktLinks();
    if (backup.empty() || computer.empty())
        return; // no profile active
    std::vector<KeptRun> runs;
    try {
        runs = ListRuns(backup);
    } catch (const std::system_error& e) {
        Options->ErrorBox(std::string(_(rs_unreadable)) + "\n" + e.what());
        return;
    }
    if (runs.empty()) {
        Options->ErrorBox(FormatText(_(rs_no_runs), backup));
        return;
    }
    std::optional<RestoreRequest> request;
    std::string runText;
    {
        TdlgRestore dialog(backup, computer, runs, preselect);
        request = dialog.ShowModal();
        if (!request)
            return;
        const int chosen = dialog.ChosenRun();
        runText = chosen >= 0 ? dialog.RunTexts(chosen)[0] : request->Run;
    }
    RestorePlan plan;
    try {
        plan = PlanRestore(*request);
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
        return;
    }
    if (plan.ToWrite() == 0) {
        Options->InfoBox(_(rs_nothing));
        return;
    }
    FileOpSettings settings;
    settings.AllowOverwriteWP = Options->AllowOverwriteWP;
    RestoreRun run(std::move(plan), settings);
    AskBeforeRestore ask;
    if (!run.Check(ask))
        return;
    const std::size_t writes = run.Writes().size();
    std::size_t aside = 0;
    for (const std::size_t i : run.Writes())
        aside += run.Plan().Items[i].Mark == RestoreMark::Differs;
    std::string question = FillText(TextForCount(rs_count, writes), {std::to_string(writes), runText});
    if (!request->ToFolder.empty())
        question += "\n" + FillText(_(rs_into), {request->ToFolder});
    if (aside > 0)
        question += "\n" + FillText(TextForCount(rs_set_aside, aside), {std::to_string(aside), run.SetAsideFolder()});
    if (!ask.MassChangeText.empty())
        question += "\n\n" + ask.MassChangeText;
    question += "\n\n" + std::string(_(rs_ask));
    if (Options->QuestionBox(question, ask.MassChangeText.empty() ? mrYes : mrNo) != mrYes)
        return;
    RestoreReport did;
    std::string status;
    bool written = false;
    w.RunFileOperation(FileOpKind::Copy, [&]() -> std::string {
        for (const std::size_t i : run.Writes())
            TargetList->push_back(run.Plan().Items[i].Target);
        w.DisablePanelsAndRecordRectangle();
        ProgressCancelled.Reset();
        ErrorBoxMessages boxes;
        const auto start = std::chrono::steady_clock::now();
        did = run.Write(OperationContext{ProgressCancelled, TheProgressDialog(), boxes, {}}, &did);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        status = RestoreStatusText(did.Restored, did.Restored + did.NotRestored, did.Bytes, seconds);
        written = true;
        return status;
    });
    // The end box, over the trees read anew: what came back, and where what it replaced lies.
    if (written && w.get_visible())
        Options->InfoBox(did.SetAside > 0 ? status + "\n\n" + FillText(_(rs_done_aside), {run.SetAsideFolder()})
                                          : status);
}

} // namespace

void TqelMain::bbt_RestoreClick()
{
    OpenRestore(*this, std::string());
}

void TqelMain::mpuRestoreLinksClick()
{
    OpenRestore(*this, PopupPos ? RowPathBelowSide(trv_Links.GetNodeAt(PopupPos->x + 1, PopupPos->y + 1)) : std::string());
}

void TqelMain::mpuRestoreRchtsClick()
{
    OpenRestore(*this, PopupPos ? RowPathBelowSide(trv_Rchts.GetNodeAt(PopupPos->x + 1, PopupPos->y + 1)) : std::string());
}
