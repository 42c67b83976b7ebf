// Replacing a file's content without ever leaving a half-written file behind.
#pragma once
#include <string>

// Writes data to "<path>.tmp" in the same folder, flushes it to disk and renames it over path.
// An existing file keeps its permission bits; a symbolic link at path is followed, so the file
// it points to is replaced. On failure the old file is untouched, the temporary file removed,
// and std::runtime_error("<path>: <system message>") is raised.
void WriteFileAtomic(const std::string& path, const std::string& data);
