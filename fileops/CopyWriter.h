// The copy of one list of files as CopyFileList tells it (fileops/CopyFileList.h): what the run
// holds from its first file to its end, and one member for each of its steps.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fileops/CopyFileList.h"
#include "fileops/CopyGroups.h"
#include "fileops/CopyTemporary.h"
#include "fileops/FileLimit.h"
#include "fileops/OperationContext.h"
#include "fileops/TargetMedium.h"
#include "fileops/TargetSync.h"
#include "fileops/Versions.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"

class CopyWriter {
public:
    // The list and its context as CopyFileList takes them; nothing is written before Run.
    CopyWriter(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
               const OperationContext& context, const std::vector<std::uint64_t>& sizes,
               std::vector<std::size_t>* copied, VersionRun* run);
    CopyWriter(const CopyWriter&) = delete;
    CopyWriter& operator=(const CopyWriter&) = delete;

    // Copies the list and ends the run, as CopyFileList does; once.
    CopyReport Run();

private:
    using Clock = std::chrono::steady_clock;

    // The list, file by file, until it ends, Cancel stops it or a failure ends the run.
    void WriteList();
    // Whether the medium is still there and the target's folder is made (once in a row); false
    // where the file was passed over.
    bool ReachFolder(std::size_t i);
    // The folder `folder` of a target made with its parents, below the target's side where one
    // is given; 0 or the errno.
    int MakeFolder(const std::string& folder);
    // Whether the target stays apart from an earlier one of the list that a folding medium may
    // take for the same name; false where the file was passed over.
    bool KeepsApart(std::size_t i);
    // With AllowOverwriteWP, a target the user may not write gets its owner's write bit.
    void MakeWritable(const std::string& target);
    // Writes the file to a temporary name and hands it to the groups; false where Cancel
    // abandoned it.
    bool WriteFile(std::size_t i);
    // The old file's place among the versions, and the run's record of new files, made before
    // `written` can replace anything or get its name.
    void PrepareVersions(PendingCopy& written, const std::string& target);
    // The figures after file i, written or passed over.
    void FileDone(std::size_t i);
    // Within a large file the figures move with its bytes; Cancel abandons it, so the user
    // waits for no more than a block.
    void BetweenBlocks(std::uint64_t fileBytes);
    // A copy got its name: counted, and its time looked at on the first files of its medium.
    void Named(const PendingCopy& copy, std::size_t index);
    // Old versions removed, the targets synced, the view hidden, then what happened told.
    CopyReport Conclude();

    // A failure of the run, with the counts of what was copied by then.
    FileOpError Failure(const std::string& heading, const std::string& path, const std::string& reason,
                        int error = 0) const;
    [[noreturn]] void MediumGone();
    // A file that cannot be copied is passed over, unless what stopped it stops every other
    // file too.
    void PassOver(std::size_t i, int error, const std::string& reason, const std::string& heading,
                  const std::string& path);
    // A copy that could not be flushed or named ends the run; the ones before it stay copied,
    // the ones after it are removed.
    void Check(const CopyGroups::Outcome& outcome);
    // The versions folder or the run's record could not be made: the run ends before the file
    // it was for changes anything.
    [[noreturn]] void VersionsFailed(int error);
    // Every written copy in place, before a check that needs them there or when the run ends.
    void FinishGroups();
    // The files passed over with their reasons (the first ten); empty where there were none.
    std::string PassedOverText() const;
    std::string Target(std::size_t i) const { return i < targets_.size() ? targets_[i] : std::string(); }

    const std::vector<std::string>& sources_;
    const std::vector<std::string>& targets_;
    const OperationContext& context_;
    TProgressView& view_;
    const FileOpSettings& settings_;
    const CancelToken& cancel_;
    std::vector<std::size_t>* copied_;
    const std::size_t n_;
    FileLimitRestore fileLimit_;
    TargetSync sync_;
    // Sources are reached below their side's folder as targets are below theirs.
    FolderHandle sourceFolders_;
    TargetFolders folders_;
    const TargetMedium root_;
    const time_t runTime_;
    const bool keepVersions_;
    VersionRun ownRun_;
    VersionRun& versions_;
    std::exception_ptr failure_;
    bool mediumGone_ = false;
    const Clock::time_point started_;
    // The files named whole on the target so far, and their bytes.
    std::size_t done_ = 0;
    std::uint64_t doneBytes_ = 0;
    std::size_t timesFailed_ = 0;
    int timesError_ = 0;
    // Files passed over: the source and why.
    std::vector<std::pair<std::string, std::string>> notCopied_;
    // The figures' weight of each file, from the sizes given or one look at each source.
    std::vector<std::uint64_t> work_;
    std::uint64_t workTotal_ = 0, workDone_ = 0;
    Clock::time_point lastEvents_;
    std::size_t current_ = 0;
    std::unordered_map<std::string, std::size_t> targetKeys_; // loose key -> first list index
    // Whether a medium kept the times of the first files named on it.
    struct TimesOn {
        dev_t device;
        int looked = 0;
        bool lost = false;
    };
    std::vector<TimesOn> timesOn_;
    std::size_t timesLost_ = 0;
    CopyGroups groups_;
    // The folder of the files in hand, and whether it could be made.
    std::string madeFolder_;
    bool folderMade_ = false;
    bool recording_ = false;
    Clock::time_point lastRootCheck_;
};
