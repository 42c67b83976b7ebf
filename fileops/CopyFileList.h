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

#include "fileops/ProgressView.h"

// What the caller decides for a copy; the window passes its options, so the routine reads no
// window state.
struct CopySettings {
    // A target the user may not write gets its owner's write bit before it is replaced.
    bool AllowOverwriteWP = false;
    // The most files written before they are flushed and named together (fewer where the
    // process may not hold that many open).
    std::size_t GroupFiles = 16384;
    // The sides' folders. Below TargetRoot every target folder is reached and made without
    // following a link, and the copy notices when the medium under it goes away; without it
    // each target's folder is the top. Files not copied are named below SourceRoot.
    std::string SourceRoot;
    std::string TargetRoot;
    // With a TargetRoot: every replaced file is kept as a version below it, and when the run
    // ends the versions older than this many days go (0: none kept, all go). Without a value
    // the routine neither keeps nor removes versions.
    std::optional<int> KeepVersionDays;
    // The run's time, which names its versions folder; now where 0.
    time_t RunTime = 0;
};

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
// it cannot be). 0 when done, else the errno of the failure.
int CopyFileReplacing(const std::string& from, const std::string& to,
                      const std::function<void()>& betweenBlocks = {}, class VersionRun* versions = nullptr);

// Copies sources[i] to targets[i] in list order while `view` shows the path of each file, lets
// its events run between files (and about every 50 ms within a large one) and shows the figures
// after each file and, by its bytes written, after each block of a large one. A source that
// is a symbolic link is copied as a link. Files are written in groups to temporary names, each
// group flushed to the medium at once and only then named, in list order, so no copied name
// shows on the medium before its bytes are there. A group is
// flushed and named while the next one is written; the copy waits for it (through
// view.RunBlocking) only where the next one is written first. The caller clears
// ProgressCancelled; no file starts once it is set, and a file in hand larger than one block
// is abandoned (the group before it is still finished). Missing target folders are created
// with their parents; with settings.AllowOverwriteWP a target the user may not write gets its
// owner's write bit first. A file that cannot be copied is passed over and the list goes on;
// a full or read-only medium, or one that went away, ends the run. When the list ends each
// target file system is synced once before the view is hidden; files whose times could not be
// set are then reported once in an error box. Returns true when every file was copied or the
// run was cancelled; else throws FileOpError: the files passed over with their reasons (the
// first ten), after what ended the run where something did, or the medium that went away
// (MediumGone). `sizes`, index by index with the lists, are the sources' sizes for the figures
// where the caller has looked them up already (the check before the copy); without them each
// source is looked at. With settings.KeepVersionDays each replaced file is kept as a version
// (see Versions.h); a versions folder that cannot be made ends the run before the file it was
// for replaces anything, and old versions are removed when the run ends.
bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view, const CopySettings& settings,
                  const std::vector<std::uint64_t>& sizes = {});
