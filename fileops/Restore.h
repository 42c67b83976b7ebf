// Getting files back from the backup side onto the computer: the state of the backup after one
// of its kept runs (RunState.h), or a part of it, written back to the computer's side in place
// or into a folder of the user's choice.
//
// The writing is a copy run (CopyRun.h) with the backup as its source and the target's folder as
// its TargetRoot, so the room check, the mass-change guard, Cancel, the progress and the crash
// order are the copy's own: each file is written to a temporary name, flushed and renamed, so it
// is at every moment the old file or the restored one, never torn.
//
// Nothing on the computer is lost: a file that the restore replaces is first kept as a version
// on the target's side, `.kelvaron-versions/<run>/<path>` there (the same rule as on the backup),
// where --versions --left and the window's versions find it. A restore never removes such a
// version, nor any other run there; a later copy into that side removes them after the
// settings' days as it does every run. Files on the computer that the chosen state does not hold
// (made after the run) are left as they are: a restore only writes, it never deletes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileops/CopyRun.h"
#include "fileops/OperationContext.h"
#include "fileops/RunState.h"
#include "fileops/Versions.h"

// What the user asks for.
struct RestoreRequest {
    std::string BackupRoot;   // the backup side's folder, which holds the kept runs
    std::string ComputerRoot; // the computer side's folder
    // A kept run: its folder's name ("YYYY-MM-DD hh-mm-ss"), or the start of one ("YYYY-MM-DD":
    // the newest run of that day); empty: the newest run.
    std::string Run;
    // Files or folders (each with everything below it), as paths below the sides' folders;
    // empty: the whole side.
    std::vector<std::string> Paths;
    // Empty: back to their places below ComputerRoot. Otherwise into this folder, each file at
    // its path below the sides' folders there (made where missing when the restore writes).
    std::string ToFolder;
};

// How one entry of the chosen state stands against its target now.
enum class RestoreMark {
    New,     // the target has nothing there: the entry is written
    Differs, // the target holds another file or link there: kept as a version, then replaced
    Equal,   // the target holds it already (same size and time, or a link with the same text):
             // left alone
};

struct RestoreItem {
    RebuiltEntry Entry;  // from the backup: the current file or a later run's version
    std::string Target;  // its full path on the target side
    RestoreMark Mark = RestoreMark::New;
};

// What a restore would do; made by reading only.
struct RestorePlan {
    std::string Run;        // the chosen run's folder name
    std::string BackupRoot; // the backup side's folder (the sources lie below it)
    std::string TargetRoot; // ComputerRoot, or ToFolder
    // Every entry of the chosen state at the paths asked, in the order of their paths' bytes.
    std::vector<RestoreItem> Items;

    std::size_t Count(RestoreMark mark) const;
    // How many files the restore writes: the new ones and the differing ones.
    std::size_t ToWrite() const { return Count(RestoreMark::New) + Count(RestoreMark::Differs); }
    // How many files on the target it sets aside first.
    std::size_t SetAside() const { return Count(RestoreMark::Differs); }
};

// A run asked for that the backup does not keep (never made, or removed by retention); what()
// is the user text, Kept the runs there are, the newest first.
class RunNotKept : public std::runtime_error {
public:
    RunNotKept(const std::string& text, std::vector<std::string> kept)
        : std::runtime_error(text), Kept(std::move(kept)) {}
    std::vector<std::string> Kept;
};

// A path asked for that the chosen state does not hold; what() is the user text.
class PathNotInRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kept run that `asked` names among `runs` (the newest first), as RestoreRequest::Run reads
// it; null where none does.
const KeptRun* FindRun(const std::vector<KeptRun>& runs, const std::string& asked);

// The plan for `request`, reading only. Throws RunNotKept, PathNotInRun, and std::system_error
// naming what cannot be read (as RebuildAfterRun).
RestorePlan PlanRestore(const RestoreRequest& request);

// The plan that puts one kept version back at its path below `targetRoot` (the computer's side),
// the backup's own copy left as it is.
RestorePlan PlanVersionRestore(const std::string& backupRoot, const KeptVersion& version,
                               const std::string& targetRoot);

// What a restore did.
struct RestoreReport {
    std::size_t Restored = 0;    // files named whole on the target
    std::size_t SetAside = 0;    // of those, files whose old content was kept as a version first
    std::size_t NotRestored = 0; // files of the plan not written (passed over, or after a Cancel)
    std::uint64_t Bytes = 0;
};

class RestoreRun {
public:
    // `settings`: AllowOverwriteWP, GroupFiles and RunTime (which names the target side's
    // versions run; now where 0) are taken from it; the roots and the versions are the
    // restore's own.
    RestoreRun(RestorePlan plan, const FileOpSettings& settings = {});

    // The copy's checks before the first byte (CopyRun::Check): the files the target cannot
    // take, the room, a mass change (the files set aside counted as replaced). False at the
    // first answer no; nothing is changed then.
    bool Check(CopyDecisions& decide);

    // Writes the plan's New and Differs items (those Check kept) as CopyRun::Write does, the
    // target's folder made first where it is missing (a folder lost whole, or a new one named
    // for the restore); throws FileOpError as it does, `report` (where given) holding what was
    // done also then. It stops on the context's Cancel and shows its progress and messages
    // there; the settings are those the run was made with, not the context's.
    RestoreReport Write(const OperationContext& context, RestoreReport* report = nullptr) const;

    const RestorePlan& Plan() const { return plan_; }
    // The items that Write would write, as indexes into Plan().Items, in its order (after
    // Check: those it kept).
    const std::vector<std::size_t>& Writes() const { return writes_; }
    // The target side's versions folder, where what is set aside goes.
    std::string SetAsideFolder() const;

private:
    RestorePlan plan_;
    CopyRun copy_;
    std::vector<std::size_t> writes_;
};
