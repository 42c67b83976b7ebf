// The program's command line: profiles, comparison and copy without a display, over the same
// core functions as the window.
#pragma once
#include <string>
#include <vector>

// Exit codes of a command-line call.
enum CliExit : int {
    kExitInStep = 0,      // in step, or everything copied
    kExitDifferences = 1, // --compare found differences; --versions found no version
    kExitUsage = 2,       // arguments, profile or configuration, a folder that cannot be read
    kExitPartial = 3,     // something failed: a read or write error, a medium gone, a stop
    kExitRefused = 4,     // refused before copying anything
    kExitLeftToDecide = 5, // done, with files left for the user to decide
};

// The exit code of a copy run (--copy, --restore) that went ahead: what failed outweighs what
// is left for the user to decide.
int RunExitCode(bool failed, bool leftToDecide);

// Runs the call that argv (after the language option is taken out) makes; returns the exit
// code. Writes results on stdout, messages on stderr.
int RunCommandLine(int argc, char** argv);

// A message of a command-line call on stderr, after the program's name.
void PrintMessage(const std::string& text);

// While one lives, the first `most` messages of the call are kept as well, for the record of
// the run.
class MessageNotes {
public:
    explicit MessageNotes(std::size_t most);
    ~MessageNotes();
    MessageNotes(const MessageNotes&) = delete;
    MessageNotes& operator=(const MessageNotes&) = delete;
    const std::vector<std::string>& Texts() const { return texts_; }
    void Note(const std::string& text);

private:
    std::size_t most_;
    std::vector<std::string> texts_;
    MessageNotes* outer_;
};
