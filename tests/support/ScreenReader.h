// UI tests under a screen reader: a session bus of the run's own with the desktop's
// accessibility bus, and the small reader of tests/support/screen_reader.py listening on it.
// A test main calls RunInOwnSession first, then StartReader before the toolkit starts.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace screenreader {

// Outside the session: runs this program again inside a session bus of its own and gives its
// exit code. Inside it, or where the machine lacks the accessibility stack, -1: the caller
// goes on (Why() then says what is missing).
int RunInOwnSession(int argc, char** argv);
// Why there is no reader, or "" when there is one.
const std::string& Why();

// Inside the session: switches the toolkit's accessibility on and starts the reader. With
// `serve` it answers Ask as well.
void StartReader(bool serve = false);
void StopReader();
bool Running();
pid_t Pid();
// What the reader read of every window so far, one name a line.
std::string Transcript();
// Asks the serving reader one question (see screen_reader.py) and gives its one-line JSON
// answer, "" when none came within timeoutMs. The toolkit's events keep running meanwhile, so
// that the program can answer the reader's own questions.
std::string Ask(const std::string& question, int timeoutMs = 20000);

// From an answer: the list of strings under key, the number under key (NaN where missing).
std::vector<std::string> Strings(const std::string& answer, const std::string& key);
double Number(const std::string& answer, const std::string& key);

} // namespace screenreader
