/*
 * Decides whether a start of the program is a command-line call and turns the arguments of such a
 * call into a CliOptions, or throws a CliUsageError with a translated message. IsCommandLineCall
 * only gives a yes or no and asks IsToolkitOption which options to pass over. ParseArguments first
 * looks ahead with IsCallOf, because --copy and --restore change how other arguments read. Its
 * loop then fills the options and notes the restricted ones. Whether these fit the command is
 * checked after the loop, so an option may stand before or after its command.
 */
#include "cli/Arguments.h"

#include <cstring>
#include <string>

#include "platform/Intl.h"
#include "platform/TextFormat.h"
#include "schedule/ScheduleSetting.h"

namespace {

// The templates are only marked with N_ here and go through _() at the throw. FormatText fills in
// %s after that lookup, since a catalogue knows the template and not the finished sentence.
const char* const err_unknown_arg = N_("Unbekanntes Argument: %s");
const char* const err_needs_name = N_("%s braucht den Namen eines Profils.");
const char* const err_one_command =
    N_("Nur ein Befehl auf einmal: --profiles, --compare, --verify, --copy, --versions, --restore oder --schedule.");
const char* const err_no_command = N_("Kein Befehl angegeben.");
const char* const err_direction = N_("--copy braucht genau eine Richtung: --to-right oder --to-left.");
const char* const err_quiet_verbose = N_("--quiet und --verbose schließen einander aus.");
const char* const err_copy_only = N_("%s gilt nur für --copy.");
const char* const err_copy_restore_only = N_("%s gilt nur für --copy und --restore.");
const char* const err_restore_only = N_("%s gilt nur für --restore.");
const char* const err_needs_run = N_("--as-of braucht einen Kopierlauf, wie --versions NAME --runs ihn zeigt.");
const char* const err_needs_folder = N_("--to braucht einen Ordner.");
const char* const err_versions_only = N_("%s gilt nur für --versions.");
const char* const err_runs_no_path = N_("--runs listet die Kopierläufe der ganzen Seite und nimmt keinen Pfad: %s");
const char* const err_schedule_when = N_("--schedule kennt: daily, on-connect, both oder off; nicht: %s");
const char* const err_needs_days = N_("--keep-versions braucht eine Zahl von Tagen (0 oder mehr).");

// Compared as whole arguments. A command missing here would still be noticed by the second loop of
// IsCommandLineCall, except where it stands as the value of a toolkit option.
const char* const kCommands[] = {"--help", "-h", "--version", "--profiles", "--compare", "--copy", "--versions", "--verify", "--restore", "--schedule"};

} // namespace

// takesValue becomes true only when the value is the next argument, so that the caller can skip
// it: "--display :0" gives true, "--display=:0" gives false. It is reset first, so a false result
// never leaves an old value in it.
bool IsToolkitOption(const std::string& arg, bool& takesValue)
{
    // The options the toolkit takes out of the arguments when it starts.
    static const char* const kWithValue[] = {"--display", "--screen", "--name", "--class", "--gtk-module",
                                             "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug"};
    static const char* const kAlone[] = {"--sync", "--g-fatal-warnings"};
    takesValue = false;
    for (const char* o : kAlone)
        if (arg == o)
            return true;
    // Without "=" find returns npos and substr keeps the whole argument; the sizes are then equal
    // and attached is false.
    const std::string name = arg.substr(0, arg.find('='));
    const bool attached = name.size() < arg.size();
    for (const char* o : kWithValue) {
        if (name == o) {
            takesValue = !attached;
            return true;
        }
    }
    // Other --gtk- options count as the toolkit's own too, but without a separate value: a word
    // after one is judged by itself.
    return arg.rfind("--gtk-", 0) == 0;
}

