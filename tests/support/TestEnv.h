// Every test process runs with HOME, XDG_CONFIG_HOME, TEMP, TMP and TMPDIR pointing into one
// fresh temporary folder, so no test touches the user's files, trash or message channel.
#pragma once
#include <string>

namespace testenv {

// Creates the folder and sets the variables; called by the test mains before any test.
void Setup();
// Removes the folder; called by the test mains at exit.
void TearDown();
// The process's temporary root (contains home/, config/ and tmp/).
const std::string& Root();
const std::string& Home();

} // namespace testenv
