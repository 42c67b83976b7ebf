// Moves and renames found among the candidates of one copy run: a file that would be copied as
// new (it exists only on the source side) and a file whose path vanished from the source (it
// exists only on the target side) are one file moved, when they are the only pair of their size
// and time and their bytes agree. The target then gets it renamed (or linked) at its new path
// instead of a second copy of it.
//
// Nothing goes on a guess. A pair is matched only when no other candidate of either side has its
// size and time, and only after its bytes were read: all of them for files up to
// MoveChecks::WholeUpTo and wherever a side's medium keeps coarse times (FAT, exFAT: 2 s steps,
// so that the time tells files apart far less); for larger files on media with fine times the
// first, a middle and the last block. Such a file already agrees in its size to the byte and its
// time to the second, vanished at one path and appeared at another between two runs; for a false
// match on top of that its bytes must also agree in the three blocks that file formats rewrite
// first (headers at the start, indexes and appended data at the end), while differing somewhere
// else. Programs that rewrite a file in place and then put its old time back are few, and each
// such file would also have to be moved in the same interval: far rarer than a bit that turns on
// the medium unseen, which no copy guards against either.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileops/OperationContext.h"

// A file of one side that exists only there: its full path below its side's folder, its size,
// and its modification time in seconds since the epoch (UTC), as the comparison listed it.
struct MoveCandidate {
    std::string Path;
    std::uint64_t Size = 0;
    std::int64_t Time = 0;
};

// The regular files among `paths` (full paths) as candidates, with their size and time as
// they are now.
std::vector<MoveCandidate> MoveCandidates(const std::vector<std::string>& paths);

// One file carried by a move: Source indexes the source-only candidates (the file the copy
// would otherwise copy), Target the target-only ones; From and To are its old and new full
// paths on the target side.
struct MovedFile {
    std::size_t Source = 0;
    std::size_t Target = 0;
    std::string From, To;
    std::uint64_t Size = 0;
};

// One step of the plan on the target side: the file or folder at From goes to To. A folder
// step carries every file below the folder, at the same places below To.
struct MoveStep {
    std::string From, To;
    bool Folder = false;
    std::vector<MovedFile> Files;
};

struct MovePlan {
    std::vector<MoveStep> Steps;
    // The files the steps carry.
    std::size_t Files() const;
};

// How closely the bytes are read: whole up to WholeUpTo bytes, above it on media with fine
// times blocks of SampleBlock bytes at the start, the middle and the end.
struct MoveChecks {
    std::uint64_t WholeUpTo = 1u << 20;
    std::size_t SampleBlock = 256u << 10;
};

// The plan for the candidates of one run. context.Settings.SourceRoot and TargetRoot are the
// two sides' folders; every candidate is looked at and read below its side's folder without
// following a link, and one that is no regular file of the listed size there is no match. A
// file whose new path lies inside a folder of the target that a move makes is planned as any
// other. Files of size 0 are left to the copy (nothing to confirm them by). Where every file
// below a target-only folder matched into one source-only folder at the same places below it,
// and neither folder holds anything else (a link, a file that did not match, another folder
// layout), the folder is planned as one step; the old folder must then be gone from the source
// and the new one not be on the target yet. context.Cancel stops the reading after the pair
// in hand (the plan then holds what was confirmed); context.Progress processes events between
// pairs. Reads only.
MovePlan PlanMoves(const std::vector<MoveCandidate>& sourceOnly, const std::vector<MoveCandidate>& targetOnly,
                   const OperationContext& context, const MoveChecks& checks = {});

enum class MoveMode {
    Rename, // a mirror run: the old place goes, the file is renamed to its new place
    Link,   // a run without mirror: the old place stays, the new place gets a hard link
};

// What the applying step did: the source-only candidates (indexes, ascending) now at their new
// place on the target, which the caller leaves out of its copy list, and how many files were
// renamed and linked. Every file not named here is for the copy, as without moves.
struct MoveResult {
    std::vector<std::size_t> Moved;
    std::size_t Renamed = 0;
    std::size_t Linked = 0;
};

// Whether the medium under the side's folder `root` keeps hard links (FAT and exFAT do not):
// where it does not, a run without mirror copies what it would link.
bool KeepsHardLinks(const std::string& root);

// Carries out the plan on the target (context.Settings.TargetRoot), step by step, each old and
// new place reached below the target's folder without following a link and the new place's
// folders made as the copy makes them. Rename: one rename per step (a whole folder at once),
// never over an existing name; where the file system takes no such rename (RENAME_NOREPLACE:
// some FUSE drivers refuse it), the new name is looked up first and the step is left to the
// copy where anything stands there. A renamed file keeps its time, also on a medium that would
// stamp it with the rename's. Link: a folder step links file by file into the same layout; a
// medium without hard links (FAT, exFAT) leaves every step to the copy. A step, or a file of a
// folder step, that fails in any way (its old place changed since it was read, the name is
// taken, the medium refuses) is left to the copy as well. Crash order: a rename is atomic, a
// link leaves both names. context.Cancel stops before the next step; context.Progress is shown
// each step's new path and the files of the steps gone through. `record`, where given,
// gets each move (or each link, as a path added) on the medium before it is made.
MoveResult ApplyMoves(const MovePlan& plan, MoveMode mode, const OperationContext& context,
                      class RunRecord* record = nullptr);

// "3 Dateien auf dem Ziel verschoben statt kopiert.": what a run moved, for its summary.
std::string MovedText(std::size_t files);
// What the progress view says while the candidates' bytes are read.
std::string FindMovesText();
// What it says while the moves are made on the target.
std::string MovingText();
