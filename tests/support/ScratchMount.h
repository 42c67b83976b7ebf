// A small file system mounted in a test's folder for the length of one test: tmpfs, or an
// exFAT or FAT image. The destructor unmounts it and detaches its loop device. Mounting
// needs root and the tools; where it fails, Error() tells why, for GTEST_SKIP().
#pragma once
#include <string>

class ScratchMount {
public:
    // Fat: the kernel's driver where it is there, else FUSE; FatFuse: FUSE (fusefat) only.
    enum Kind { Tmpfs, Exfat, Fat, FatFuse };

    // Mounts a file system of `kilobytes` at `folder` (created); an image goes beside it.
    ScratchMount(Kind kind, const std::string& folder, int kilobytes);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    const std::string& Point() const { return point_; }

private:
    bool MountImage(Kind kind, int kilobytes);

    std::string point_;
    std::string loop_;
    std::string error_;
    bool mounted_ = false;
};
