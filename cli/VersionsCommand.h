// The command line's list of the old versions a side keeps.
#pragma once

struct CliOptions;

// Lists the versions of the profile's right side (the left with --left), narrowed to a path
// where one is given: "<run>  <size in bytes>  <path>", one a line, the newest run first.
// Returns kExitInStep with versions listed, kExitDifferences with none.
int ListVersionsCommand(const CliOptions& o);
