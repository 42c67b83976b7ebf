// The data of one tree row: a copy of one entry of a compared pair plus the row's partner in
// the other tree. Both trees always have the same shape, so every row has a partner at the
// same place on the other side (one of the two may be a placeholder with an empty name).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compare/DirDatColl.h"

struct TddNode;

// What a row stands for, copied from its entry.
struct TddNodeData {
    TddItemTyp ndItemTyp = TVerzeichnis;
    int32_t ndImageIdx = 0;
    std::string ndDatName;  // the name as listed: bytes, not necessarily UTF-8
    TDateTime ndDatum = 0;
    std::string ndDatForm;
    int64_t ndGroesse = 0;
    std::string ndSizeForm; // files only; folder rows show no size
    std::string ndAllPath;  // file: its full path; folder: the folder that contains it
    std::string ndRelPath;
    bool ndChecked = false;
    bool ndLoaded = false;  // the children of this row pair have been read
    TddFarbcode ndFarbcode = TGruen;
    TddNode* ndPartner = nullptr;
};

// Where the row stands in the tree that owns it (TTreeView) and what that tree knows of it.
// Kept by the tree alone; others ask the tree (Children, Parent, Selected, HasChildren).
struct TddNodeLinks {
    TddNode* ndParent = nullptr;
    std::vector<TddNode*> ndChildren;
    int32_t ndIndex = 0;        // position among its siblings
    bool ndHasButton = false;   // shows an expand button before it has children
    bool ndSelected = false;
    bool ndInSelList = false;
    uint32_t ndSelMark = 0;
};

struct TddNode : TddNodeData, TddNodeLinks {};

// The row data of an entry (without the partner and without the size text, which only file
// rows show): what the window's rows and the command line's lists are made from.
void CopyEntry(const TddItem& item, TddNodeData& row);
