// One copy run, the same for the window and the command line: the plan of what to copy and
// (mirroring) what to retire, the checks before its first change, and the writing with its
// retention (CopyFileList), then the retiring (RetireEntries), both into one versions run. The
// front ends make the plan from what they select and answer the checks' questions each in its
// own way: the window asks the user, the command line follows its options.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fileops/CopyCheck.h"
#include "fileops/CopyFileList.h"
#include "fileops/MoveDetection.h"
#include "fileops/OperationContext.h"
#include "fileops/RetireEntries.h"

// The questions a copy run asks before its first change, in the order it asks them. A mass
// change comes first and alone: the others, which users are used to answering yes, would
// otherwise bury it.
enum class CopyQuestion {
    MassChange,      // the run would replace (or retire) most files of the folders it writes into
    RetireHeldBack,  // the mirror's guard keeps entries from being retired (the text says why)
    NothingCopyable, // the target takes none of the files (the text lists them)
    SomeRefused,     // the target cannot take some files (listed); going on copies the others
    ShortOfRoom,     // a target medium has too little room (the text gives the figures)
};

// The front end's answers.
class CopyDecisions {
public:
    virtual ~CopyDecisions() = default;
    // `text` tells what the check found, without a question; true goes on.
    virtual bool GoOn(CopyQuestion question, const std::string& text) = 0;
};

// What a run copies: Sources[i] to Targets[i], in list order; and, in a mirror run, what it
// retires.
struct CopyPlan {
    std::vector<std::string> Sources, Targets;
    // Each source's size as the checks found it, index by index (0 before them).
    std::vector<std::uint64_t> Sizes;
    // The entries only the target side has, as paths below its folder ('/' after a folder's
    // name; the rows below a folder listed too), as RetireEntries takes them.
    std::vector<std::string> Retire;
    // The folders that could not be read on either side, as paths below the sides' folders:
    // nothing at, below or above them is retired.
    std::vector<std::string> Unread;
    // Whether the run mirrors: a moved file is then renamed on the target, otherwise linked.
    bool Mirror = false;
    // The candidates of moves (full paths of regular files): the plan's sources that are new
    // on the target, and the files only the target has. A pair of them found to be one file
    // moved (see MoveDetection.h) is moved on the target instead of copied.
    std::vector<std::string> NewFiles, TargetOnlyFiles;
    // The files the user chose to leave out where the target cannot take them, as paths below
    // the source side's folder: when every refused file is among them, they leave the plan
    // without a question.
    std::set<std::string> LeftOut = {};

    bool Empty() const { return Sources.empty() && Retire.empty(); }
};

// What a run did: its moves, its copy, and what it retired.
struct CopyRunReport {
    std::size_t Moved = 0; // files moved (renamed or linked) on the target instead of copied
    CopyReport Copy;
    RetireReport Retired;
};

class CopyRun {
public:
    CopyRun(CopyPlan plan, FileOpSettings settings) : plan_(std::move(plan)), settings_(std::move(settings)) {}

    // The checks before the first byte, all looked at before the first question, each asked
    // through `decide`: a mass change (retired files counted as replaced ones, the refused
    // files and what the guard keeps not), then the mirror's guard (the entries it keeps leave
    // the retire list), the files the target cannot take (they leave the plan, and `dropped`
    // is told, so that a caller's lists that go index by index with the plan can follow; not
    // asked where all are among the plan's LeftOut), then the room on each target medium.
    // False at the first answer no: nothing is changed then. An empty plan asks nothing.
    // The moves among the move candidates are found first where FindMoves has not run (reading
    // only), so that the files a move carries count as moved, not as retired.
    bool Check(CopyDecisions& decide, const std::function<void(const CopyCheckResult&)>& dropped = {});

    // Finds the moves among the move candidates, reading only, with `view` processing events
    // between pairs and `cancel` stopping after the pair in hand; Check and Write use them.
    // Without mirror on a medium that keeps no hard links there are none to find.
    void FindMoves(TProgressView& view, CancelToken& cancel);
    // Whether FindMoves has anything to read.
    bool MayMove() const;
    // What FindMoves found: the files the moves carry, and the files of the retire list that
    // are retired, less those a move carries away (as the mass change counts them).
    std::size_t MovedFiles() const { return moves_.Files(); }
    std::size_t RetiredFiles() const { return RetiredFilePaths().size(); }
    // The files the last Check found the target cannot take, as paths below the source side's
    // folder, in list order.
    const std::vector<std::string>& RefusedPaths() const { return refusedPaths_; }
    // What the plan copies, moves and retires as the question before the run gives it, after
    // Check: "12 Dateien kopieren (16,4 MB), 3 Dateien auf dem Ziel verschieben statt kopieren,
    // 5 Dateien ins Versionsarchiv verschieben" (the last part only in a mirror run).
    std::string FiguresText() const;

    // The plan's files to copy, for a front end that lists them only after FindMoves (the
    // window finds the moves before its question and lists the files after it); before Check.
    void TakeCopyLists(std::vector<std::string> sources, std::vector<std::string> targets);

    // Moves on the target what Check found moved among the move candidates (renamed in a
    // mirror run, linked otherwise; the view says MovingText and counts them) and leaves those files out of the copy; writes the rest of the
    // plan as CopyFileList does, with `cancel`, `view` and `messages` as the operation's context
    // and this run's settings; then retires the retire list into the same versions run (not
    // after a copy that failed or was cancelled). Throws FileOpError as
    // CopyFileList and RetireEntries do; `copied` as there. `report`, where given, holds what
    // was done also when it throws.
    CopyRunReport Write(CancelToken& cancel, TProgressView& view, MessageSink& messages,
                        std::vector<std::size_t>* copied = nullptr, CopyRunReport* report = nullptr) const;

    const CopyPlan& Plan() const { return plan_; }
    const FileOpSettings& Settings() const { return settings_; }

private:
    // The retire list's files, full paths, less those a move carries away.
    std::vector<std::string> RetiredFilePaths() const;

    CopyPlan plan_;
    FileOpSettings settings_;
    // What Check found moved: the candidates it read, and the plan of moves among them.
    std::vector<MoveCandidate> newCandidates_;
    MovePlan moves_;
    bool movesFound_ = false;
    std::vector<std::string> refusedPaths_;
};
