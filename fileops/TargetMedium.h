// The target side's medium while an operation writes to it: whether it is still there, and
// which errors end a run rather than one file.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/FileUtil.h"

// The side's folder as the operation found it: while the same folder stands under its path,
// the medium is there. A pulled stick, or a medium unmounted (lazily too), shows as the path
// gone or leading to another folder.
class TargetMedium {
public:
    explicit TargetMedium(const std::string& path);
    const std::string& Path() const { return path_; }
    int Handle() const { return fd_.get(); }
    // Whether the medium went away, judged by `error` where no side's folder is known.
    bool Gone(int error = 0) const;

private:
    std::string path_;
    Fd fd_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Errors after which nothing later can be written either: a full or read-only medium.
bool EndsTheRun(int error);

// "Der Datenträger %s ist nicht mehr erreichbar." for the medium at `medium`.
std::string MediumGoneText(const std::string& medium);
