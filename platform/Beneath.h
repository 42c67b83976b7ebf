// Opening a path below a side's folder without following a symbolic link at any level. A
// backup medium others can write to (a shared stick, a network share) may hold links; a path
// below the side's folder must never lead out of it through one. The side's folder itself may
// be reached through links: only what lies below it is resolved without them.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileUtil.h"

// Opens `rel` (names separated by '/') below the folder open as `baseFd`, as openat() would with
// `flags` and `mode`, but no component may be a symbolic link (ELOOP) and none may be ".." or
// lead out of the folder (EXDEV). An empty `rel` (or ".") opens the folder itself. Returns the
// descriptor (close-on-exec), or -1 with errno set.
int OpenBeneath(int baseFd, std::string_view rel, int flags, mode_t mode = 0);

// The same by a walk, one component after another with O_NOFOLLOW: what OpenBeneath() does
// where the kernel cannot resolve beneath a folder itself.
int OpenBeneathByWalk(int baseFd, std::string_view rel, int flags, mode_t mode = 0);

// The folder that holds `rel` below `baseFd`, opened as a handle (O_PATH) for calls relative to
// it, and the last component's name in `name`: the entry itself is then created, replaced or
// removed relative to that folder, so a link standing at the name is replaced, never followed.
// -1 with errno set where the folder cannot be reached without a link.
int OpenParentBeneath(int baseFd, std::string_view rel, std::string& name);

// Opens the folder `base` (following links, as the user chose it) and `rel` below it as above.
// Throws std::system_error (FileUtil's form, naming base + "/" + rel) on failure.
Fd OpenBelow(const std::string& base, std::string_view rel, int flags, mode_t mode = 0);

// Opens `rel` below the folder `base` as OpenBelow() does, with one call where the kernel can
// resolve the whole path without a link (base reached without one). Returns the descriptor
// (close-on-exec), or -1 with errno set.
int OpenBelowPath(const std::string& base, std::string_view rel, int flags, mode_t mode = 0);

// Creates the folders of `rel` below the folder open as `baseFd` that are missing (0777 less
// the umask), one after another, without following a link at any level: a link where a folder
// should be answers ELOOP, a file there ENOTDIR. Returns a handle (O_PATH) of the last folder,
// or -1 with errno set.
int MakeFoldersBeneath(int baseFd, std::string_view rel);
