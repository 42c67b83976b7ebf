// The window's answers to the checks before a restore. A restore is asked for in one question
// that carries the counts, so the mass-change figures are kept for it instead of being asked
// on their own; the other checks ask as they do before a copy.
#pragma once
#include <string>

#include "fileops/CopyRun.h"

class AskBeforeRestore : public CopyDecisions {
public:
    bool GoOn(CopyQuestion question, const std::string& text) override;
    // The mass-change check's text where it found one, else empty.
    std::string MassChangeText;
};
