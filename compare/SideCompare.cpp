#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "compare/ContentDifferences.h"
#include "compare/DirDatColl.h"

namespace {

// A placeholder for an entry of the given kind that exists only on the other side.
void MakePlaceholder(TddItem& ph, TddItemTyp kind)
{
    ph.SetddItemTyp(kind);
    ph.SetddChecked(true);
    if (kind == TDatei) {
        ph.SetddFarbcode(TGrau);
        ph.SetddImageIdx(imgFileGrey);
    }
}

// An entry that exists only on its side, facing its placeholder.
void MarkOnlyHere(TddItem& item, TddItem& ph)
{
    MakePlaceholder(ph, item.ddItemTyp());
    item.SetddChecked(true);
    if (item.ddItemTyp() == TDatei) {
        item.SetddFarbcode(TBlau);
        item.SetddImageIdx(imgFileBlue);
    }
}

void MarkOlder(TddItem& item)
{
    item.SetddFarbcode(TRot);
    item.SetddImageIdx(imgFileRed);
    item.SetddChecked(true);
}

void MarkNewerOlder(TddItem& newer, TddItem& older)
{
    newer.SetddFarbcode(TGruen);
    newer.SetddImageIdx(imgFileGreen);
    newer.SetddChecked(true);
    MarkOlder(older);
}

// Whether the two entries of a pair are the same without looking at their times: two files
// of one size, or two links with one target text. A link and a file never are.
bool SameContent(const TddItem& a, const TddItem& b)
{
    if (a.ddIsLink() != b.ddIsLink())
        return false;
    if (a.ddIsLink())
        return a.ddLinkTarget() == b.ddLinkTarget();
    return a.ddGroesse() == b.ddGroesse();
}

// Two files of the same name. Two links with the same target are equal whatever their own
// times (most media cannot set a link's time); otherwise a link is coloured as a file is.
void MarkFilePair(TddItem& a, TddItem& b, const CompareSettings& tolerances)
{
    if (a.ddIsLink() && SameContent(a, b)) {
        a.SetddItemTyp(THidden);
        b.SetddItemTyp(THidden);
        return;
    }
    const int c = CompareFileTimes(a.ddDatum(), b.ddDatum(), tolerances);
    if (c < 0) {
        MarkNewerOlder(b, a);
    } else if (c > 0) {
        MarkNewerOlder(a, b);
    } else if (!SameContent(a, b) || IsKnownContentDifference(a, b)) {
        // Same time, other content (by size, or by bytes as a content check found): one of the
        // two is damaged, and the time cannot tell which. Neither is newer, so neither is
        // offered for copying without the user's switch.
        MarkOlder(a);
        MarkOlder(b);
    } else {
        a.SetddItemTyp(THidden);
        b.SetddItemTyp(THidden);
    }
}

} // namespace

int CompareFileTimes(TDateTime A, TDateTime B, const CompareSettings& Tolerances)
{
    const int64_t s = A > B ? A - B : B - A;
    if (Tolerances.IgnoreHourShift && (s == 3600 || s == 3599))
        return 0;
    if (Tolerances.IgnoreSmallDiff && s < 3)
        return 0;
    if (A < B)
        return -1;
    return A > B ? 1 : 0;
}

