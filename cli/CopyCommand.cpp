#include "cli/CopyCommand.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/FollowTheOptions.h"
#include "cli/LineText.h"
#include "cli/ProfileLookup.h"
#include "cli/StopSignals.h"
#include "cli/TerminalProgress.h"
#include "cli/VerifyCommand.h"
#include "compare/PairWalk.h"
#include "compare/TddNode.h"
#include "fileops/CopyCheck.h"
#include "fileops/CopyFileList.h"
#include "fileops/CopyRun.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/MassChange.h"
#include "fileops/MoveDetection.h"
#include "fileops/OwnCopies.h"
#include "fileops/SelectionLists.h"
#include "platform/Intl.h"
#include "profiles/MirrorProfiles.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "schedule/BackupRecord.h"
#include "schedule/MediumMount.h"
#include "schedule/Notification.h"
#include "schedule/ScheduleSetting.h"
#include "settings/KonfigDir.h"
#include "settings/VersionDays.h"

namespace {

const PluralText frm_copied = NP_("%s Datei kopiert.", "%s Dateien kopiert.");
// The forms follow the list's size: "0 von 1 Datei ist kopiert".
const PluralText frm_stopped =
    NP_("Das Kopieren hat aufgehört: %s von %s Datei ist kopiert.", "Das Kopieren hat aufgehört: %s von %s Dateien sind kopiert.");
const char* const err_unread_left_out = N_("Nicht lesbare Ordner wurden ausgelassen.");
const char* const err_check_stop =
    N_("Nichts wurde kopiert. Mit --yes wird trotzdem kopiert, ohne die Dateien, die das Ziel nicht aufnehmen kann.");
const char* const frm_left_newer = N_("nicht kopiert, auf dem Ziel neuer: %s");
const char* const frm_left_sized = N_("nicht kopiert, gleiche Zeit, aber andere Größe: %s");
const char* const err_mass_stop = N_("Nichts wurde kopiert. Mit --allow-mass-change wird trotzdem kopiert.");
const char* const err_left_older = N_("Mit --allow-older werden auch diese Dateien kopiert.");
const char* const err_no_medium = N_("Das Sicherungsmedium ist nicht eingehängt: %s");
const char* const err_no_notice = N_("Die Benachrichtigung konnte nicht gezeigt werden: %s");
const char* const txt_notice_decide = N_("Sicherung „%s“: Dateien warten auf Ihre Entscheidung");
const char* const txt_notice_refused = N_("Sicherung „%s“ abgelehnt");
const char* const txt_notice_failed = N_("Sicherung „%s“ fehlgeschlagen");
const char* const txt_notice_open = N_("Kelvaron öffnen");
// How long a notice waits for its click before the run ends.
constexpr int kNoticeWaitSeconds = 15 * 60;

// The days the settings keep versions for; the default without a configuration folder.
int SettingsVersionDays()
{
    try {
        return ReadVersionDays(KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName()));
    } catch (const std::exception&) {
        return kDefaultVersionDays;
    }
}

// The files left out as newer on the target (or as old but of another size: `sized`), in the
// walk's order, with their paths as lines name them. A copy of ours that the medium dated anew
// (the same size and bytes) gets the source's time instead, except in a dry run; the others
// are named, with the reason where there is one. How many were left out.
std::size_t LeaveOutNewerTargets(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          const std::vector<std::string>& paths, const std::vector<bool>& sized,
                          const std::string& fromRoot, const std::string& toRoot, const CliOptions& o)
{
    if (sources.empty())
        return 0;
    static const std::vector<std::uint64_t> noSizes;
    static const std::vector<std::string> noLines;
    TTerminalProgress view(noSizes, noLines, !o.Quiet && isatty(STDERR_FILENO), false);
    CancelToken never;
    LineMessages messages;
    FileOpSettings settings;
    settings.SourceRoot = fromRoot;
    settings.TargetRoot = toRoot;
    const std::vector<OwnCopyOutcome> outcomes =
        MendOwnCopies(sources, targets, OperationContext{never, view, messages, settings},
                      o.DryRun ? OwnCopyMend::LookOnly : OwnCopyMend::Each);
    std::size_t own = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].Result == OwnCopyResult::Own) {
            ++own;
            continue;
        }
        PrintMessage(FormatText(_(sized[i] ? frm_left_sized : frm_left_newer), paths[i]));
        if (!outcomes[i].Reason.empty())
            PrintMessage(outcomes[i].Reason);
    }
    if (own > 0 && !o.Quiet)
        PrintMessage(OwnCopiesText(own, o.DryRun));
    if (own == outcomes.size())
        return 0;
    PrintMessage(_(err_left_older));
    return outcomes.size() - own;
}

