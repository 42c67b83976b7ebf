// The medium a profile's right folder lies on: the mount that holds the folder, and whether
// that is a medium that comes and goes or a part of the computer's own disk.
#pragma once
#include <string>

// The mount point of the mount that holds the existing folder `folder`; empty where the
// folder cannot be asked.
std::string MountPointOf(const std::string& folder);

// Whether a mount at `mountPoint` is part of the computer itself: the root, the system's own
// folders, or the mount that holds the home folder `home`. Everything else is a medium.
bool IsOwnDiskMount(const std::string& mountPoint, const std::string& home);

// The mount point of the medium that holds `folder`; empty where the folder is on the
// computer's own disk or cannot be asked.
std::string MediumOf(const std::string& folder);

// Whether something is mounted at `mountPoint` now.
bool IsMounted(const std::string& mountPoint);