namespace {

// The entries of one side that the merge has not reached yet, in their order.
using LaterEntries = std::span<TddItem* const>;

// Whether an entry with exactly this name and kind is among the later ones. They are sorted,
// so the names equal to it but for case come first.
bool ComesLater(const TddItem& entry, LaterEntries later)
{
    for (const TddItem* e : later) {
        if (e->ddItemTyp() != entry.ddItemTyp() || CompareNames(e->ddDatName(), entry.ddDatName()) != 0)
            return false;
        if (e->ddDatName() == entry.ddDatName())
            return true;
    }
    return false;
}

// Whether the entries a (left) and b (right) facing each other are a pair (0), or which of
// the two exists only on its side (-1 a, +1 b). Names are matched without regard to the case
// of ASCII letters, but a name whose same-byte partner is still to come waits for it: each
// side holds names equal but for case in byte order, so the one with the smaller bytes has no
// such partner left opposite, and takes the other unless that one's partner follows.
int PairOrder(const TddItem& a, const TddItem& b, LaterEntries laterLeft, LaterEntries laterRight)
{
    const int c = CompareNames(a.ddDatName(), b.ddDatName());
    if (c != 0)
        return c;
    const int bytes = CompareNameBytes(a.ddDatName(), b.ddDatName());
    if (bytes < 0)
        return ComesLater(b, laterLeft) ? -1 : 0;
    if (bytes > 0)
        return ComesLater(a, laterRight) ? 1 : 0;
    return 0;
}

// A row whose entries are no pair gets a placeholder opposite the one that stands alone;
// returns PairOrder (0: the two entries are a pair).
int AlignRow(int Index, TddCollection& Left, TddCollection& Right, LaterEntries laterLeft, LaterEntries laterRight)
{
    TddItem& a = Left[Index];
    TddItem& b = Right[Index];
    const int c = PairOrder(a, b, laterLeft, laterRight);
    if (c < 0)
        MarkOnlyHere(a, Right.Insert(Index));
    else if (c > 0)
        MarkOnlyHere(b, Left.Insert(Index));
    return c;
}

void FolderRow(int Index, TddCollection& Left, TddCollection& Right, LaterEntries laterLeft, LaterEntries laterRight)
{
    AlignRow(Index, Left, Right, laterLeft, laterRight);
}

// A tolerance holds for a pair where both sides' collections have it on, so that exchanging
// the sides never changes whether two files are the same.
CompareSettings PairTolerances(const TddCollection& Left, const TddCollection& Right)
{
    CompareSettings both;
    both.IgnoreHourShift = Left.Settings().IgnoreHourShift && Right.Settings().IgnoreHourShift;
    both.IgnoreSmallDiff = Left.Settings().IgnoreSmallDiff && Right.Settings().IgnoreSmallDiff;
    return both;
}

void FileRow(int Index, TddCollection& Left, TddCollection& Right, LaterEntries laterLeft, LaterEntries laterRight)
{
    if (AlignRow(Index, Left, Right, laterLeft, laterRight) == 0)
        MarkFilePair(Left[Index], Right[Index], PairTolerances(Left, Right));
}

// One position of the merge: the entries at Index face each other, or one side is used up.
// Folders are paired with folders and files with files; a kind mismatch means that one side
// has run out of folders.
void CompareRow(int Index, TddCollection& Left, TddCollection& Right, LaterEntries laterLeft, LaterEntries laterRight)
{
    const bool hasLeft = Index < Left.Count();
    const bool hasRight = Index < Right.Count();
    if (hasLeft && hasRight) {
        TddItem& a = Left[Index];
        TddItem& b = Right[Index];
        if (a.ddItemTyp() == TVerzeichnis) {
            if (b.ddItemTyp() == TVerzeichnis)
                FolderRow(Index, Left, Right, laterLeft, laterRight);
            else
                MarkOnlyHere(a, Right.Insert(Index));
        } else if (b.ddItemTyp() == TDatei) {
            FileRow(Index, Left, Right, laterLeft, laterRight);
        } else {
            MarkOnlyHere(b, Left.Insert(Index));
        }
    } else if (hasRight) {
        MarkOnlyHere(Right[Index], Left.Insert(Index));
    } else {
        MarkOnlyHere(Left[Index], Right.Insert(Index));
    }
}

} // namespace

// The merge runs CompareRow position by position, but keeps the entries not reached yet
// outside the two orders: the position compared is always the last one of both, so that a
// placeholder inserted there does not move the rest of a large level.
struct SideMerge {
    // The entries after Index in the collection's order: the later ones of a step-by-step merge.
    static LaterEntries After(const TddCollection& c, int Index)
    {
        return LaterEntries(c.FOrder).subspan(std::min(c.FOrder.size(), static_cast<std::size_t>(Index) + 1));
    }

    static void Run(TddCollection& Left, TddCollection& Right)
    {
        std::vector<TddItem*> restLeft, restRight;
        restLeft.swap(Left.FOrder);
        restRight.swap(Right.FOrder);
        Left.FOrder.reserve(restLeft.size() + restRight.size());
        Right.FOrder.reserve(restLeft.size() + restRight.size());
        // The shorter side needs at least the difference in placeholders (all of them when
        // it is empty): room for those in one piece.
        if (restRight.size() > restLeft.size())
            Left.ReserveItems(restRight.size() - restLeft.size());
        else if (restLeft.size() > restRight.size())
            Right.ReserveItems(restLeft.size() - restRight.size());
        std::size_t li = 0, ri = 0;
        for (int i = 0; li < restLeft.size() || ri < restRight.size(); ++i) {
            const bool left = li < restLeft.size();
            const bool right = ri < restRight.size();
            if (left)
                Left.FOrder.push_back(restLeft[li]);
            if (right)
                Right.FOrder.push_back(restRight[ri]);
            CompareRow(i, Left, Right, LaterEntries(restLeft).subspan(std::min(restLeft.size(), li + 1)),
                       LaterEntries(restRight).subspan(std::min(restRight.size(), ri + 1)));
            // An entry that a placeholder pushed behind position i has not been reached.
            if (left) {
                if (Left.Count() > i + 1)
                    Left.FOrder.pop_back();
                else
                    ++li;
            }
            if (right) {
                if (Right.Count() > i + 1)
                    Right.FOrder.pop_back();
                else
                    ++ri;
            }
        }
        // The orders were reserved for the longest possible result; the trees keep them.
        Left.FOrder.shrink_to_fit();
        Right.FOrder.shrink_to_fit();
    }
};

void CompareFolderRow(int Index, TddCollection& Left, TddCollection& Right)
{
    FolderRow(Index, Left, Right, SideMerge::After(Left, Index), SideMerge::After(Right, Index));
}

void CompareFileRow(int Index, TddCollection& Left, TddCollection& Right)
{
    FileRow(Index, Left, Right, SideMerge::After(Left, Index), SideMerge::After(Right, Index));
}

void FillMissingSide(TddCollection& Left, TddCollection& Right)
{
    if (Left.Count() == 0 || Right.Count() == 0)
        SideMerge::Run(Left, Right);
}

void CompareSides(TddCollection& Left, TddCollection& Right)
{
    if (Left.Count() == 0 || Right.Count() == 0) {
        FillMissingSide(Left, Right);
        return;
    }
    SideMerge::Run(Left, Right);
}
