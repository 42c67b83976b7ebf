// How the window names a kept copy run: its moment, and what it changed.
#pragma once
#include <ctime>
#include <string>

#include "fileops/RunState.h"

// A run's moment in local time with its seconds, "dd.mm.yyyy hh:mm:ss": two runs of one minute
// stay apart.
std::string RunTimeText(time_t when);
// "12 neu, 3 ersetzt, 5 ins Versionsarchiv, 2 verschoben"; a run made before runs kept a record
// says that it lists no new files.
std::string RunCountsText(const RunCounts& counts);
