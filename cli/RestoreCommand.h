// --restore: the backup side's state after one of its kept runs, or files and folders of it,
// back onto the computer's side of a profile (or into a folder of the user's choice).
#pragma once

struct CliOptions;

// The profile's right side is the backup, its left the computer (made where it is missing,
// as after the loss of the whole folder). Returns the exit code (see
// CliExit); raises std::runtime_error for profile, run and path errors (kExitUsage).
int RunRestore(const CliOptions& Options);
