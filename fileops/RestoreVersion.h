// An old version put back in its file's place on its side.
#pragma once
#include <ctime>

#include "fileops/Versions.h"

// Copies `version`, kept below the side's folder `root`, back to its path there, through the
// same replacement as a copy: the file standing there now is kept as a version of a run of
// its own (named after `now`), and a crash leaves either file whole under the name. Missing
// folders on the way are made. The version itself stays where it is. Throws FileOpError.
void RestoreVersion(const std::string& root, const KeptVersion& version, time_t now);