bool IsCommandLineCall(int argc, char** argv)
{
    // This pass ignores positions: in "--display --help" the second loop would skip --help as the
    // display's value, and only this one finds it.
    for (int i = 1; i < argc; ++i)
        for (const char* command : kCommands)
            if (std::strcmp(argv[i], command) == 0)
                return true;
    // A mistyped option must not start (or raise) the window as if nothing were wrong.
    for (int i = 1; i < argc; ++i) {
        // A bare word does not decide anything; only arguments that begin with "-" can make this a
        // command-line call here.
        if (argv[i][0] != '-')
            continue;
        bool takesValue = false;
        if (!IsToolkitOption(argv[i], takesValue))
            return true;
        if (takesValue)
            ++i;
    }
    return false;
}

namespace {

// Whether the arguments make a call of `command`: a --copy call takes --verify as its switch,
// not a command, and a --restore call takes names that are no option as its paths.
bool IsCallOf(const std::vector<std::string>& args, const std::string& command)
{
    // The command is tested before the skip, so --restore can be found although it takes a value
    // itself. In "--compare --copy" the second word is skipped as a profile name, and the call
    // does not count as a copy.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == command)
            return true;
        if (a == "--compare" || a == "--versions" || a == "--keep-versions" || a == "--restore" || a == "--as-of" ||
            a == "--to" || a == "--schedule")
            ++i; // the value that follows is a name or a number, whatever it reads
    }
    return false;
}

} // namespace

