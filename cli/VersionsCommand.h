// The command line's list of the old versions a side keeps.
#pragma once
#include <string>

struct CliOptions;

// Lists the versions of the profile's right side (the left with --left), narrowed to a path
// where one is given: "<run>  <size in bytes>  <path>", one a line, the newest run first.
// With --runs, the side's copy runs instead, the newest first, one a line: "<run>  <n> neu,
// <n> ersetzt, <n> ins Versionsarchiv, <n> verschoben" (a run of an earlier release, which
// kept no record, says so and gives the replaced files only).
// Returns kExitInStep with versions (runs) listed, kExitDifferences with none.
int ListVersionsCommand(const CliOptions& o);

// The path the user gave, below the side's folder `side`: "." and empty names dropped, an
// absolute path taken below the side's folder; ".." is refused, as anything outside the side
// (CliUsageError).
std::string PathBelowSide(const std::string& given, const std::string& side);
