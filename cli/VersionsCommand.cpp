/*
 * Prints what one side keeps of its former files, either single versions or whole runs with their
 * counts, one a line on stdout. ListVersionsCommand picks the side from the profile, then hands
 * over to ListRunsCommand or narrows the list with PathBelowSide. An empty list gives another exit
 * code than a filled one, and a system error while reading leaves as an exception.
 */
#include "cli/VersionsCommand.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/LineText.h"
#include "cli/ProfileLookup.h"
#include "fileops/RunState.h"
#include "fileops/Versions.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace {

const char* const err_not_below = N_("Der Pfad liegt nicht im Ordner der Seite: %s");
const char* const txt_run_counts = N_("%s  %s neu, %s ersetzt, %s ins Versionsarchiv, %s verschoben");
const char* const txt_run_unrecorded =
    N_("%s  %s ersetzt; ohne Liste der neuen Dateien (ein Lauf einer früheren Version): sie bleiben im früheren Stand");
const char* const err_versions_unreadable = N_("Die früheren Versionen können nicht gelesen werden:");

} // namespace

std::string PathBelowSide(const std::string& given, const std::string& side)
{
    std::string rel = given;
    if (!rel.empty() && rel.front() == '/') {
        rel = PathBelow(given, side);
        // The side's folder itself also leaves nothing below it, so an empty result is refused
        // only when the path is not that folder.
        if (rel.empty() && SideRoot(given) != side)
            throw CliUsageError(FormatText(_(err_not_below), given));
    }
    std::string clean;
    // Rebuilds the path name by name: "a//./b/" becomes "a/b". The last name has no slash behind
    // it, so the end of the text stands in, and the step past it ends the loop.
    for (std::size_t at = 0; at <= rel.size();) {
        std::size_t slash = rel.find('/', at);
        if (slash == std::string::npos)
            slash = rel.size();
        const std::string part = rel.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused even where it would stay inside, as in "a/../b"; a name such as "..a" passes.
        if (part == "..")
            throw CliUsageError(FormatText(_(err_not_below), given));
        clean += (clean.empty() ? "" : "/") + part;
    }
    return clean;
}

namespace {

// The side's runs, the newest first, with what each changed.
int ListRunsCommand(const std::string& side)
{
    std::vector<KeptRun> runs;
    std::vector<RunCounts> counts;
    // Everything is counted before the first line is written, so a run that cannot be read leaves
    // no half list on stdout.
    try {
        runs = ListRuns(side);
        for (std::size_t i = 0; i < runs.size(); ++i)
            counts.push_back(CountRun(side, runs, i));
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string(_(err_versions_unreadable)) + "\n" + e.what());
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const KeptRun& run = runs[i];
        const RunCounts& c = counts[i];
        // Without a record only the replaced files have a count to show; the other text says so
        // instead of printing zeros.
        const std::string line =
            (c.Recorded ? FillText(_(txt_run_counts), {run.Run, std::to_string(c.Added), std::to_string(c.Replaced),
                                                        std::to_string(c.Retired), std::to_string(c.Moved)})
                        : FillText(_(txt_run_unrecorded), {run.Run, std::to_string(c.Replaced)})) +
            "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return runs.empty() ? kExitDifferences : kExitInStep;
}

} // namespace

int ListVersionsCommand(const CliOptions& o)
{
    const TProfilSatz profile = FindProfile(ReadProfilesForCommandLine(), o.Profile, o.Left, !o.Left);
    const std::string side = SideRoot(o.Left ? profile.psLinks : profile.psRechts);
    // Runs are listed for the whole side: VersionsPath is not looked at on this way.
    if (o.Runs)
        return ListRunsCommand(side);
    const std::string below = PathBelowSide(o.VersionsPath, side);
    std::vector<KeptVersion> versions;
    try {
        versions = ListVersions(side, below);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string(_(err_versions_unreadable)) + "\n" + e.what());
    }
    std::string line;
    for (const KeptVersion& v : versions) {
        line = v.Run + "  " + std::to_string(v.Size) + "  " + LineText(v.Path) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return versions.empty() ? kExitDifferences : kExitInStep;
}
