/*
 * Turns the arguments of one call into a command, runs it and returns the exit code.
 * RunCommandLine parses first, then hands over to a function here (profile names, comparison,
 * schedule) or to one from another header. Results go to stdout through a large buffer; messages
 * go through PrintMessage, which flushes that buffer first, so both keep their order in a shared
 * terminal. An exception that leaves a command ends as a message and kExitUsage. A file-wide
 * pointer links PrintMessage to the innermost living MessageNotes.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CopyCommand.h"
#include "cli/LineText.h"
#include "cli/ProfileLookup.h"
#include "cli/RestoreCommand.h"
#include "cli/VerifyCommand.h"
#include "cli/VersionsCommand.h"
#include "compare/PairWalk.h"
#include "fileops/MoveDetection.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/VersionRecord.h"
#include "schedule/ScheduleSetting.h"
#include "schedule/ScheduleUnits.h"
#include "schedule/UserManager.h"

namespace {

// The first blank line divides this text: on a usage error RunCommandLine prints only what stands
// before it, the list of calls. A blank line among the calls would cut that list short, in a
// translation as well. N_ only marks the text; _() looks it up when it is printed, after the
// locale is set.
const char* const txt_usage = N_(
    "Aufruf:\n"
    "  Kelvaron                          das Fenster öffnen\n"
    "  Kelvaron --help | -h              diese Hilfe\n"
    "  Kelvaron --version                die Version\n"
    "  Kelvaron --profiles               die Namen der Profile, einer je Zeile\n"
    "  Kelvaron --compare NAME [--hidden]\n"
    "                                    die Unterschiede der beiden Ordner des Profils NAME\n"
    "  Kelvaron --verify NAME [--hidden]\n"
    "                                    den Inhalt der gleichen Dateipaare Byte für Byte vergleichen\n"
    "  Kelvaron --copy NAME --to-right|--to-left [--dry-run] [--allow-older]\n"
    "           [--overwrite-protected] [--hidden] [--yes] [--quiet|--verbose]\n"
    "           [--keep-versions TAGE] [--allow-mass-change] [--verify] [--mirror]\n"
    "                                    die Dateien kopieren, die \"suchen\" und \"kopieren\" kopieren würden\n"
    "  Kelvaron --versions NAME [PFAD] [--left]\n"
    "                                    die früheren Versionen der rechten Seite, die neuesten zuerst:\n"
    "                                    Kopierlauf, Größe in Bytes, Pfad; PFAD (im Ordner der Seite)\n"
    "                                    wählt eine Datei oder einen Ordner\n"
    "  Kelvaron --versions NAME --runs [--left]\n"
    "                                    die Kopierläufe der Seite, die neuesten zuerst, je Lauf die\n"
    "                                    Zahl der neuen, ersetzten, ins Versionsarchiv verschobenen\n"
    "                                    und auf dem Medium verschobenen Dateien\n"
    "  Kelvaron --restore NAME [--as-of LAUF] [PFAD…] [--to ORDNER] [--dry-run] [--yes]\n"
    "           [--allow-mass-change] [--overwrite-protected] [--quiet|--verbose]\n"
    "                                    den Stand der rechten Seite nach einem Kopierlauf zurück\n"
    "                                    nach links holen, ganz oder die Dateien und Ordner PFAD;\n"
    "                                    was links anders ist, kommt vorher in .kelvaron-versions\n"
    "  Kelvaron --schedule NAME [daily|on-connect|both|off]\n"
    "                                    automatisch sichern: täglich, beim Anschließen des Mediums,\n"
    "                                    beides oder aus; ohne Angabe: was eingestellt ist\n"
    "\n"
    "Optionen:\n"
    "  --hidden               auch versteckte Dateien (Namen mit \".\" am Anfang)\n"
    "  --to-right, --to-left  von links nach rechts oder von rechts nach links\n"
    "  --dry-run              nur zeigen, was kopiert (wiederhergestellt) würde\n"
    "  --allow-older          auch ältere Dateien über neuere kopieren\n"
    "  --overwrite-protected  auch schreibgeschützte Ziele ersetzen\n"
    "  --yes                  trotz der Prüfungen vor dem Kopieren kopieren (Platz, Namen)\n"
    "  --quiet                keine Fortschrittsanzeige und keine Zusammenfassung\n"
    "  --verbose              jede kopierte Datei ausgeben\n"
    "  --keep-versions TAGE   ersetzte Dateien so viele Tage in .kelvaron-versions aufbewahren\n"
    "                         (0: keine; sonst die Einstellung, ohne sie 30)\n"
    "  --allow-mass-change    auch kopieren, wenn die meisten Dateien der Zielordner ersetzt würden\n"
    "  --mirror               spiegeln: was es nur auf dem Ziel gibt, ins Versionsarchiv verschieben\n"
    "                         (ohne die Option: die Einstellung des Profils)\n"
    "  --verify               mit --copy: jede kopierte Datei danach vom Ziel lesen und vergleichen\n"
    "  --left                 bei --versions die linke Seite statt der rechten\n"
    "  --runs                 bei --versions die Kopierläufe statt der Versionen\n"
    "  --as-of LAUF           bei --restore der Kopierlauf, wie --runs ihn zeigt, oder sein Tag\n"
    "                         (JJJJ-MM-TT: der letzte des Tages; ohne die Option: der neueste)\n"
    "  --to ORDNER            bei --restore in diesen Ordner statt an den alten Ort\n"
    "  --scheduled            mit --copy: vom Zeitplan gestartet; ohne das Medium sofort zu Ende,\n"
    "                         was Sie braucht, kommt als Benachrichtigung\n"
    "\n"
    "Jede Zeile von --compare: ein Kürzel, ein Leerzeichen, der Pfad relativ zu den Ordnern:\n"
    "  L>  links neuer           R>  rechts neuer\n"
    "  L+  nur links             R+  nur rechts\n"
    "  <>  gleiche Zeit, andere Größe (oder anderes Linkziel)\n"
    "  L~  NEU <- ALT: links verschoben (gleiche Größe, Zeit und Bytes), rechts noch am alten Ort\n"
    "Jede Zeile von --verify: != anderer Inhalt (auch zwei Dateien gleicher Zeit, anderer Größe),\n"
    "!! nicht lesbar (der Grund auf stderr).\n"
    "Jede Zeile von --restore --dry-run: + kommt neu dazu, * ersetzt, was dort ist (es wird\n"
    "vorher beiseitegelegt); Dateien, die schon so sind, stehen nicht darin.\n"
    "Ein Ordner, den es nur auf einer Seite gibt, steht als \"L+ ordner/\" vor allen Dateien\n"
    "darin. Ein Pfad mit einem Steuerzeichen (etwa einem Zeilenumbruch) oder mit \" am Anfang\n"
    "steht in \"…\", darin \\\\ und \\\" für \\ und \", \\n, \\t, \\r und \\xHH für Steuerzeichen.\n"
    "\n"
    "Rückgabewerte:\n"
    "  0  gleich, alles kopiert oder wiederhergestellt, oder Versionen (Kopierläufe)\n"
    "     aufgelistet\n"
    "  1  --compare oder --verify hat Unterschiede gefunden, --versions keine Version\n"
    "     (mit --runs: keinen Kopierlauf)\n"
    "  2  Fehler im Aufruf, im Profil oder in der Konfiguration; ein Ordner nicht lesbar;\n"
    "     --restore: ein Kopierlauf oder Pfad, den die Sicherung nicht hat\n"
    "  3  etwas ist fehlgeschlagen: ein Lese- oder Schreibfehler, ein nicht lesbarer Ordner,\n"
    "     das Medium fort, abgebrochen; --verify: eine Datei\n"
    "     nicht lesbar (auch neben Unterschieden: das wiegt schwerer), oder die Prüfung\n"
    "     abgebrochen; --copy --verify: ein Ziel verschieden oder nicht lesbar\n"
    "  4  vor dem Kopieren oder Wiederherstellen abgelehnt (eine Prüfung ohne --yes, oder\n"
    "     die meisten Dateien würden ersetzt, ohne --allow-mass-change)\n"
    "  5  kopiert oder wiederhergestellt, aber Dateien bleiben Ihnen zur Entscheidung: am\n"
    "     Ziel neuer oder gleich alt mit anderer Größe (ohne --allow-older), Namen, die das\n"
    "     Ziel nicht aufnehmen kann (mit --yes), oder was der Spiegel zurückhält\n");
const char* const txt_see_help = N_("Mehr mit: Kelvaron --help");

// Each name passes through LineText, so that a line break in a name does not make two lines of it.
int ListProfiles()
{
    const TProfArr profiles = ReadProfilesForCommandLine();
    for (const TProfilSatz& p : profiles)
        std::printf("%s\n", LineText(p.psName).c_str());
    return kExitInStep;
}

// The files found moved on the left among the files only one side has (see MoveDetection.h),
// as (new path, old path) below the sides' folders, in the order of the plan.
std::vector<std::pair<std::string, std::string>> MovesOnTheLeft(const std::vector<std::string>& leftOnly,
                                                                const std::vector<std::string>& rightOnly,
                                                                const PairWalkSettings& sides)
{
    std::vector<std::pair<std::string, std::string>> moves;
    // A move needs a file on each side, so with either list empty there is no pair to look for.
    if (leftOnly.empty() || rightOnly.empty())
        return moves;
    CancelToken never;
    TProgressView silent;
    // What the search for moves reports is dropped: it neither shows on stderr nor changes the
    // exit code of the comparison.
    struct NoMessages : MessageSink {
        void Error(const std::string&) override {}
    } unused;
    FileOpSettings settings;
    settings.SourceRoot = sides.LeftRoot;
    settings.TargetRoot = sides.RightRoot;
    const MovePlan plan = PlanMoves(MoveCandidates(leftOnly), MoveCandidates(rightOnly),
                                    OperationContext{never, silent, unused, settings});
    // Both paths of a step lie below the right root, as the plan describes moves on the target.
    // With /L/new/a.jpg only on the left and /R/old/a.jpg only on the right, a step from
    // /R/old/a.jpg to /R/new/a.jpg gives the pair (new/a.jpg, old/a.jpg).
    for (const MoveStep& step : plan.Steps)
        for (const MovedFile& f : step.Files)
            moves.emplace_back(PathBelow(f.To, sides.RightRoot), PathBelow(f.From, sides.RightRoot));
    return moves;
}

// Prints the differing rows while the folders are being walked and keeps only the paths of
// one-sided files. Moves can be told only after the walk, since the two halves of a pair may come
// far apart; their lines therefore follow all the others.
int Compare(const CliOptions& o)
{
    const PairWalkSettings settings = ProfileWalkSettings(o.Profile, o.Hidden);
    bool differences = false;
    bool unreadable = false;
    std::string line;
    // Files only one side has, of which a pair may be one file moved on the left.
    std::vector<std::string> leftOnly, rightOnly;
    WalkFolderPair(
        settings,
        [&](const TddItem& left, const TddItem& right) {
            // Null stands for a row without a difference: it gets no line and leaves the exit code
            // alone.
            const char* code = RowCode(left, right);
            if (!code)
                return;
            // A folder on one side only still gets its line below, but just files are gathered as
            // halves of a move.
            if (left.ddItemTyp() == TDatei && right.IsPlaceholder())
                leftOnly.push_back(left.ddAllPath());
            else if (right.ddItemTyp() == TDatei && left.IsPlaceholder())
                rightOnly.push_back(right.ddAllPath());
            differences = true;
            line = code;
            line += ' ';
            line += LineText(RowPath(left, right));
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        },
        [&](const std::string& message) {
            unreadable = true;
            PrintMessage(message);
        });
    // A copy to the right would move these on the medium instead of copying them: their
    // lines above stand, and each gets one more, with its new and its old path.
    for (const auto& [to, from] : MovesOnTheLeft(leftOnly, rightOnly, settings)) {
        line = "L~ " + LineText(to) + " <- " + LineText(from) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // An incomplete comparison outweighs its result: with three differing files and one unreadable
    // folder the code is kExitUsage, not kExitDifferences.
    if (unreadable)
        return kExitUsage;
    return differences ? kExitDifferences : kExitInStep;
}

// --schedule NAME [WHEN]: sets the profile's schedule, or tells what is set, as "WHEN" and,
// where the right folder is on a medium, its mount point after a blank.
int ScheduleCommand(const CliOptions& o)
{
    const std::string configDir = ParentFolder(ProfileFilePath());
    const TProfArr profiles = ReadProfilesForCommandLine();
    ScheduleFile file;
    std::string error;
    if (!ReadScheduleFile(configDir, file, error))
        throw std::runtime_error(error);
    const auto known = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const TProfilSatz& p) { return p.psName == o.Profile; });
    // Keeps its default when the file has no entry for the profile.
    ScheduleSetting setting;
    if (const auto it = file.Profiles.find(o.Profile); it != file.Profiles.end())
        setting = it->second;
    // A schedule left behind by a profile that is gone can still be switched off; the folders
    // need not be there (the medium may be away).
    if (known == profiles.end() && !(o.ScheduleWhen == "off" && setting.When != Schedule::Off))
        FindProfile(profiles, o.Profile, false, false);
    if (!o.ScheduleWhen.empty()) {
        Schedule when = Schedule::Off;
        ParseScheduleWord(o.ScheduleWhen, when);
        // Only the right folder counts: the medium is found from it.
        const ScheduleSetting before = setting;
        // The old setting goes in as a copy because ScheduleFor writes its answer into setting. A
        // profile that is gone has no right folder to ask about, and known must not be
        // dereferenced then, so the test for it comes first.
        if (known != profiles.end() && !ScheduleFor(when, SideRoot(known->psRechts), before, setting, error))
            throw std::runtime_error(error);
        // Off is applied as a default setting. For a profile that is gone, setting would otherwise
        // still hold the old schedule, which would then be applied again.
        if (when == Schedule::Off)
            setting = ScheduleSetting();
        // A failure throws before the line below is printed, so the schedule shown is one that was
        // applied or, without WHEN, the one read from the file.
        if (!ApplySchedule(configDir, UserUnitFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), o.Profile,
                           setting, TheUserManager(), error))
            throw std::runtime_error(error);
    }
    std::string line = ScheduleWord(setting.When);
    if (!setting.Medium.empty())
        line += " " + LineText(setting.Medium);
    std::printf("%s\n", line.c_str());
    return kExitInStep;
}

} // namespace

namespace {

// Null while nobody collects messages; otherwise the head of a chain that runs on through outer_.
MessageNotes* notes = nullptr;

} // namespace

// The initialiser must read notes before the body replaces it, or outer_ would point to the object
// itself.
MessageNotes::MessageNotes(std::size_t most) : most_(most), outer_(notes)
{
    notes = this;
}

// Gives the place back to the outer collector. The objects must end in the reverse order of their
// creation, as locals do; any other order could leave notes pointing to a destroyed object.
MessageNotes::~MessageNotes()
{
    notes = outer_;
}

int RunExitCode(bool failed, bool leftToDecide)
{
    return failed ? kExitPartial : leftToDecide ? kExitLeftToDecide : kExitInStep;
}

// Once the limit is reached, later messages are dropped and the earlier ones stay: with most_ at
// 3, PrintMessage still prints a fourth message, but it is not kept.
void MessageNotes::Note(const std::string& text)
{
    if (texts_.size() < most_)
        texts_.push_back(text);
}

void PrintMessage(const std::string& text)
{
    // Only the innermost collector gets the text; an outer one misses what is said while an inner
    // one lives.
    if (notes)
        notes->Note(text);
    // What stands on stdout so far comes first when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "Kelvaron: %s\n", text.c_str());
}

// Needs argc to be at least 1, as argv[0] is skipped. The locale is set before parsing, so that
// usage errors are translated too.
int RunCommandLine(int argc, char** argv)
{
    // The user's language for the catalogue and the system's reasons, as the window has it.
    std::setlocale(LC_ALL, "");
    // Static because stdout goes on using the buffer after this function returns, up to the flush
    // at program exit. setvbuf must come before the first output on the stream. With _IOFBF up to
    // 65536 bytes gather even on a terminal, so lines appear when the buffer fills or is flushed.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    int code = kExitUsage;
    try {
        const CliOptions o = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        // There is no default case: a CliAction added without a case here would print nothing and
        // return kExitUsage, the value that code starts with.
        switch (o.Action) {
        case CliAction::Help:
            std::fputs(_(txt_usage), stdout);
            code = kExitInStep;
            break;
        case CliAction::Version:
            std::printf("Kelvaron %s\n", BuiltInVersionRecord().Value("FileVersion").c_str());
            code = kExitInStep;
            break;
        case CliAction::Profiles:
            code = ListProfiles();
            break;
        case CliAction::Compare:
            code = Compare(o);
            break;
        case CliAction::Copy:
            code = RunCopy(o);
            break;
        case CliAction::Versions:
            code = ListVersionsCommand(o);
            break;
        case CliAction::Verify:
            code = RunVerify(o);
            break;
        case CliAction::Restore:
            code = RunRestore(o);
            break;
        case CliAction::Schedule:
            code = ScheduleCommand(o);
            break;
        }
    } catch (const CliUsageError& e) {
        // This handler must stand before the one for std::exception, from which CliUsageError
        // derives through std::runtime_error; the other way round it would never be reached.
        PrintMessage(e.what());
        // The calls in short, the options and codes with --help.
        const std::string usage = _(txt_usage);
        // Cuts the usage text at its first blank line. Should a translation have none, find
        // returns npos and substr keeps the whole text.
        std::fprintf(stderr, "%s\n%s\n", usage.substr(0, usage.find("\n\n")).c_str(), _(txt_see_help));
        code = kExitUsage;
    } catch (const std::exception& e) {
        // Other errors, such as an unreadable schedule file, give their reason alone, without the
        // list of calls.
        PrintMessage(e.what());
        code = kExitUsage;
    }
    // Output that did not reach its file (a full disk, a closed pipe) is no result.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // fflush finds what fails now, ferror what an earlier flush could not write, such as the
        // one in PrintMessage. Either replaces the command's own code, so a comparison without
        // differences does not return kExitInStep when its output was lost.
        std::perror("Kelvaron: stdout");
        return kExitUsage;
    }
    return code;
}
