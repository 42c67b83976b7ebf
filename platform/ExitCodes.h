// The program's exit codes: what a command-line call hands back to whoever started it (a
// shell, the timer's unit), and what the record of backups keeps of each run.
#pragma once

enum CliExit : int {
    kExitInStep = 0,      // in step, or everything copied
    kExitDifferences = 1, // --compare found differences; --versions found no version
    kExitUsage = 2,       // arguments, profile or configuration, a folder that cannot be read
    kExitPartial = 3,     // something failed: a read or write error, a medium gone, a stop
    kExitRefused = 4,     // refused before copying anything
    kExitLeftToDecide = 5, // done, with files left for the user to decide
};
