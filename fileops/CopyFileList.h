// The copy of a list of files from one side to the other, and the copy of one file that never
// damages what it replaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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
};

// Copies the regular file `from` (a link to one is followed) to `to`. The bytes go into a new
// temporary file in the target's folder, which is flushed to the medium and then renamed over
// `to`, so a failure or a crash at any moment leaves the old target or the complete new one.
// An existing target passes its permission bits, owner, ACL and extended attributes to the new
// file as far as the medium keeps them (never failing the copy for them); a new target gets
// 0666 less the umask. Both times become the source's modification time in whole seconds,
// where the medium lets us set them. An existing target the user may not write is refused, and
// so is a target that the medium holds under another spelling of its name. A link at `to` is
// followed: the file it points to is replaced. `betweenBlocks` is called between blocks of a
// large file. 0 when done, else the errno of the failure.
int CopyFileReplacing(const std::string& from, const std::string& to,
                      const std::function<void()>& betweenBlocks = {});

// Copies sources[i] to targets[i] in list order while `view` shows the path of each file, lets
// its events run between files (and about every 50 ms within a large one) and shows the figures
// after each file and, by its bytes written, after each block of a large one. Files are written in groups to temporary names, each group flushed to the
// medium at once and only then named, in list order, so no copied name shows on the medium
// before its bytes are there. A group is flushed and named while the next one is written; the
// copy waits for it (through view.RunBlocking) only where the next one is written first. Clears ProgressCancelled first and starts no
// file once it is set; the file being copied and its group are still finished. Missing target
// folders are created with their parents; with settings.AllowOverwriteWP a target the user may
// not write gets its owner's write bit first. When the list ends (done, cancelled or failed)
// each target file system is synced once before the view is hidden; files whose times could
// not be set are then reported once in an error box. Returns true when the list was gone
// through or cancelled; the first failure ends the run and is thrown as FileOpError. `sizes`,
// index by index with the lists, are the sources' sizes for the figures where the caller has
// looked them up already (the check before the copy); without them each source is looked at.
bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view, const CopySettings& settings,
                  const std::vector<std::uint64_t>& sizes = {});
