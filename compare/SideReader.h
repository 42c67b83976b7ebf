// One side of a folder pair, read on a thread of its own ahead of the comparison that takes
// its folders. The reader works down a list of folders asked for; where it walks the side, the
// sub-folders of every folder it read go to the front of that list in their sorted order, so
// that it reads the side depth first in the order the comparison goes down it (the merge keeps
// each side's order). It opens each such folder relative to the one it was listed in. It waits
// only when nothing is asked for, or when it holds more entries not taken yet than a bound
// (so a walk over any number of files needs little memory); the comparison waits only for a
// folder not read yet. Both block when they wait: neither spins.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Jobs.h"
#include "platform/Regex.h"

class TSideReader {
public:
    // One folder as it was read: its entries sorted, or the failure ScanFolderInto raised
    // (then the entries are to be ignored).
    struct Level {
        TddCollection Entries;
        std::exception_ptr Error;
    };

    // Where the folders are read: on a thread of the reader's own, or by Take on the thread
    // that takes them (Ask then does nothing): for the side that the caller reads while the
    // other side's reader works.
    enum class ReadOn { OwnThread, Caller };

    // Settings as ScanFolderInto takes them; the reader compiles Filter for itself (a compiled
    // expression keeps per-match state) and keeps its own copy of the separators. Walk: read
    // below every folder read, as above. Without a thread to be had, or where the process may
    // run on one processor only, Take reads on the caller's thread whatever Where says.
    TSideReader(const ScanSettings& Settings, const std::string& Filter, bool Walk,
                std::size_t HeldEntries = kHeldEntries, ReadOn Where = ReadOn::OwnThread);
    // Stops after the folder in hand; what was not taken is dropped.
    ~TSideReader();
    TSideReader(const TSideReader&) = delete;
    TSideReader& operator=(const TSideReader&) = delete;

    // Asks for the folder Path (as ScanFolderInto takes it) after those asked for before.
    void Ask(const std::string& Path);
    // The folder Path read, waiting for it where it is not read yet, and asking for it first
    // where nobody did; taken, it is no longer held. A walk keys a folder below the one asked
    // for by EntryPath(folder entry's ddAllPath, its name).
    Level Take(const std::string& Path);
    // Whether Path is read and held.
    bool Ready(const std::string& Path) const;
    // Forgets Path and what lies below it: read or not, asked for or not, it will not be taken.
    void Skip(const std::string& Path);

    // Entries held at most before a walk waits for them to be taken: about 16 MB.
    static constexpr std::size_t kHeldEntries = 64 * 1024;
    // Folders a walk reads past the one the caller waits for before it wakes the caller.
    static constexpr std::size_t kWakeAfter = 32;

private:
    struct Job {
        std::string Path;
        // The folder it was listed in, open, and its name there; none for a folder asked for.
        std::shared_ptr<const int> Parent;
        std::string Name;
    };

    // Out of memory, it ends the program as any thread would: a caller waiting for a folder
    // would otherwise wait for ever.
    void Loop() noexcept;
    bool NextJob(Job& job);
    Level Read(const Job& job, std::shared_ptr<const int>& opened) const;
    // A walk read by Take on the caller's thread: each folder opened in the one it was listed
    // in where that one is still held open, as the walk's own thread does.
    Level ReadOnCaller(const std::string& Path);

    ScanSettings settings_;
    LocaleSeparators separators_;
    Regex filter_;
    const bool walk_;
    const std::size_t heldMost_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // the reader waits for a folder to read
    std::condition_variable taken_; // the caller waits for the folder it wants
    std::deque<Job> pending_;
    std::unordered_map<std::string, Level> done_;
    std::size_t held_ = 0;       // entries in done_
    std::string reading_;        // the folder in hand
    bool dropReading_ = false;   // ... skipped while it was read
    std::string wanted_;         // the folder the caller waits for
    bool wantedReady_ = false;   // ... is read; the caller is not woken yet
    std::size_t readSinceWanted_ = 0; // folders read since
    bool readerIdle_ = false;
    bool stop_ = false;
    // The folders read last by ReadOnCaller, open, each one below the one before it: the way
    // down to the folder read last, as far as it is kept.
    std::vector<std::pair<std::string, std::shared_ptr<const int>>> openWay_;
    static constexpr std::size_t kOpenWayMost = 64;

    // Last: its loop ends before the members it works on go.
    std::unique_ptr<JobThread> thread_;
};
