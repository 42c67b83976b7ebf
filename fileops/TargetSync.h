// The file systems a copy's targets lie on, each synced once when the list ends, so that the
// renames are on the medium before the dialog goes away.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Disk.h"

class TargetSync {
public:
    // Its calls go through `disk`.
    explicit TargetSync(Disk& disk = SystemDisk()) : disk_(disk) {}
    TargetSync(const TargetSync&) = delete;
    TargetSync& operator=(const TargetSync&) = delete;
    ~TargetSync();

    // Remembers the file system that `folder`, open as `handle`, lies on, once per file system.
    void AddFileSystemOf(const std::string& folder, int handle);

    // The errno of the first file system whose sync failed and its folder; 0 when all went well.
    int Run(std::string& folder);

private:
    // One target file system: its device, the first folder seen on it and that folder open.
    struct FileSystem {
        dev_t dev;
        std::string folder;
        int fd;
    };
    Disk& disk_;
    std::vector<FileSystem> fileSystems_;
    std::string lastFolder_;
};
