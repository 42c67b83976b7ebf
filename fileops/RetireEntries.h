// A mirror's retiring: what exists only on the target side leaves it into the run's versions
// folder, by a rename on the same medium. Nothing is copied, unlinked or put into the trash,
// so a power cut at any moment leaves each entry under its name or under its version name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileops/OperationContext.h"

class VersionRun;

// What a retiring did, filled in as it goes, so that it holds whether the run returns or throws.
struct RetireReport {
    // The entries moved, as paths below the side's folder ('/' after a folder's), in the order
    // they were moved: what a run record lists.
    std::vector<std::string> Retired;
    // Files and links retired, those of a retired folder among them (as far as the list named
    // them), and folders retired.
    std::size_t Files = 0;
    std::size_t Folders = 0;
    // The entries left where they are, each with why.
    std::vector<std::pair<std::string, std::string>> PassedOver;
};

// Moves each of `paths` (files, links and folders below Settings.TargetRoot, the target side's
// folder; a '/' after a folder's name is allowed) into `versions` at its own path, one rename
// each: a folder moves whole, and the list's entries below it go with it (on FAT through FUSE,
// which loses a moved folder's content, a folder moves entry by entry and the emptied folder
// goes). Each entry and the
// versions folders are reached below the side's folder without following a link. A name that
// stands in the versions folder already is never replaced: the entry stays and is named. An
// entry gone meanwhile is nothing to retire. context.Progress shows each path and the figures
// (entries done of all), context.Cancel stops before the next entry (the caller resets it),
// and the side's file system is synced once at the end. An entry that cannot be moved is
// passed over with its reason; a full or read-only medium, or one that went away
// (MediumGone), ends the run.
// Throws FileOpError for what ended the run, or at the end naming what was passed over (the
// first ten); Done and Total count entries of the list.
void RetireEntries(const std::vector<std::string>& paths, VersionRun& versions, const OperationContext& context,
                   RetireReport& report);

// The rename into the versions folder that never replaces: renames `name` of the folder open
// as `fromFd` to the same name in the folder open as `toFd`; 0 or the errno (EEXIST: the name
// is taken there). Where the file system refuses to be asked not to replace, the name is
// looked at first; that leaves only another process writing into this run's own new folder
// in between. A file keeps its time where the medium gives a renamed file the rename's.
int RenameNoReplaceAt(int fromFd, const std::string& name, int toFd);

// The heading of a failure to retire: "Fehler beim Verschieben ins Versionsarchiv von".
std::string RetireFailedText();

// "5 Dateien ins Versionsarchiv verschoben.": what a run retired, for its summary.
std::string RetiredText(std::size_t files);
// "12 Dateien kopieren, 3 Dateien auf dem Ziel verschieben statt kopieren, 5 Dateien ins
// Versionsarchiv verschieben": what a copy is asked to do, its moves where it has any and what
// it retires where it mirrors anything; with `bytes`, "12 Dateien kopieren (16,4 MB), …".
std::string CopyCountsText(std::size_t copied, std::size_t moved, std::optional<std::size_t> retired,
                           std::optional<std::uint64_t> bytes = std::nullopt);
