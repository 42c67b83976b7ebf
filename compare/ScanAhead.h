// Reads the folder pair that a tree opens next while the window builds the rows of the one
// before: each side on its own reader (TSideReader) from the moment the pair is known, and on
// below it, depth first, in the order the tree opens its rows, as far as the reader's bound
// allows. So opening every folder of a tree takes about as long as reading the larger side.
// Each side's settings (root and hidden switch; the filter is given apart, each reader
// compiling it for itself) are taken when it is made and must not change while it lives.
#pragma once
#include <string>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "compare/SideReader.h"

class TScanAhead {
public:
    TScanAhead(const ScanSettings& Left, const ScanSettings& Right, const std::string& Filter);
    TScanAhead(const TScanAhead&) = delete;
    TScanAhead& operator=(const TScanAhead&) = delete;

    // Starts reading the pair of these folders, as a row pair gives them (a placeholder's is
    // empty); nothing while the pair started before is still being read.
    void Start(const std::string& LeftFolder, const std::string& RightFolder);
    // Whether the read started last is the one of these folders.
    bool Holds(const std::string& LeftFolder, const std::string& RightFolder) const;
    // Waits for both sides and hands over their entries, compared (CompareSides), with the
    // folders read (empty for a side not read); what Left and Right held is dropped. A side
    // that cannot be read where the other can is left empty (KeepReadableSide), and its message
    // returned; empty where both were read. Raises what ScanFolderPair would have raised
    // otherwise, the left side's failure first.
    std::string Take(TddCollection& Left, std::string& LeftPath, TddCollection& Right, std::string& RightPath);
    // Forgets the pair started last.
    void Drop();

    // Entries a reader holds ahead at most: the window keeps every row besides, so less than
    // a command line's walk.
    static constexpr std::size_t kHeldEntries = 8 * 1024;

private:
    bool started_ = false;
    std::string leftFolder_, rightFolder_;
    TSideReader left_;
    TSideReader right_;
};
