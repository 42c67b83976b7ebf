// --copy: the files that a find button and the copy command of the window would copy, from
// one side of a profile to the other.
#pragma once

struct CliOptions;

// Returns the exit code (see CliExit); raises std::runtime_error for profile and
// configuration errors.
int RunCopy(const CliOptions& Options);
