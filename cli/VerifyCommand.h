// --verify, and the reading back of a copy's targets (--copy ... --verify): the contents of
// file pairs compared byte for byte, with the terminal's progress line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CliOptions;

// --verify NAME: walks the profile's pair as --compare does and compares the contents of the
// pairs it calls equal; a pair of the same time but another size ("<>") differs without being
// read. Writes "!= path" for a pair that differs and "!! path" for one that cannot be read
// (the reason on stderr). Returns the exit code: 0 all equal, 1 differences, 2 a folder could
// not be read, 3 a file could not be read or the run was stopped.
int RunVerify(const CliOptions& Options);

// Reads the targets of a copy back from the medium, not from the cache, and compares each
// with its source; a source that is a link is compared by its text with the target, which must
// be a link too. Names each one that differs or cannot be read on stderr, below fromRoot.
// Returns how many did. Stops between files on StopRequested.
std::size_t VerifyCopiedFiles(const std::vector<std::string>& Sources, const std::vector<std::string>& Targets,
                              const std::vector<std::uint64_t>& Sizes, const std::string& FromRoot, bool ShowLine);
