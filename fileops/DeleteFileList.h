// The deletion of a list of files into the desktop trash.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "fileops/OperationContext.h"

// Moves paths[i] into the trash (MoveToTrash) in list order while context.Progress shows the
// path of each file, lets its events run between files and, after each, the figures (files
// done of all, as files and as work). Stops before the next file once context.Cancel is
// requested (the caller resets it); the file shown is still moved. An empty path is passed
// over. With Settings.SourceRoot (the side's folder) each path is resolved below it without
// following a link (MoveToTrash). Returns how many files it moved when the list was gone
// through or cancelled.
// Throws FileOpError: a file that cannot be moved (also one that is gone meanwhile) ends the
// run with ("Fehler beim Löschen von", the path that still stands, the system's reason), and
// an error of the trash routine itself ends it with its own; either counts the files before
// it as done of the list's size.
std::size_t DeleteFileList(const std::vector<std::string>& paths, const OperationContext& context);