// Expects the arguments without the program name, as args[0] is already read as an option. Toolkit
// options have no branch here and end as unknown arguments.
CliOptions ParseArguments(const std::vector<std::string>& args)
{
    CliOptions o;
    const bool copyCall = IsCallOf(args, "--copy"), restoreCall = IsCallOf(args, "--restore");
    bool haveAction = false;
    bool help = false;
    std::vector<std::string> copyOnly, restoreOnly, loose;
    bool left = false;
    // Refuses any second command, even the same one again: "--copy A --copy B" throws.
    const auto setAction = [&](CliAction action) {
        if (haveAction)
            throw CliUsageError(_(err_one_command));
        o.Action = action;
        haveAction = true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            setAction(CliAction::Version);
        } else if (a == "--profiles") {
            setAction(CliAction::Profiles);
        } else if (a == "--verify" && copyCall) {
            // This branch has to stay ahead of the one below, which would take --verify as a
            // second command and the next argument as its profile.
            o.VerifyCopy = true;
        } else if (a == "--compare" || a == "--copy" || a == "--versions" || a == "--verify" || a == "--restore") {
            setAction(a == "--compare"    ? CliAction::Compare
                      : a == "--copy"     ? CliAction::Copy
                      : a == "--versions" ? CliAction::Versions
                      : a == "--restore"  ? CliAction::Restore
                                          : CliAction::Verify);
            // A name may begin with "-"; only a missing one or an empty one is refused.
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw CliUsageError(FormatText(_(err_needs_name), a));
            o.Profile = args[++i];
            // --versions NAME takes a path after it; one that begins with "-" is written "./-…".
            if (o.Action == CliAction::Versions && i + 1 < args.size() && !args[i + 1].empty() &&
                args[i + 1][0] != '-')
                o.VersionsPath = args[++i];
        } else if (a == "--as-of" || a == "--to") {
            restoreOnly.push_back(a);
            // A value may begin with "-"; only a missing one or an empty one is refused.
            const char* const needs = a == "--to" ? err_needs_folder : err_needs_run;
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw CliUsageError(_(needs));
            (a == "--to" ? o.RestoreTo : o.AsOf) = args[++i];
        } else if (a == "--schedule") {
            setAction(CliAction::Schedule);
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw CliUsageError(FormatText(_(err_needs_name), a));
            o.Profile = args[++i];
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
                o.ScheduleWhen = args[++i];
                // Only the check counts: the parsed schedule is dropped and the caller gets the
                // word itself. Without a word ScheduleWhen keeps its default.
                Schedule unused;
                if (!ParseScheduleWord(o.ScheduleWhen, unused))
                    throw CliUsageError(FormatText(_(err_schedule_when), o.ScheduleWhen));
            }
        } else if (a == "--scheduled") {
            copyOnly.push_back(a);
            o.Scheduled = true;
        } else if (a == "--left") {
            left = true;
        } else if (a == "--runs") {
            o.Runs = true;
        } else if (a == "--keep-versions") {
            copyOnly.push_back(a);
            const std::string days = i + 1 < args.size() ? args[++i] : std::string();
            // Digits only rules out a sign, and six of them at most (999999) keep std::stoi within
            // int, so it cannot throw.
            if (days.empty() || days.size() > 6 || days.find_first_not_of("0123456789") != std::string::npos)
                throw CliUsageError(_(err_needs_days));
            o.KeepVersions = std::stoi(days);
        } else if (a == "--allow-mass-change") {
            copyOnly.push_back(a);
            o.AllowMassChange = true;
        } else if (a == "--hidden") {
            o.Hidden = true;
        } else if (a == "--to-right" || a == "--to-left" || a == "--dry-run" || a == "--allow-older" ||
                   a == "--overwrite-protected" || a == "--yes" || a == "--quiet" || a == "--verbose" ||
                   a == "--mirror") {
            copyOnly.push_back(a);
            // --verbose is the fallback of this chain. An option added to the condition above
            // without an arm of its own here would switch on Verbose.
            bool& flag = a == "--to-right"              ? o.ToRight
                         : a == "--to-left"             ? o.ToLeft
                         : a == "--dry-run"             ? o.DryRun
                         : a == "--allow-older"         ? o.AllowOlder
                         : a == "--overwrite-protected" ? o.OverwriteProtected
                         : a == "--yes"                 ? o.Yes
                         : a == "--quiet"               ? o.Quiet
                         : a == "--mirror"              ? o.Mirror
                                                        : o.Verbose;
            flag = true;
        } else if (restoreCall && !a.empty() && a[0] != '-') {
            loose.push_back(a); // --restore's paths; one that begins with "-" is written "./-…"
        } else {
            throw CliUsageError(FormatText(_(err_unknown_arg), a));
        }
    }
    // Help wins over any command and skips the checks below, but not those of the loop: "--help
    // --copy" still throws for the missing name.
    if (help) {
        o.Action = CliAction::Help;
        return o;
    }
    if (!haveAction)
        throw CliUsageError(_(err_no_command));
    // A restore is a copy run too: it takes the copy's options that do not pick what is copied.
    for (const std::string& a : copyOnly) {
        // With --restore, --quiet passes while --mirror throws as an option for --copy only. With
        // --compare both throw, --quiet with the message that names both commands. The first
        // misplaced option in the order given is the one reported.
        const bool restoreToo = a == "--dry-run" || a == "--yes" || a == "--quiet" || a == "--verbose" ||
                                a == "--allow-mass-change" || a == "--overwrite-protected";
        if (o.Action == CliAction::Copy || (o.Action == CliAction::Restore && restoreToo))
            continue;
        throw CliUsageError(FormatText(_(restoreToo ? err_copy_restore_only : err_copy_only), a));
    }
    if (o.Action != CliAction::Restore && !restoreOnly.empty())
        throw CliUsageError(FormatText(_(err_restore_only), restoreOnly.front()));
    o.RestorePaths = std::move(loose);
    if (left && o.Action != CliAction::Versions)
        throw CliUsageError(FormatText(_(err_versions_only), "--left"));
    o.Left = left;
    if (o.Runs && o.Action != CliAction::Versions)
        throw CliUsageError(FormatText(_(err_versions_only), "--runs"));
    if (o.Runs && !o.VersionsPath.empty())
        throw CliUsageError(FormatText(_(err_runs_no_path), o.VersionsPath));
    if (o.Hidden && o.Action != CliAction::Compare && o.Action != CliAction::Copy &&
        o.Action != CliAction::Verify)
        throw CliUsageError(FormatText(_(err_unknown_arg), "--hidden"));
    // Equal flags mean that neither direction or both were given, and both cases are refused.
    if (o.Action == CliAction::Copy && o.ToRight == o.ToLeft)
        throw CliUsageError(_(err_direction));
    if (o.Quiet && o.Verbose)
        throw CliUsageError(_(err_quiet_verbose));
    return o;
}
