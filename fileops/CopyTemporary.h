// One file of a copy written to a temporary name in the target's folder, complete but not yet
// in place: the caller flushes it to the medium and only then renames it over the target, so
// no name of a copied file shows on the medium before its bytes are there.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileUtil.h"

// A copy written to its temporary name. The descriptor stays open and holds an exclusive
// lock on the file until it is renamed or removed, so that no other copy takes it for a
// leftover.
struct PendingCopy {
    Fd file;               // for a link: its folder open for reading, through which it is flushed
    std::shared_ptr<const Fd> folder; // the target's folder, reached without following links
    std::string temporary; // its name in `folder`; empty for a new file that has no name yet
    std::string name;      // the target's name in `folder`
    std::string target;    // the target's full path, as the list names it
    dev_t device = 0;
    std::uint64_t bytes = 0;
    int timesError = 0; // errno when the times could not be set, the copy itself being whole
    time_t mtime = 0;   // the modification time it was given
    bool replaces = false; // an old file stood under the target's name when this was written
    bool link = false;     // a symbolic link, not a file
    // Where the replaced file is kept as a version; none kept without it.
    std::shared_ptr<const Fd> keepOld;
    // The disk it was written through; it is flushed, named or removed through the same.
    Disk* disk = &SystemDisk();
};

// Gives a flushed copy its target's name: a temporary file is renamed over it (the old file
// kept in `keepOld` first where that is given), a file without a name is linked in (and fails
// where the name has come meanwhile). 0 or the errno.
int PutInPlace(PendingCopy& copy);
// Removes a copy that does not go in place.
void Discard(PendingCopy& copy);

// The target folders a copy writes into: each is looked at once, when the copy first writes
// into it. Leftover temporary files of an interrupted copy are removed then (never one that
// another copy still holds locked), and the names are kept to see whether the medium holds a
// target under its own exact spelling.
class TargetFolders {
public:
    // Target folders are then reached from the side's folder `root` without following any
    // link below it. False (errno set) where the root cannot be opened.
    bool SetRoot(const std::string& root) { return handle_.SetRoot(root); }
    // The exact names of `folder` as far as this copy knows them; lists the folder (and
    // removes leftovers) the first time.
    std::unordered_set<std::string>& Enter(const std::string& folder);
    // `name` now stands in `folder` (a rename of this copy put it there).
    void Add(const std::string& folder, const std::string& name);
    // The spelling under which the medium holds `name` of `folder` when it finds the name but
    // not under these exact bytes (a file system that folds case, or trailing dots and blanks);
    // empty when it holds the exact name or nothing. `found`, where given, is what lstat says
    // of the path.
    std::string OtherSpelling(const std::string& folder, const std::string& name,
                              const struct stat* found = nullptr);

    // An open handle of `folder` for calls relative to it, so that each file does not walk
    // the whole path again; -1 where it cannot be opened. The list goes through one folder
    // after another: only the last one asked for stays open.
    int Handle(const std::string& folder) { return handle_.Get(folder); }
    // The last Handle, kept open by its holder after the next folder is asked for.
    std::shared_ptr<const Fd> SharedHandle() const { return handle_.Shared(); }
    // The file system of the folder of the last Handle that could be opened.
    dev_t HandleDevice() const { return handle_.Device(); }
    // Why the last Handle could not be opened.
    int HandleError() const { return handle_.Error(); }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> folders_;
    FolderHandle handle_;
};

// A key under which names meet that a FAT or exFAT medium may keep as one entry: ASCII case,
// trailing dots and blanks, and every non-ASCII character counted alike, so the key rather
// brings too many names together than too few.
std::string LooseNameKey(const std::string& name);
// The same for each name of a path.
std::string LoosePathKey(const std::string& path);

// Whether the medium finds `rel` (a relative path of names) below `folder` while one of its
// names is not listed under these exact bytes: it folds that name onto another entry.
bool FoldedOnMedium(const std::string& folder, const std::string& rel);

// The reason given for a target that the medium holds as `found` when the copy meant `wanted`.
std::string CollisionReason(const std::string& wanted, const std::string& found);

// Whether the user may write `path` (false where it does not exist).
bool MayWrite(const std::string& path);

// What a copy is refused with when its source changed while it was read.
std::string ChangedDuringCopyText();
// What a copy is refused with when a folder on the way to its source is a symbolic link.
std::string LinkOnTheWayText();

// Thrown from `betweenBlocks` to abandon the file in hand; its temporary file is removed.
struct CopyAbandoned {};

// Writes `from` to a new temporary file beside `to` (a file without a name where the target is
// new and the file system has them: a crash then leaves nothing behind) and gives it the
// target's attributes: the source's modification time in whole seconds (also as access time);
// for a replaced target, as far as the medium allows, the old file's owner, permission bits,
// ACL and extended attributes. A symbolic link at `from` becomes a link with the same target
// text under a temporary name, its time set where the medium can. The source's folder is
// reached as `sources` reaches it (with a root: without following a link below it), the
// target's as `folders` reaches it, and a link at `to` is replaced, never written through.
// Refuses a source that is neither a regular file nor a link, or whose folder is reached only
// through a link (LinkOnTheWayText), an existing target that is a folder or that the user may
// not write, and a target that the medium holds under another spelling, before any byte is
// written; and a source that changed while it was read (ChangedDuringCopyText: another file
// under its name, or its size, modification or change time moved, see SameFileState). On
// refusal nothing is left behind. `betweenBlocks` is called between blocks with the bytes of
// this file written so far. Its file-system calls go through `disk`, and so do those of the
// copy's flush, naming or removal.
// Throws FileOpError on refusal ("Fehler beim Kopieren von", `from`, the system's reason and
// errno, or a text of ours where the errno alone would mislead: a name that the medium holds
// in another spelling, a source that changed), and CopyAbandoned where `betweenBlocks` throws it.
void WriteTemporaryCopy(const std::string& from, const std::string& to, FolderHandle& sources,
                        TargetFolders& folders, const std::function<void(std::uint64_t)>& betweenBlocks,
                        PendingCopy& out, Disk& disk = SystemDisk());
