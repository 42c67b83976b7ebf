// What a file operation (the copy, the check before it, the deletion, a comparison of
// contents) is handed by whoever runs it: how it learns that it is to stop, where its progress
// and its messages go, and the settings it works with. The window and the command line each
// supply their own; the operations read no window state and no global of their own, so a test
// runs them with its own token, view and messages.
#pragma once
#include <atomic>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "fileops/ProgressView.h"
#include "platform/Disk.h"

// A request to stop the running operation, made by the Cancel button, a signal handler or
// another thread, and tested by the operation before each file (and between the blocks of a
// large one). Making it is one store to a lock-free atomic, which a signal handler may do.
class CancelToken {
public:
    void Cancel() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // Before a new operation: a request made earlier is forgotten.
    void Reset() noexcept { requested_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

// Where an operation tells the user what went wrong without ending it (a medium that did not
// keep the times): the window shows an error box, the command line a line on stderr.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Error(const std::string& text) = 0;
};

// The window's sink: the option store's error box, through the installed message boxes.
class ErrorBoxMessages : public MessageSink {
public:
    void Error(const std::string& text) override;
};

// What the caller decides for an operation; the window passes its options, the command line
// its arguments.
struct FileOpSettings {
    // The side's folder that the list's paths lie below: the side a copy reads from, or the
    // side a deletion takes files from. Paths are named below it in messages, and a deletion
    // reaches each path from it without following a link. Empty: the paths stand alone.
    std::string SourceRoot;
    // The side's folder a copy writes into. Below it every target folder is reached and made
    // without following a link, and the copy notices when the medium under it goes away;
    // without it each target's folder is the top.
    std::string TargetRoot;
    // A target the user may not write gets its owner's write bit before it is replaced.
    bool AllowOverwriteWP = false;
    // With a TargetRoot: every replaced file is kept as a version below it, and when the run
    // ends the versions older than this many days go (0: none kept, all go). Without a value
    // the copy neither keeps nor removes versions.
    std::optional<int> KeepVersionDays;
    // The run's time, which names its versions folder; now where 0.
    time_t RunTime = 0;
    // The most files a copy writes before they are flushed and named together (fewer where the
    // process may not hold that many open).
    std::size_t GroupFiles = 16384;

    bool KeepsVersions() const { return !TargetRoot.empty() && KeepVersionDays.value_or(0) > 0; }
};

// One operation's context. It refers to the token, the view, the sink and the disk (through
// which its file-system calls go): they outlive the operation.
struct OperationContext {
    CancelToken& Cancel;
    TProgressView& Progress;
    MessageSink& Messages;
    FileOpSettings Settings;
    ::Disk& Disk = SystemDisk();
};
