// The text of the box that reports a failed file operation, for the window and the command
// line alike.
#pragma once
#include <string>

#include "platform/FileOpError.h"

enum class FileOpKind { Copy, Delete };

// The heading on the first line, the path on the next, the reason on a line of its own, and,
// when a list of several files stopped part way, how many were done and how many not:
// "312 von 2.237 Dateien kopiert; die übrigen 1.925 nicht." (numbers grouped by the locale).
std::string FileOpErrorText(const FileOpError& error, FileOpKind kind);
