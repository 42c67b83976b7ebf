// Where the user stood in the two trees, kept by names so that trees filled anew can be
// brought back there: the folder rows that were open, and the row that stays where it was on
// the screen (the one under the pointer, else the top row in view).
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

struct TTreePlace {
    // Paths of the open folder rows below the roots, names joined with "/". A row is named
    // by its own name, or by its partner's where it is a placeholder.
    std::unordered_set<std::string> Open;
    // Names from the top level down to the row kept in place; empty for none.
    std::vector<std::string> Anchor;
    int AnchorTop = 0;  // that row's top in the tree's client coordinates
    double Offset = 0;  // the vertical offset, kept where the anchor row is gone
};
