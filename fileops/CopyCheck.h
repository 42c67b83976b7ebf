// The check of a copy list before its first byte is copied: does each target file system have
// room for it, and can it take every file (size limit, names)? The window asks its questions
// from the result, the command line stops on it; neither copies a file the check refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FileOpSettings;

// The room one target file system has for the list.
struct TargetSpace {
    std::string Medium;       // its mount point
    std::uint64_t Needed = 0; // bytes the list needs there at its fullest, in whole blocks
    std::uint64_t Free = 0;   // bytes free for the user
    bool Fits() const { return Needed <= Free; }
};

// A file the target file system cannot take.
struct RefusedFile {
    enum Cause { TooLarge, BadName, Link };
    std::size_t Index; // into the copy lists
    Cause Why;
};

struct CopyCheckResult {
    std::vector<TargetSpace> Targets; // one per target file system, in list order
    std::vector<RefusedFile> Refused; // in list order
    // Each source's size as the check found it, index by index with the lists (0 where it
    // is no regular file); the copy's figures take them from here.
    std::vector<std::uint64_t> Sizes;

    bool SpaceFits() const;
};

// Looks at sources[i] → targets[i] as the copy would do it: one stat per source and per
// target, the target folders that exist once. A replaced file needs its growth, a new file
// its size, a folder to be created one block; as every replaced file is written in full
// beside the old one before it takes its place, the need is the list's peak, in list order.
// Refused files (larger than the target file system's limit, or a name of a file or folder
// to be created that it cannot store) are left out of the need. Entries the copy will fail
// on anyway (source gone, target a folder) are passed over.
// With `targetRoot`, the side's folder of the targets, a target is looked at without following
// a link below it, as the copy reaches it. A source that is a symbolic link needs no room and
// is refused where the target file system cannot store links (FAT, exFAT). With
// `keepsVersions` a replaced file frees nothing (it is kept as a version): it needs the new
// file's whole size.
CopyCheckResult CheckCopyLists(const std::vector<std::string>& sources,
                               const std::vector<std::string>& targets, const std::string& targetRoot = {},
                               bool keepsVersions = false);

// The same for an operation's settings: its TargetRoot, and whether it keeps versions.
CopyCheckResult CheckCopyLists(const std::vector<std::string>& sources,
                               const std::vector<std::string>& targets, const FileOpSettings& settings);

// Whether FAT and exFAT can store `name` (one name, no "/"): valid UTF-8, none of
// " * : < > ? \ |, no control character, no trailing dot or blank.
bool FatCanStoreName(const std::string& name);

// Removes the refused files' entries from a list that goes index by index with the copy lists.
template <class T>
void DropRefusedEntries(const CopyCheckResult& check, std::vector<T>& list)
{
    std::vector<bool> refused(list.size(), false);
    for (const RefusedFile& r : check.Refused)
        if (r.Index < refused.size())
            refused[r.Index] = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!refused[i]) {
            if (kept != i)
                list[kept] = std::move(list[i]);
            ++kept;
        }
    list.resize(kept);
}

// Removes the refused files from both lists.
void DropRefused(const CopyCheckResult& check, std::vector<std::string>& sources,
                 std::vector<std::string>& targets);

// What the user is told: the media that are short of room with both figures, and the
// refused files (the first ten, then how many more), each by its source path below fromRoot.
std::string ShortSpaceText(const CopyCheckResult& check);
std::string RefusedFilesText(const CopyCheckResult& check, const std::vector<std::string>& sources,
                             const std::string& fromRoot);
// The questions that follow them.
std::string QuestCopyAnyway();
std::string QuestCopyOthers();

// A byte count as the user reads it: whole MB below a GB, else GB with one decimal (1 MB =
// 10^6 bytes), with the locale's separators; rounded up, or down with roundDown.
std::string MegabyteText(std::uint64_t bytes, bool roundDown = false);
