// Written copies on their way to their names. They come in groups: each group is flushed to
// the medium at once and only then named, in list order, so no copied name shows on the medium
// before its bytes are there. A full group is flushed and named on a worker thread while the
// next one is written, so the copy goes on during the flush.
#pragma once
#include <chrono>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileops/CopyTemporary.h"
#include "fileops/ProgressView.h"
#include "platform/Jobs.h"

// Lets go of replaced files held open across their renames, several at a time: the last
// reference to a file frees its blocks, and a medium mounted with `discard` waits for the
// device there, file by file, which several threads overlap. Its threads start with the first
// batch large enough to share and serve every batch after it.
class ReleasePool {
public:
    ReleasePool() = default;
    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    // Closes every file of `files` and empties it.
    void Release(std::vector<Fd>& files);

private:
    static void Closes(std::vector<Fd>& files, std::size_t share, std::size_t shares);

    std::vector<std::unique_ptr<JobThread>> threads_;
    bool tried_ = false;
};

class RunRecord;

class CopyGroups {
public:
    // How a hand-over ended: `error` is 0, or the errno with which the copy of list entry
    // `failedIndex` could not be flushed or named; that copy and every later one are gone.
    struct Outcome {
        int error = 0;
        std::size_t failedIndex = 0;
    };
    // Called on the caller's thread for each copy that has got its name, in list order, with
    // its entry in the list.
    using NamedHandler = std::function<void(const PendingCopy&, std::size_t)>;

    // A group holds at most `maxFiles` files, `maxBytes` bytes and what was written in `maxTime`.
    // The run's record is flushed through `disk`; each copy through the disk it was written with.
    CopyGroups(std::size_t maxFiles, std::uint64_t maxBytes, std::chrono::steady_clock::duration maxTime,
               NamedHandler named, Disk& disk = SystemDisk());
    // Waits for a group in flight; whatever has no name by then is removed.
    ~CopyGroups();
    CopyGroups(const CopyGroups&) = delete;
    CopyGroups& operator=(const CopyGroups&) = delete;

    // Adds a written copy, the list's entry `index`, to the group being written.
    void Add(PendingCopy copy, std::size_t index);
    // From now on each group's new files (no file stood under their names) are entered into
    // `record` as added, by their paths below `root`, before the group's flush: the flush
    // brings the entries onto the medium with the files, and their names come after it.
    void RecordAdded(RunRecord* record, const std::string& root);
    // Whether the group being written has reached one of its bounds.
    bool Full() const;
    // The group before the one being written gets its names (waiting for its flush through
    // view.RunBlocking where it is not done yet); then the one being written is flushed and
    // named in the background.
    Outcome PassOn(TProgressView& view);
    // Every written copy is flushed and named before this returns (through view.RunBlocking).
    Outcome Finish(TProgressView& view);

private:
    struct Waiting {
        PendingCopy copy;
        std::size_t index = 0; // in the list
    };
    // What the flush and naming of one group came to: the first `named` copies have their names.
    struct Named {
        std::size_t named = 0;
        int error = 0;
    };
    Named FlushAndName(std::vector<Waiting>& group);
    // Enters the group's new files into the record; 0 or the errno.
    int RecordGroup(const std::vector<Waiting>& group);
    // Gives a copy that has just got its name its time again where its medium changed it with
    // the rename.
    void KeepTimeAfterRename(const PendingCopy& copy);
    // Waits for the group in flight and reports its names.
    Outcome Settle(TProgressView& view);
    // Reports the first `result.named` copies of `group` and how the rest ended; empties it.
    Outcome Report(std::vector<Waiting>& group, const Named& result);
    void DiscardAll(std::vector<Waiting>& group);

    const std::size_t maxFiles_;
    const std::uint64_t maxBytes_;
    const std::chrono::steady_clock::duration maxTime_;
    const NamedHandler named_;
    Disk& disk_;
    // Set on the caller's thread while a group may be flushed on the worker.
    std::atomic<RunRecord*> record_{nullptr};
    std::string recordRoot_;

    // Declared before the groups: a worker still naming a group may use it.
    ReleasePool release_;
    // Per medium the copy named files on: whether a rename changed the time of the first one.
    // Only the naming uses it, one group after another.
    std::vector<std::pair<dev_t, bool>> renameTakesTime_;
    std::vector<Waiting> writing_;
    std::uint64_t writingBytes_ = 0;
    std::chrono::steady_clock::time_point writingStart_;
    // The group being flushed and named on the worker, and its result; the worker is declared
    // after them, so that its end, which waits for the job, goes first.
    std::vector<Waiting> inFlight_;
    Named flightResult_;
    bool flying_ = false;
    std::unique_ptr<JobThread> flusher_;
};

