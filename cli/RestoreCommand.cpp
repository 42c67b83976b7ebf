/*
 * Carries out --restore as one pass: the profile gives the two side roots, the options fill a
 * RestoreRequest, and the RestoreRun planned from it is checked, then listed for --dry-run or
 * written. One RestoreRun goes through all steps, and its check has to come before the list of
 * files is taken, because the check can shorten it. FollowTheOptions answers the check's questions
 * from the options, TTerminalProgress shows the write, and StopRequested lets a signal end it.
 * File lines go to stdout, all messages and totals to stderr.
 */
#include "cli/RestoreCommand.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/FollowTheOptions.h"
#include "cli/LineText.h"
#include "cli/ProfileLookup.h"
#include "cli/StopSignals.h"
#include "cli/TerminalProgress.h"
#include "cli/VersionsCommand.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/Restore.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace {

// N_ only marks these texts for translation; the lookup happens where they are used, through _()
// or TextForCount.
const char* const txt_restoring = N_("Wiederherstellen: der Stand nach dem Kopierlauf %s, nach %s");
const PluralText frm_restored = NP_("%s Datei wiederhergestellt.", "%s Dateien wiederhergestellt.");
const PluralText frm_set_aside =
    NP_("%s Datei, die auf dem Computer anders war, liegt jetzt in %s.",
        "%s Dateien, die auf dem Computer anders waren, liegen jetzt in %s.");
const PluralText frm_equal =
    NP_("%s Datei war schon so und blieb, wie sie ist.", "%s Dateien waren schon so und blieben, wie sie sind.");
// The plural form follows the second number, the total: 1 of 10 reads "1 von 10 Dateien sind".
const PluralText frm_restore_stopped =
    NP_("Das Wiederherstellen hat aufgehört: %s von %s Datei ist wiederhergestellt.",
        "Das Wiederherstellen hat aufgehört: %s von %s Dateien sind wiederhergestellt.");
const char* const err_restore_check_stop = N_(
    "Nichts wurde wiederhergestellt. Mit --yes wird trotzdem wiederhergestellt, ohne die Dateien, die das Ziel nicht aufnehmen kann.");
const char* const err_restore_mass_stop =
    N_("Nichts wurde wiederhergestellt. Mit --allow-mass-change wird trotzdem wiederhergestellt.");

// A path the user gave: below the sides' folders, or a full path on either side.
std::string PathOnSides(const std::string& given, const std::string& computer, const std::string& backup)
{
    // The folder itself needs its own comparison, since PathBelow leaves nothing for it. With the
    // computer's side at /home/u/docs, /home/u/docs/a.txt counts as the computer's, while a
    // relative a.txt or a full path elsewhere is resolved against the backup.
    const bool onComputer = !given.empty() && given.front() == '/' &&
                            (SideRoot(given) == computer || !PathBelow(given, computer).empty());
    return PathBelowSide(given, onComputer ? computer : backup);
}

// What a line of the list says of a file: "+" new on the target, "*" replacing what is there,
// which is set aside first.
std::string RestoreLine(const RestoreItem& item)
{
    return std::string(item.Mark == RestoreMark::Differs ? "*" : "+") + " " + LineText(item.Entry.Path);
}

} // namespace