// Whether the profile mirrors by its own setting; a setting file that cannot be read is said,
// and the profile then only copies.
bool ProfileMirrorsForCommandLine(const std::string& name)
{
    std::set<std::string> names;
    std::string error;
    if (!ReadMirrorProfiles(ParentFolder(ProfileFilePath()), names, error))
        PrintMessage(error);
    return names.count(name) != 0;
}

// The copy itself; `record` gets its counts.
int CopyProfile(const CliOptions& o, BackupRecord& record)
{
    const PairWalkSettings settings = ProfileWalkSettings(o.Profile, o.Hidden);
    const bool toRight = o.ToRight;
    const std::string& fromRoot = toRight ? settings.LeftRoot : settings.RightRoot;
    const std::string& toRoot = toRight ? settings.RightRoot : settings.LeftRoot;

    std::vector<std::string> sources, targets, lines;
    bool unreadable = false;
    // The rows the find button selects, as the window's copy command lists them. Where the
    // target is newer (or as old but of another size) the file is left out, as "suchen"
    // leaves it unselected, unless older files may replace newer ones: first it is looked at
    // below.
    std::vector<std::string> newerSources, newerTargets, newerPaths;
    std::vector<bool> newerSized;
    // A mirror also retires what only the target side has: files, links and folders, with the
    // rows below a folder.
    const bool mirror = o.Mirror || ProfileMirrorsForCommandLine(o.Profile);
    std::vector<std::string> retire, unread;
    // The candidates of moves: files new on the target, and files only the target has.
    std::vector<std::string> newFiles, targetOnly;
    WalkFolderPair(
        settings,
        [&](const TddItem& left, const TddItem& right) {
            const TddItem& from = toRight ? left : right;
            const TddItem& to = toRight ? right : left;
            if (from.IsPlaceholder() && !to.IsPlaceholder()) {
                if (mirror)
                    retire.push_back(RowPath(left, right));
                if (to.ddItemTyp() == TDatei)
                    targetOnly.push_back(to.ddAllPath());
            } else if (to.IsPlaceholder() && from.ddItemTyp() == TDatei) {
                newFiles.push_back(from.ddAllPath());
            }
            if (from.ddItemTyp() != TDatei || from.IsPlaceholder())
                return;
            TddNode row;
            row.Assign(from, TddFolder::Scanned(ParentFolder(from.ddAllPath()), fromRoot));
            if (!row.IsCopyCandidate() && row.ndFarbcode != TRot)
                return;
            const std::string code = RowCode(left, right);
            if (row.ndFarbcode == TRot && !o.AllowOlder) {
                BuildCopyLists({&row}, fromRoot, toRoot, true, newerSources, newerTargets);
                newerPaths.push_back(LineText(RowPath(left, right)));
                newerSized.push_back(code == "<>");
                return;
            }
            BuildCopyLists({&row}, fromRoot, toRoot, o.AllowOlder, sources, targets);
            lines.push_back(code + " " + LineText(RowPath(left, right)));
        },
        [&](const std::string& message) {
            unreadable = true;
            PrintMessage(message);
        },
        {}, [&](const std::string& folder) { unread.push_back(folder); });
    record.ToDecide = LeaveOutNewerTargets(newerSources, newerTargets, newerPaths, newerSized, fromRoot, toRoot, o);
    const bool olderLeftOut = record.ToDecide > 0;

    // The checks before the first byte: where the window asks, the command line stops unless
    // told to go on; refused files are then left out. A dry run lists what would be copied
    // all the same: what --yes would copy.
    bool leftOut = olderLeftOut;
    FileOpSettings copySettings;
    copySettings.AllowOverwriteWP = o.OverwriteProtected;
    copySettings.SourceRoot = fromRoot;
    copySettings.TargetRoot = toRoot;
    copySettings.KeepVersionDays = o.KeepVersions >= 0 ? o.KeepVersions : SettingsVersionDays();
    CopyRun run(CopyPlan{std::move(sources), std::move(targets), {}, std::move(retire), std::move(unread), mirror,
                         std::move(newFiles), std::move(targetOnly)},
                copySettings);
    FollowTheOptions follow(o);
    // The lines go with the plan, index by index.
    const bool goOn = run.Check(follow, [&](const CopyCheckResult& check) {
        DropRefusedEntries(check, lines);
        record.ToDecide += check.Refused.size();
        leftOut = true;
    });
    const auto listLines = [&] {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        for (const std::string& path : run.Plan().Retire)
            std::printf("%s %s\n", toRight ? "R-" : "L-", LineText(path).c_str());
    };
    if (follow.HeldBack())
        leftOut = true;
    if (!goOn) {
        PrintMessage(_(follow.Refused() == CopyQuestion::MassChange ? err_mass_stop : err_check_stop));
        if (o.DryRun)
            listLines();
        return kExitRefused;
    }
    const std::vector<std::string>& sourcesToCopy = run.Plan().Sources;
    const std::vector<std::string>& targetsToCopy = run.Plan().Targets;
    const std::vector<std::uint64_t>& sizes = run.Plan().Sizes;

    record.Listed = run.Plan().Sources.size();
    if (o.DryRun) {
        listLines();
        return RunExitCode(unreadable, leftOut);
    }

    int code = kExitInStep;
    std::size_t retired = 0, moved = 0;
    if (!sourcesToCopy.empty() || !run.Plan().Retire.empty()) {
        TTerminalProgress view(sizes, lines, !o.Quiet && isatty(STDERR_FILENO), o.Verbose);
        // Cleared before the handlers come: a signal from then on is kept.
        StopRequested.Reset();
        StopSignals signals;
        LineMessages messages;
        std::vector<std::size_t> copied;
        bool mediumGone = false;
        // What was retired counts also where the run ended with an error.
        CopyRunReport report;
        try {
            const CopyReport did = run.Write(StopRequested, view, messages, &copied, &report).Copy;
            view.Finish();
            record.Copied = did.Copied;
            // A stop that came after the last file began has left nothing out.
            if (did.NotCopied > 0) {
                PrintMessage(FillText(TextForCount(frm_stopped, sourcesToCopy.size()),
                                      {std::to_string(did.Copied), std::to_string(sourcesToCopy.size())}));
                code = kExitPartial;
            }
        } catch (const FileOpError& e) {
            FileOpError told = e;
            // The routine counts where it knows the list; otherwise the files completed here.
            if (told.Total == 0) {
                told.Done = view.FilesDone();
                told.Total = sourcesToCopy.size();
            }
            PrintMessage(FileOpErrorText(told, FileOpKind::Copy));
            mediumGone = e.MediumGone;
            code = kExitPartial;
        } catch (const std::exception& e) {
            FileOpError told(e.what(), std::string(), std::string());
            told.Done = view.FilesDone();
            told.Total = sourcesToCopy.size();
            PrintMessage(FileOpErrorText(told, FileOpKind::Copy));
            code = kExitPartial;
        }
        retired = report.Retired.Files;
        moved = report.Moved;
        // The files named whole on the target are read back, also after a stop or a failure
        // part way; a medium that went away has nothing left to read. A signal that stopped the
        // copy part way has had its effect there (a second one of its kind ends the program);
        // one that came when nothing was left to copy stops the check.
        if (o.VerifyCopy && !mediumGone && !copied.empty()) {
            if (code == kExitPartial)
                StopRequested.Reset();
            std::vector<std::string> from, to;
            std::vector<std::uint64_t> bytes;
            for (const std::size_t i : copied) {
                from.push_back(sourcesToCopy[i]);
                to.push_back(targetsToCopy[i]);
                bytes.push_back(i < sizes.size() ? sizes[i] : 0);
            }
            if (AfterCopyFlushed)
                AfterCopyFlushed(to);
            if (VerifyCopiedFiles(from, to, bytes, fromRoot, !o.Quiet && isatty(STDERR_FILENO)) > 0)
                code = kExitPartial;
        }
        std::fflush(stdout);
    }
    if (code == kExitInStep && !o.Quiet) {
        const std::size_t copiedFiles = sourcesToCopy.size() - std::min(moved, sourcesToCopy.size());
        std::fprintf(stderr, "%s\n",
                     FormatText(TextForCount(frm_copied, copiedFiles), std::to_string(copiedFiles)).c_str());
    }
    if (moved > 0 && !o.Quiet)
        std::fprintf(stderr, "%s\n", MovedText(moved).c_str());
    if (retired > 0 && !o.Quiet)
        std::fprintf(stderr, "%s\n", RetiredText(retired).c_str());
    if (unreadable)
        PrintMessage(_(err_unread_left_out));
    return RunExitCode(code == kExitPartial || unreadable, leftOut);
}

