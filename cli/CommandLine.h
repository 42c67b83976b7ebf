// The program's command line: profiles, comparison and copy without a display, over the same
// core functions as the window.
#pragma once
#include <string>

// Exit codes of a command-line call.
enum CliExit : int {
    kExitInStep = 0,      // in step, or everything copied
    kExitDifferences = 1, // --compare found differences; --versions found no version
    kExitUsage = 2,       // arguments, profile or configuration, a folder that cannot be read
    kExitPartial = 3,     // the copy stopped part way, or left folders out that it could not read
    kExitRefused = 4,     // refused before copying anything
};

// Runs the call that argv (after the language option is taken out) makes; returns the exit
// code. Writes results on stdout, messages on stderr.
int RunCommandLine(int argc, char** argv);

// A message of a command-line call on stderr, after the program's name.
void PrintMessage(const std::string& text);
