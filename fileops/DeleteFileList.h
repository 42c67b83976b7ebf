// The deletion of a list of files into the desktop trash.
#pragma once
#include <string>
#include <vector>

#include "fileops/ProgressView.h"

// Moves paths[i] into the trash (MoveToTrash) in list order while `view` shows the path of
// each file and lets its events run between files. Clears ProgressCancelled first and stops
// before the next file once it is set; the file shown is still moved. An empty path is passed
// over. Returns true when the list was gone through or cancelled; a file that cannot be moved
// (also one that is gone meanwhile) ends the run with std::runtime_error("Fehler beim Löschen
// von\n" + path), and an error of the trash routine itself ends it with that error's message.
bool DeleteFileList(const std::vector<std::string>& paths, TProgressView& view);
