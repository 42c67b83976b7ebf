// The deletion of a list of files into the desktop trash.
#pragma once
#include <string>
#include <vector>

#include "fileops/ProgressView.h"

// Moves paths[i] into the trash (MoveToTrash) in list order while `view` shows the path of
// each file, lets its events run between files and, after each, the figures (files done of
// all, as files and as work). Clears ProgressCancelled first and stops before the next file
// once it is set; the file shown is still moved. An empty path is passed over. Returns true
// when the list was gone through or cancelled. A file that cannot be moved (also one that is
// gone meanwhile) ends the run with FileOpError("Fehler beim Löschen von", the path that
// still stands, the system's reason), and an error of the trash routine itself ends it with
// that FileOpError; either counts the files before it as done of the list's size. With `below`
// (the side's folder) each path is resolved below it without following a link (MoveToTrash).
bool DeleteFileList(const std::vector<std::string>& paths, TProgressView& view, const std::string& below = {});
