// A fresh home folder (and so a fresh trash) for each trash test, and small readers of what
// ends up in the trash.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/Disk.h"
#include "platform/FileOpError.h"

class TrashFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveEnv("HOME", savedHome_);
        SaveEnv("XDG_DATA_HOME", savedData_);
        home_ = std::make_unique<TempDir>();
        setenv("HOME", home_->path().c_str(), 1);
        setenv("XDG_DATA_HOME", (home_->path() + "/.local/share").c_str(), 1);
    }
    void TearDown() override
    {
        RestoreEnv("HOME", savedHome_);
        RestoreEnv("XDG_DATA_HOME", savedData_);
        home_.reset();
    }

    const std::string& Home() const { return home_->path(); }
    std::string Trash(const std::string& rel = {}) const
    {
        return home_->path() + "/.local/share/Trash" + (rel.empty() ? "" : "/" + rel);
    }

private:
    static void SaveEnv(const char* name, std::optional<std::string>& slot)
    {
        const char* v = std::getenv(name);
        slot = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void RestoreEnv(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }

    std::unique_ptr<TempDir> home_;
    std::optional<std::string> savedHome_, savedData_;
};

// A fresh folder on another file system than `near`, for moves that cannot rename: in /dev/shm
// when that lies apart, else (or with mountOwn) on a tmpfs of `size` mounted for the test,
// which needs root. When neither works, path() is empty and reason() says why.
class OtherFileSystem {
public:
    OtherFileSystem(const std::string& near, bool mountOwn = false, const char* size = "64m");
    ~OtherFileSystem();
    OtherFileSystem(const OtherFileSystem&) = delete;
    OtherFileSystem& operator=(const OtherFileSystem&) = delete;

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
    bool mounted_ = false;
};

// One line per entry below `root` (root itself as "."), sorted: relative path, kind, permission
// bits, and for a file its content and modification time, for a link its target. Links are
// never followed.
std::vector<std::string> DescribeTree(const std::string& root);
// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> Names(const std::string& folder);
bool Exists(const std::string& path);

// The error with which a move into the trash (MoveToTrash) failed; none when the item is in the
// trash.
std::optional<FileOpError> TrashRefusal(const std::string& path, const std::string& below = {},
                                        Disk& disk = SystemDisk());

// Makes the entries of `folder` impossible to add, remove or rename (on) or possible again
// (off): read-only for a user, immutable for root, who may write anything else. False when the
// file system cannot make it so.
bool Protect(const std::string& folder, bool on);
