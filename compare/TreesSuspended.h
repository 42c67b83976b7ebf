// Repainting of both trees suspended while it lives, and resumed in the same order. While
// suspended, an opened row does not scroll its children into view.
#pragma once
#include "compare/TreeView.h"

class TreesSuspended {
public:
    TreesSuspended(TTreeView& left, TTreeView& right) : left_(left), right_(right)
    {
        left_.BeginUpdate();
        right_.BeginUpdate();
    }
    ~TreesSuspended()
    {
        left_.EndUpdate();
        right_.EndUpdate();
    }
    TreesSuspended(const TreesSuspended&) = delete;
    TreesSuspended& operator=(const TreesSuspended&) = delete;

private:
    TTreeView& left_;
    TTreeView& right_;
};
