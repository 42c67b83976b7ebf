// What a mirror may retire, decided before the first change. A source that shows nothing
// (emptied, unreadable, or a mount point whose medium is absent) would otherwise empty the
// backup; a folder that one side could not read would look as if its content were gone.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct MirrorGuardInput {
    // The side the copy reads from.
    std::string SourceRoot;
    // Folders that could not be read on either side, as paths below the sides' folders (a '/'
    // after the name is allowed): where the walk, or the window's opening of every folder,
    // passed over a pair or opened it with one side only.
    std::vector<std::string> Unread;
    // The table of where media are mounted (fstab's form).
    std::string MountPlaces = "/etc/fstab";
};

struct MirrorGuard {
    // The entries of the retire list that may go, in its order.
    std::vector<std::string> Retire;
    // How many of the list stay, and why, for the user; empty where none stay.
    std::size_t Kept = 0;
    std::string Reason;
};

// Sieves `retire` (paths below the target side's folder, as RetireEntries takes them): nothing
// goes where the source folder is empty, cannot be read, or lies at or below a mount place of
// the table where no medium is mounted; nothing goes at, below or above a folder of
// input.Unread. The source's versions folder and a copy's own temporaries do not count as
// content.
MirrorGuard GuardRetiring(const std::vector<std::string>& retire, const MirrorGuardInput& input);