// A scheduled run's medium: where the schedule names one that is not mounted now, the run
// ends at once, before a profile's folder is looked at, so nothing fills the empty mount point.
bool MediumMissing(const CliOptions& o, const std::string& configDir)
{
    const ScheduleSetting setting = ProfileSchedule(configDir, o.Profile);
    if (!o.Scheduled || setting.Medium.empty() || IsMounted(setting.Medium))
        return false;
    PrintMessage(FormatText(_(err_no_medium), setting.Medium));
    return true;
}

// The window, started on its own and opened on `profile`.
void OpenWindowOn(const std::string& profile)
{
    // Made before the fork: the bus's threads may hold the allocator's lock in the child.
    std::string self = "/proc/self/exe", option = "--profile", name = profile;
    char* argv[] = {self.data(), option.data(), name.data(), nullptr};
    if (fork() != 0)
        return;
    setsid();
    execv(argv[0], argv);
    _exit(127);
}

// A scheduled run that needs the user says so on the desktop; a click opens the window on the profile.
void TellTheUser(const std::string& profile, const BackupRecord& record)
{
    Notice notice;
    notice.Summary = FormatText(_(record.Code == kExitLeftToDecide ? txt_notice_decide
                                  : record.Code == kExitRefused    ? txt_notice_refused
                                                                   : txt_notice_failed),
                                profile);
    notice.Body = RunOutcomeText(record);
    if (!record.Reasons.empty())
        notice.Body += "\n" + record.Reasons.front();
    notice.Critical = record.Code != kExitLeftToDecide;
    notice.ActionText = _(txt_notice_open);
    notice.WaitSeconds = kNoticeWaitSeconds;
    notice.OnClick = [profile] { OpenWindowOn(profile); };
    std::string error;
    if (!SendNotice(notice, error))
        PrintMessage(FormatText(_(err_no_notice), error));
}

} // namespace

std::function<void(const std::vector<std::string>& Targets)> AfterCopyFlushed;

int RunCopy(const CliOptions& o)
{
    const std::string configDir = ParentFolder(ProfileFilePath());
    BackupRecord record;
    record.Time = std::time(nullptr);
    record.ToRight = o.ToRight;
    MessageNotes reasons(kRecordedReasons);
    int code = kExitPartial;
    try {
        if (!MediumMissing(o, configDir))
            code = CopyProfile(o, record);
    } catch (const std::exception& e) {
        // By hand the call tells it as any other; a schedule records it and tells the user.
        if (!o.Scheduled)
            throw;
        PrintMessage(e.what());
        code = kExitUsage;
    }
    if (o.DryRun)
        return code;
    record.Code = code;
    record.Reasons = reasons.Texts();
    std::string error;
    if (!RecordBackup(configDir, o.Profile, record, error))
        PrintMessage(error);
    if (o.Scheduled && code != kExitInStep)
        TellTheUser(o.Profile, record);
    return code;
}
