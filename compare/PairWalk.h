// A profile's folder pair gone through as the window's trees show it with every folder open:
// depth first, each level in the trees' order, equal files left out. Only the levels on the
// way down are kept, so a walk over any number of files needs little memory.
#pragma once
#include <functional>
#include <string>

#include "compare/DirDatColl.h"

struct PairWalkSettings {
    std::string LeftRoot;
    std::string RightRoot;
    std::string Filter;
    bool AllowHidden = false;
};

// Goes through the pair with the scan and comparison of the window. OnRow gets every row
// (folder or file; one side may be a placeholder) before the rows below it; what it raises
// ends the walk. A folder pair below the roots that cannot be read goes to OnError with its
// message and is passed over. A bad filter, or roots that cannot be read, raise
// std::runtime_error with the user text. OnEqual, where given, gets the pairs of files the
// comparison calls equal and leaves out (never two links), in the same order. OnUnread, where
// given, gets each folder pair passed over, as its path below the roots with a trailing "/",
// before OnError gets its message.
void WalkFolderPair(const PairWalkSettings& Settings,
                    const std::function<void(const TddItem& Left, const TddItem& Right)>& OnRow,
                    const std::function<void(const std::string& Message)>& OnError,
                    const std::function<void(const TddItem& Left, const TddItem& Right)>& OnEqual = {},
                    const std::function<void(const std::string& Folder)>& OnUnread = {});

// The path of a row below the roots, "/" between names and after a folder's name: the real
// side's entry of the row.
std::string RowPath(const TddItem& Left, const TddItem& Right);

// The line code of a row that differs: "L>" left newer, "R>" right newer, "<>" same time but
// another size or link target, "L+" / "R+" only on that side (files, links and folders);
// nullptr for a folder on both sides.
const char* RowCode(const TddItem& Left, const TddItem& Right);
