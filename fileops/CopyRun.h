// One copy run, the same for the window and the command line: the plan of what to copy, the
// checks before its first change, and the writing with its retention (CopyFileList). The front
// ends make the plan from what they select and answer the checks' questions each in its own
// way: the window asks the user, the command line follows its options.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileops/CopyCheck.h"
#include "fileops/CopyFileList.h"
#include "fileops/OperationContext.h"

// The questions a copy run asks before its first change, in the order it asks them.
enum class CopyQuestion {
    NothingCopyable, // the target takes none of the files (the text lists them)
    SomeRefused,     // the target cannot take some files (listed); going on copies the others
    ShortOfRoom,     // a target medium has too little room (the text gives the figures)
    MassChange,      // the run would replace most files of the folders it writes into
};

// The front end's answers.
class CopyDecisions {
public:
    virtual ~CopyDecisions() = default;
    // `text` tells what the check found, without a question; true goes on.
    virtual bool GoOn(CopyQuestion question, const std::string& text) = 0;
};

// What a run copies: Sources[i] to Targets[i], in list order.
struct CopyPlan {
    std::vector<std::string> Sources, Targets;
    // Each source's size as the checks found it, index by index (0 before them).
    std::vector<std::uint64_t> Sizes;

    bool Empty() const { return Sources.empty(); }
};

class CopyRun {
public:
    CopyRun(CopyPlan plan, FileOpSettings settings) : plan_(std::move(plan)), settings_(std::move(settings)) {}

    // The checks before the first byte, each answered through `decide`: the files the target
    // cannot take (they leave the plan before the question, and `dropped` is told, so that a
    // caller's lists that go index by index with the plan can follow), then the room on each
    // target medium, then a mass change. False at the first answer no: nothing is changed then.
    // An empty plan asks nothing.
    bool Check(CopyDecisions& decide, const std::function<void(const CopyCheckResult&)>& dropped = {});

    // Writes the plan as CopyFileList does, with `cancel`, `view` and `messages` as the
    // operation's context and this run's settings. Throws FileOpError as CopyFileList does;
    // `copied` as there.
    CopyReport Write(CancelToken& cancel, TProgressView& view, MessageSink& messages,
                     std::vector<std::size_t>* copied = nullptr) const;

    const CopyPlan& Plan() const { return plan_; }
    const FileOpSettings& Settings() const { return settings_; }

private:
    CopyPlan plan_;
    FileOpSettings settings_;
};
