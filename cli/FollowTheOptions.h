// How the command line answers the checks before a copy run's first byte, for --copy and
// --restore alike: it follows its options and tells what the checks found on stderr.
#pragma once
#include <string>

#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "fileops/CopyRun.h"
#include "fileops/OperationContext.h"

// What the copy tells without stopping goes to stderr as every other message of the command line.
class LineMessages : public MessageSink {
public:
    void Error(const std::string& text) override { PrintMessage(text); }
};

// --yes copies without the files the target cannot take and onto a medium short of room,
// --allow-mass-change past a mass change.
class FollowTheOptions : public CopyDecisions {
public:
    explicit FollowTheOptions(const CliOptions& o) : o_(o) {}
    bool GoOn(CopyQuestion question, const std::string& text) override
    {
        PrintMessage(text);
        // What the mirror's guard keeps stays; the rest goes on, and the exit code tells.
        if (question == CopyQuestion::RetireHeldBack) {
            heldBack_ = true;
            return true;
        }
        const bool goOn = question == CopyQuestion::MassChange ? o_.AllowMassChange : o_.Yes;
        if (!goOn)
            refused_ = question;
        return goOn;
    }
    // The question answered no.
    CopyQuestion Refused() const { return refused_; }
    // Whether the mirror's guard kept entries from being retired.
    bool HeldBack() const { return heldBack_; }

private:
    const CliOptions& o_;
    CopyQuestion refused_ = CopyQuestion::NothingCopyable;
    bool heldBack_ = false;
};
