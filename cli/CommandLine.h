// The program's command line: profiles, comparison and copy without a display, over the same
// core functions as the window.
#pragma once
#include <string>
#include <vector>

#include "platform/ExitCodes.h"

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
