// The copy of a list of files from one side to the other, and the copy of one file that never
// damages what it replaces.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fileops/ProgressView.h"

// Copies the regular file `from` (a link to one is followed) to `to`. The bytes go into a new
// temporary file in the target's folder, which is renamed over `to` only when every byte is
// written, so a failure part way leaves an existing target as it was and removes the temporary
// file. An existing target passes its permission bits (and, where allowed, its owner) to the
// new file; a new target gets 0666 less the umask. Both times become the source's modification
// time in whole seconds. A replaced target's content is flushed to the medium before the
// rename, so a crash leaves the old or the new file. An existing target the user may not write
// is refused. A link at `to` is followed: the file it points to is replaced. `betweenBlocks`
// is called between blocks of a large file. False on any failure.
bool CopyFileReplacing(const std::string& from, const std::string& to,
                       const std::function<void()>& betweenBlocks = {});

// Copies sources[i] to targets[i] in list order while `view` shows the path of each file and
// lets its events run between files (and about every 50 ms within a large one). Clears
// ProgressCancelled first and stops before the next file once it is set; the file being copied
// is still finished. Missing target folders are created with their parents; with
// Options->AllowOverwriteWP a target the user may not write gets its owner's write bit first.
// When the list ends (done, cancelled or failed) each target file system is synced once
// before the view is hidden. Returns true when the list was gone through or cancelled; the
// first failure ends the run and is thrown as std::runtime_error with the text to show.
bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view);
