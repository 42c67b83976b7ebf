// Reads the folder pair that a tree opens next while the window builds the rows of the one
// before: one side (the left where the pair has one) on a helper thread from the moment the
// pair is known, the other on the window's thread when it comes to the pair. So opening every
// folder of a tree takes about as long as reading the larger side of each pair. The window's
// scan settings of the moment (roots and hidden switch of Options, the filter given) are taken
// when it is made and must not change while it lives.
#pragma once
#include <string>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "compare/ScanWorker.h"
#include "platform/Regex.h"

class TScanAhead {
public:
    explicit TScanAhead(const std::string& Filter);
    TScanAhead(const TScanAhead&) = delete;
    TScanAhead& operator=(const TScanAhead&) = delete;

    // Starts reading the pair of these folders, as a row pair gives them (a placeholder's is
    // empty); nothing when a read is still in flight.
    void Start(const std::string& LeftFolder, const std::string& RightFolder);
    // Whether the read started last is the one of these folders.
    bool Holds(const std::string& LeftFolder, const std::string& RightFolder) const;
    // Reads the other side, waits for the helper's and hands over both sides' entries,
    // compared (CompareSides), with the folders read (empty for a side not read); what Left
    // and Right held is dropped. A side that cannot be read where the other can is left empty
    // (KeepReadableSide), and its message returned; empty where both were read. Raises what
    // ScanFolderPair would have raised otherwise, the left side's failure first.
    std::string Take(TddCollection& Left, std::string& LeftPath, TddCollection& Right, std::string& RightPath);
    // Waits for a read in flight and forgets it.
    void Drop();

private:
    LocaleSeparators separators_;
    // A compiled expression keeps per-match state: each side its own, apart from the window's.
    Regex leftFilter_;
    Regex rightFilter_;
    ScanSettings leftSettings_;
    ScanSettings rightSettings_;

    bool started_ = false;
    bool aheadLeft_ = false; // the helper reads the left side, else the right one
    std::string leftFolder_, rightFolder_;
    std::string aheadPath_;
    TddCollection ahead_;

    // Last: its thread ends before the members its job works on.
    ScanWorker worker_;
};