// Errors from the profile lookup, the plan or the check leave this function as exceptions; only
// those raised during the write are caught here and become kExitPartial.
int RunRestore(const CliOptions& o)
{
    // The computer's folder may be gone on the bad day: the restore makes it again.
    const TProfilSatz profile = FindProfile(ReadProfilesForCommandLine(), o.Profile, false, true);
    const std::string computer = SideRoot(profile.psLinks), backup = SideRoot(profile.psRechts);
    RestoreRequest request{backup, computer, o.AsOf, {}, {}};
    for (const std::string& p : o.RestorePaths)
        request.Paths.push_back(PathOnSides(p, computer, backup));
    // A relative folder is taken from the current directory, and dots are resolved by text alone,
    // without following links: ../x/./y given in /home/u becomes /home/x/y.
    if (!o.RestoreTo.empty())
        request.ToFolder = std::filesystem::absolute(o.RestoreTo).lexically_normal().string();
    RestoreRun run(PlanRestore(request));
    const RestorePlan& plan = run.Plan();
    if (!o.Quiet)
        PrintMessage(FillText(_(txt_restoring), {plan.Run, plan.TargetRoot}));

    FollowTheOptions follow(o);
    // Counted before the check, so that the shorter list after it shows that files were left out.
    const std::size_t wanted = run.Writes().size();
    const bool goOn = run.Check(follow);
    // The lines and sizes go with what is written, index by index.
    std::vector<std::string> lines;
    std::vector<std::uint64_t> sizes;
    for (const std::size_t i : run.Writes()) {
        lines.push_back(RestoreLine(plan.Items[i]));
        sizes.push_back(plan.Items[i].Entry.Size);
    }
    const auto listLines = [&] {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
    };
    const bool leftOut = lines.size() < wanted;
    // A refusal does not hide the plan: with --dry-run the list is still printed, but the exit
    // code stays kExitRefused.
    if (!goOn) {
        PrintMessage(_(follow.Refused() == CopyQuestion::MassChange ? err_restore_mass_stop : err_restore_check_stop));
        if (o.DryRun)
            listLines();
        return kExitRefused;
    }
    if (o.DryRun) {
        listLines();
        return RunExitCode(false, leftOut);
    }

    int code = kExitInStep;
    RestoreReport did;
    if (!lines.empty()) {
        // The view keeps references to both vectors, so they must outlive it and stay unchanged
        // while it runs.
        TTerminalProgress view(sizes, lines, !o.Quiet && isatty(STDERR_FILENO), o.Verbose);
        // Cleared before the handlers come: a signal from then on is kept.
        StopRequested.Reset();
        // The earlier signal handlers return at the end of this block, before the totals are
        // printed.
        StopSignals signals;
        LineMessages messages;
        try {
            // The report is passed by pointer so that its counts can still be read in the handlers
            // below when the write throws.
            run.Write(OperationContext{StopRequested, view, messages, {}}, &did);
            view.Finish();
            if (did.NotRestored > 0) {
                PrintMessage(FillText(TextForCount(frm_restore_stopped, lines.size()),
                                      {std::to_string(did.Restored), std::to_string(lines.size())}));
                code = kExitPartial;
            }
        } catch (const FileOpError& e) {
            FileOpError told = e;
            // An error without counts of its own gets the run's; one that has a total keeps what
            // it brought.
            if (told.Total == 0) {
                told.Done = did.Restored;
                told.Total = lines.size();
            }
            PrintMessage(FileOpErrorText(told, FileOpKind::Copy));
            code = kExitPartial;
        } catch (const std::exception& e) {
            FileOpError told(e.what(), std::string(), std::string());
            told.Done = did.Restored;
            told.Total = lines.size();
            PrintMessage(FileOpErrorText(told, FileOpKind::Copy));
            code = kExitPartial;
        }
        // Without a progress line the view leaves its file lines buffered; flushed here, they come
        // out ahead of the totals on stderr.
        std::fflush(stdout);
    }
    if (!o.Quiet) {
        // Where the computer's own files went is told also after a stop: they are there.
        if (code == kExitInStep || did.Restored > 0)
            std::fprintf(stderr, "%s\n",
                         FormatText(TextForCount(frm_restored, did.Restored), std::to_string(did.Restored)).c_str());
        if (did.SetAside > 0)
            std::fprintf(stderr, "%s\n",
                         FillText(TextForCount(frm_set_aside, did.SetAside),
                                  {std::to_string(did.SetAside), run.SetAsideFolder()})
                             .c_str());
        // This count comes from the plan, not from the report, so a stopped run tells the same
        // number as a complete one.
        if (const std::size_t equal = plan.Count(RestoreMark::Equal); equal > 0)
            std::fprintf(stderr, "%s\n", FormatText(TextForCount(frm_equal, equal), std::to_string(equal)).c_str());
    }
    return RunExitCode(code == kExitPartial, leftOut);
}
