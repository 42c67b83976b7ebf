// The copy of a list of files from one side to the other, and the copy of one file that never
// damages what it replaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fileops/OperationContext.h"

// Why a copy stopped before replacing a file: its versions folder could not be made.
std::string VersionsFolderFailedText();

// Copies the regular file `from` (a link to one is followed) to `to`. The bytes go into a new
// temporary file in the target's folder, which is flushed to the medium and then renamed over
// `to`, so a failure or a crash at any moment leaves the old target or the complete new one.
// An existing target passes its permission bits, owner, ACL and extended attributes to the new
// file as far as the medium keeps them (never failing the copy for them); a new target gets
// 0666 less the umask. Both times become the source's modification time in whole seconds,
// where the medium lets us set them. An existing target the user may not write is refused, and
// so is a target that the medium holds under another spelling of its name. A link at `to` is
// replaced, never written through. `betweenBlocks` is called between blocks of a large file.
// With `versions`, a replaced file is kept as a version of that run (nothing is replaced where
// it cannot be). With `sourceRoot`, `from` is reached below it without following a link.
// Throws FileOpError ("Fehler beim Kopieren von", `from`, the reason and its errno) when the
// copy fails; `to` is then as it was.
void CopyFileReplacing(const std::string& from, const std::string& to,
                       const std::function<void()>& betweenBlocks = {}, class VersionRun* versions = nullptr,
                       const std::string& sourceRoot = {});

// What a copy did: the files named whole on the target and their bytes, the files of the list
// not copied (passed over, or not begun after a Cancel), and its time from start to end.
struct CopyReport {
    std::size_t Copied = 0;
    std::uint64_t Bytes = 0;
    std::size_t NotCopied = 0;
    double Seconds = 0;
};

// Copies sources[i] to targets[i] in list order while context.Progress shows the path of each
// file, lets its events run between files (and about every 50 ms within a large one) and shows
// the figures after each file and, by its bytes written, after each block of a large one. A
// source that is a symbolic link is copied as a link; with Settings.SourceRoot each source is
// reached below it without following a link, and one whose folder has become a link is
// passed over with the reason. Files are written in groups to temporary
// names, each group flushed to the medium at once and only then named, in list order, so no
// copied name shows on the medium before its bytes are there. A group is flushed and named
// while the next one is written; the copy waits for it (through Progress.RunBlocking) only
// where the next one is written first. The caller resets context.Cancel; no file starts once
// it is requested, and a file in hand larger than one block is abandoned (the group before it
// is still finished). Missing target folders are created with their parents; with
// Settings.AllowOverwriteWP a target the user may not write gets its owner's write bit first.
// A file that cannot be copied is passed over and the list goes on; a full or read-only
// medium, or one that went away, ends the run. When the list ends each target file system is
// synced once before the view is hidden; files whose times could not be set are then told
// once through context.Messages. Returns what it did when every file was copied or the run was
// cancelled. `sizes`, index by index with the lists, are the sources' sizes for the figures
// where the caller has looked them up already (the check before the copy); without them each
// source is looked at. With Settings.KeepVersionDays each replaced file is kept as a version
// (see Versions.h); a versions folder that cannot be made ends the run before the file it was
// for replaces anything, and old versions are removed when the run ends.
// Throws FileOpError: the files passed over with their reasons (the first ten), after what
// ended the run where something did, or the medium that went away (MediumGone); its Done, Total
// and Bytes count what was copied by the time the copy returned. `copied`, where given, gets
// the list entries whose targets got their names whole, in list order, whether the copy
// returns or throws: which ones they are, where the counts only say how many. `run`, where
// given, is the versions run the replaced files go into (shared with the run's other phases;
// its time is then the run's); otherwise one of Settings.RunTime.
CopyReport CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                        const OperationContext& context, const std::vector<std::uint64_t>& sizes = {},
                        std::vector<std::size_t>* copied = nullptr, class VersionRun* run = nullptr);
