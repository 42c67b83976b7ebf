// What one copy run changed on a side, beside the versions it kept: the paths it added, the
// ones it retired into its versions folder and the ones it moved on the medium. Together with
// the versions (what it replaced) the record lets the state of the side after any kept run be
// rebuilt. It lies in the run's folder under the versions folder's own name, which no path of
// the side can take (the side's top never lists that name).
//
// The file is text, one entry a line after a first line that names the format and its
// version: "added\t<path>", "retired\t<path>", "moved\t<from>\t<to>", each path below the
// side's folder with "%", tabs, line breaks and every other control byte written as "%XX", so
// any name fits. A crash may leave a torn last line; it is read up to its last whole line.
#pragma once
#include <sys/types.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileUtil.h"

// The record's name in its run folder.
inline constexpr std::string_view kRunRecordName = ".kelvaron-versions";

// A run's record being written. Entries are noted (from any thread) and go into the file with
// Write or Flush: an entry must be on the medium before the change it tells of shows there.
class RunRecord {
public:
    RunRecord() = default;
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // Makes the record in the run folder open as `runFolder` (the first time only) and puts its
    // first line on the medium; 0 or the errno.
    int Open(int runFolder);
    bool IsOpen() const { return file_.get() >= 0; }

    // `path` (below the side's folder) is new on the side with this run.
    void Added(const std::string& path);
    // `path`, a file, link or folder, left the side into the run's versions folder.
    void Retired(const std::string& path);
    // What stood at `from` now stands at `to`, renamed on the medium.
    void Moved(const std::string& from, const std::string& to);

    // Writes the entries noted so far into the file, without waiting for the medium: for a
    // caller whose own flush of the medium follows (a group of copies). 0 or the errno; the
    // entries stay noted on failure.
    int Write();
    // Writes them and waits until they are on the medium: before a change that no other flush
    // precedes. 0 or the errno.
    int Flush();
    // The file, for a caller that flushes it with its own files; -1 before Open.
    int Descriptor() const { return file_.get(); }
    dev_t Device() const { return device_; }

private:
    void Note(std::string line);
    int WriteLocked();

    std::mutex mutex_;
    Fd file_;
    dev_t device_ = 0;
    std::string pending_;
};

// What a run's record says. A run made before records were kept has none (Present false): it
// counts as having added, retired and moved nothing.
struct RunRecordContent {
    bool Present = false;
    std::vector<std::string> Added, Retired;
    std::vector<std::pair<std::string, std::string>> Moved; // from, to
};

// Reads the record of the run folder open as `runFolder` (`path` for messages). Throws
// std::system_error naming it where it cannot be read or is of a later format.
RunRecordContent ReadRunRecord(int runFolder, const std::string& path);

// The record's text of one path, and back (false for text that no record writes).
std::string RecordPathText(const std::string& path);
bool ParseRecordPathText(std::string_view text, std::string& path);
