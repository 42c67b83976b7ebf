// Folders that are views of the running system rather than files on a medium: /proc, /sys,
// /dev and the like. Reading them does not end where a medium's files would (a process's
// memory map, a device that never runs dry), so no side of a comparison or copy lies there.
#pragma once
#include <string>

// Whether the folder `path` (through links) lies on such a file system: known by the type
// statfs gives (proc, sysfs, devpts, debugfs, tracefs, securityfs, cgroup, configfs, pstore,
// bpf, efivarfs, fusectl, mqueue, hugetlbfs, binfmt_misc, autofs, selinuxfs, ...); a devtmpfs,
// which statfs reports as tmpfs, by the mount table's type; and the file system mounted at
// /dev, which in many containers is a plain tmpfs. Other tmpfs folders (/tmp, /dev/shm, a
// RAM disk) are ordinary folders. False where `path` cannot be asked.
bool OnKernelFileSystem(const std::string& path);
