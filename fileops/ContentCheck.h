// The byte-for-byte comparison of file pairs that the comparison by time and size calls
// equal: it finds a copy whose bytes changed on the medium while its time and size stayed.
//
// Both sides are read at once, one reader thread per side, by direct reads many in flight
// where the file system takes them, else through the cache in large blocks announced as
// sequential, their pages dropped behind the reader: a long check does not push the user's own
// files out of the cache. A pair stops being read at its first block that differs.
// Toolkit-free: cancel and progress are the caller's context, results a callback.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileops/OperationContext.h"

struct ContentPair {
    std::string Left;
    std::string Right;
    // The size the comparison saw, for the figures only.
    std::uint64_t Size = 0;
    // The comparison found two files of the same time but another size (DiffersBySize): the
    // pair differs, and is not read.
    bool SizeDiffers = false;
    // The path the progress names for the pair; Left where empty (Left a path to read by, not
    // one to show).
    std::string Shown;
};

enum class ContentResult {
    Equal,
    Differ,     // the bytes differ (or the lengths, the file having changed since it was listed)
    Unreadable, // a side could not be read to its end, or changed while it was read
};

struct ContentOutcome {
    ContentResult Result = ContentResult::Equal;
    // Unreadable: the path that failed and the reason, in the user's language.
    std::string Path;
    std::string Reason;
};

struct ContentCheckSettings {
    // Bytes per read, and blocks a reader may be ahead of the comparison (per side): together
    // they bound the memory, 2 × (BlocksAhead + 2) × BlockSize.
    std::size_t BlockSize = 1 << 20;
    std::size_t BlocksAhead = 6;
    // Read what the medium holds on the right side, not pages still cached from writing it
    // (after a copy's flush): direct reads do so anyway; a right file read through the cache
    // has its clean pages dropped first.
    bool DropRightCacheFirst = false;
    // Called by a reader after each block it read: a test changes a file there.
    std::function<void(std::size_t pair, bool right, std::uint64_t offset)> AfterBlockRead;
};

struct ContentSummary {
    std::size_t Checked = 0; // pairs read to a result
    std::size_t Differ = 0;
    std::size_t Unreadable = 0;
    bool Cancelled = false;
};

// Compares the pairs in list order; OnResult gets each pair's index and outcome as soon as it
// is known, in list order. A pair that cannot be read is an outcome, never a reason to stop.
// Every pair counts as checked, also one whose sizes differ. After the context's Cancel no pair
// starts; the one in hand is finished. The context's progress names each pair before it is
// read and, after each pair and each block of a large one, shows the pairs done of all and the
// work as the copy counts it (the bytes of one side compared, a pair that stopped early counting
// its whole size once done, and kCopyWorkPerFile for each pair), then lets events run. It is
// neither started nor ended here.
ContentSummary CompareContents(const std::vector<ContentPair>& Pairs, const OperationContext& Context,
                               const ContentCheckSettings& Settings,
                               const std::function<void(std::size_t Index, const ContentOutcome& Outcome)>& OnResult);

// One pair, the same way, with nobody to cancel it or to see its progress.
ContentOutcome CompareFileContents(const std::string& Left, const std::string& Right,
                                   const ContentCheckSettings& Settings = {});

// Puts the pairs into an order that suits the disks: folder by folder (folders in their first
// appearance), and within a folder by the right side's inode number (as the folder's listing
// tells it), which on the usual Linux file systems follows where the files lie; a pair whose
// file is not listed goes to the end of its folder. Returns, for each new position, the pair's
// old index.
std::vector<std::size_t> SortForDisk(std::vector<ContentPair>& Pairs);

// A pair that differs or cannot be read, named below the sides' folders.
struct ContentProblem {
    std::string Path;
    ContentOutcome Outcome;
};

// "12.345 Dateipaare geprüft, 2 verschieden, 1 nicht lesbar."
std::string ContentCountsText(const ContentSummary& Summary);
// The box at the end of a check: "12.345 Dateipaare geprüft, 2 verschieden, 1 nicht lesbar.",
// then the first ten problems in their order and "… und N weitere".
std::string ContentCheckResultText(const ContentSummary& Summary, const std::vector<ContentProblem>& Problems);
