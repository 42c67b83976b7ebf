// --copy: the files that a find button and the copy command of the window would copy, from
// one side of a profile to the other.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct CliOptions;

// Returns the exit code (see CliExit); raises std::runtime_error for profile and
// configuration errors.
int RunCopy(const CliOptions& Options);

// Called after the copy's final flush, before --verify reads back the targets it names (those
// copied whole): a test damages a target there.
extern std::function<void(const std::vector<std::string>& Targets)> AfterCopyFlushed;
