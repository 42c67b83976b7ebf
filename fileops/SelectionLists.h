// The lists a file command works through, built from the selected rows of one tree.
#pragma once
#include <string>
#include <vector>

#include "compare/TddNode.h"

// For a copy from the side rooted at fromRoot to the side rooted at toRoot: every selected file
// row that is not a placeholder, in the order given (tree order), its path into sources and
// its mirror path on the other side (PathBelow fromRoot, JoinPath toRoot: the roots in any
// form) into targets. Folder rows are passed over. A red row (the other side is newer) is
// taken only with allowNewer; otherwise FileOpError is thrown (ErrOldOvNew without its closing
// line break as the heading, the row's relative path as the path: what() is ErrOldOvNew
// directly followed by the path) and the lists must not be used. A file row that does not lie
// below fromRoot throws std::logic_error.
void BuildCopyLists(const std::vector<TddNode*>& rows, const std::string& fromRoot,
                    const std::string& toRoot, bool allowNewer, std::vector<std::string>& sources,
                    std::vector<std::string>& targets);

// For a deletion: the path of every selected file row in the order given (tree order),
// whatever its colour, except placeholders (grey rows and rows without a name, which have no
// file on this side). Folder rows are passed over.
void BuildDeleteList(const std::vector<TddNode*>& rows, std::vector<std::string>& paths);
