// A copy that would replace most of the files in the folders it writes into is unusual (after
// malware, or with a wrong date on the computer): it is asked about, or refused, before the
// first byte.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct MassChange {
    std::size_t Replaced = 0; // targets that exist as files, retired files among them
    std::size_t Retired = 0;  // of those, the files a mirror retires
    std::size_t Existing = 0; // files in the folders holding the targets (not their subfolders)
    // At least 20 files replaced, and more than half of those that exist there.
    bool Unusual() const { return Replaced >= 20 && 2 * Replaced > Existing; }
};

// Counts for a copy into `targets` that retires `retired` (a mirror's files only on the target,
// full paths): a retired file counts as a replaced one, its folder as one the copy writes into.
// Folders that cannot be read count what could be seen.
MassChange LookForMassChange(const std::vector<std::string>& targets, const std::vector<std::string>& retired = {});

// The figures and why they are unusual; `versionsFolder` is where the old files are kept,
// empty where none are.
std::string MassChangeText(const MassChange& change, const std::string& versionsFolder);
// The question that follows it in the window.
std::string QuestMassChange();
