// The data of one tree row: what the row needs of one entry of a compared pair, plus the row's
// partner in the other tree. Both trees always have the same shape, so every row has a partner
// at the same place on the other side (one of the two may be a placeholder with an empty name).
//
// A tree may hold a million rows, so a row keeps values only: its name (inline when short),
// date and size, and the folder its level was read from, one record shared by every row of
// that level. Paths are built from the folder and the name, and the date and size texts are
// made when they are shown.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare/DirDatColl.h"
#include "compare/InlineText.h"

struct TddNode;

// The folder one level of rows of one side was read from.
struct TddFolder {
    std::string Path;    // as it was scanned
    std::string RelPath; // below the side's root, with a trailing "/"; empty at the top

    // The record for the folder path scanned below root; none for an empty path (a side
    // that was not read, whose rows are all placeholders).
    static std::shared_ptr<const TddFolder> Scanned(const std::string& path, const std::string& root);
};

// What a row stands for, taken from its entry.
struct TddNodeData {
    TddItemTyp ndItemTyp = TVerzeichnis;
    int32_t ndImageIdx = 0;
    TddFarbcode ndFarbcode = TGruen;
    bool ndChecked = false;
    bool ndLoaded = false;  // the children of this row pair have been read
    bool ndLink = false;    // a symbolic link (a file row)
    // A folder row: the strongest difference known below it (the lowest colour code of its
    // read file rows and of its folders' marks; a folder on one side only counts as one
    // holding files only here, or only there), kNoMark while none is known.
    static constexpr int8_t kNoMark = -1;
    int8_t ndMark = kNoMark;
    TDateTime ndDatum = 0;
    int64_t ndGroesse = 0;
    std::shared_ptr<const TddFolder> ndFolder; // the level's folder; none for a placeholder
    TddNode* ndPartner = nullptr;

    // Takes what the row shows of an entry of a level read from folder; not yet loaded.
    void Assign(const TddItem& item, const std::shared_ptr<const TddFolder>& folder);

    // The name as listed: bytes, not necessarily UTF-8; empty for a placeholder.
    std::string_view Name() const
    {
        const std::string_view text = ndDatName.View();
        return ndLink ? text.substr(0, text.find('\0')) : text;
    }
    void SetName(std::string_view name) { ndDatName.Assign(name); }
    // A link's target text; empty for any other row.
    std::string_view LinkTarget() const
    {
        if (!ndLink)
            return {};
        const std::string_view text = ndDatName.View();
        return text.substr(std::min(text.size(), text.find('\0') + 1));
    }

    // A placeholder stands for an entry that exists only on the other side: it has no name.
    bool IsPlaceholder() const { return Name().empty(); }
    // A file row that counts in the selection and takes part in copying and deleting: a file
    // that is here, not a grey placeholder.
    bool IsCountedFile() const { return ndItemTyp == TDatei && ndFarbcode != TGrau; }
    // A file that "suchen" selects for copying to the other side: newer here, or only here.
    bool IsCopyCandidate() const { return ndItemTyp == TDatei && (ndFarbcode == TGruen || ndFarbcode == TBlau); }

    // The row's own path: its level's folder joined with its name (for a folder row the folder
    // it stands for, without a trailing "/"). Empty for a placeholder.
    std::string OwnPath() const;
    // As the entry gives it: a file's full path, the folder that contains a folder row; empty
    // for a placeholder.
    std::string AllPath() const;
    // The level's folder relative to the side's root, with a trailing "/"; empty at the top.
    const std::string& RelPath() const;
    // The date as "dd.mm.yyyy hh:mm", the size as grouped digits (a link's target text), in
    // the current locale, as the scan writes them; empty for a placeholder, and the size also
    // for a folder row.
    std::string DateText() const;
    std::string SizeText() const;

private:
    // The name; a link's is followed by a NUL and the target text (neither holds a NUL), so
    // that rows of other kinds need no room for it.
    InlineText ndDatName;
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
