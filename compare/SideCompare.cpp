#include <cstdlib>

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

void MarkNewerOlder(TddItem& newer, TddItem& older)
{
    newer.SetddFarbcode(TGruen);
    newer.SetddImageIdx(imgFileGreen);
    newer.SetddChecked(true);
    older.SetddFarbcode(TRot);
    older.SetddImageIdx(imgFileRed);
    older.SetddChecked(true);
}

// Two files of the same name.
void MarkFilePair(TddItem& a, TddItem& b)
{
    const int c = CompareFileTimes(a.ddDatum(), b.ddDatum());
    if (c < 0) {
        MarkNewerOlder(b, a);
    } else if (c > 0) {
        MarkNewerOlder(a, b);
    } else {
        a.SetddItemTyp(THidden);
        b.SetddItemTyp(THidden);
    }
}

} // namespace

int CompareFileTimes(TDateTime A, TDateTime B)
{
    const int64_t s = A > B ? A - B : B - A;
    if (IgnoreHourShift && (s == 3600 || s == 3599))
        return 0;
    if (IgnoreSmallDiff && s < 3)
        return 0;
    if (A < B)
        return -1;
    return A > B ? 1 : 0;
}

namespace {

// A row whose names differ gets a placeholder opposite the entry that sorts first; returns
// the names' order (0: the two entries are a pair).
int AlignRow(int Index, TddCollection& Left, TddCollection& Right)
{
    TddItem& a = Left[Index];
    TddItem& b = Right[Index];
    const int c = CompareNames(a.ddDatName(), b.ddDatName());
    if (c < 0)
        MarkOnlyHere(a, Right.Insert(Index));
    else if (c > 0)
        MarkOnlyHere(b, Left.Insert(Index));
    return c;
}

} // namespace

void CompareFolderRow(int Index, TddCollection& Left, TddCollection& Right)
{
    AlignRow(Index, Left, Right);
}

void CompareFileRow(int Index, TddCollection& Left, TddCollection& Right)
{
    if (AlignRow(Index, Left, Right) == 0)
        MarkFilePair(Left[Index], Right[Index]);
}

// The merge builds the aligned orders in one pass instead of inserting placeholders one
// by one, which would move the rest of a large level on every insert.
struct SideMerge {
    enum Step : unsigned char { Pair, LeftOnly, RightOnly, FilePair };

    static void Run(TddCollection& Left, TddCollection& Right)
    {
        const std::vector<TddItem*>& l = Left.FOrder;
        const std::vector<TddItem*>& r = Right.FOrder;
        thread_local std::vector<Step> steps;
        steps.clear();
        std::size_t li = 0, ri = 0, leftPh = 0, rightPh = 0;
        while (li < l.size() || ri < r.size()) {
            Step step;
            if (li < l.size() && ri < r.size()) {
                const TddItem& a = *l[li];
                const TddItem& b = *r[ri];
                if (a.ddItemTyp() == TVerzeichnis) {
                    if (b.ddItemTyp() == TVerzeichnis) {
                        const int c = CompareNames(a.ddDatName(), b.ddDatName());
                        step = c < 0 ? LeftOnly : c > 0 ? RightOnly : Pair;
                    } else {
                        step = LeftOnly;
                    }
                } else if (b.ddItemTyp() == TDatei) {
                    const int c = CompareNames(a.ddDatName(), b.ddDatName());
                    step = c < 0 ? LeftOnly : c > 0 ? RightOnly : FilePair;
                } else {
                    step = RightOnly;
                }
            } else {
                step = ri < r.size() ? RightOnly : LeftOnly;
            }
            steps.push_back(step);
            switch (step) {
            case Pair:
            case FilePair: ++li; ++ri; break;
            case LeftOnly: ++li; ++rightPh; break;
            case RightOnly: ++ri; ++leftPh; break;
            }
        }
        if (leftPh == 0 && rightPh == 0) {
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (steps[i] == FilePair)
                    MarkFilePair(*l[i], *r[i]);
            return;
        }

        Left.ReserveItems(leftPh);
        Right.ReserveItems(rightPh);
        std::vector<TddItem*> newLeft, newRight;
        newLeft.reserve(steps.size());
        newRight.reserve(steps.size());
        li = ri = 0;
        for (Step step : steps) {
            switch (step) {
            case Pair:
                newLeft.push_back(l[li++]);
                newRight.push_back(r[ri++]);
                break;
            case FilePair:
                MarkFilePair(*l[li], *r[ri]);
                newLeft.push_back(l[li++]);
                newRight.push_back(r[ri++]);
                break;
            case LeftOnly: {
                TddItem& ph = Right.NewItem();
                MarkOnlyHere(*l[li], ph);
                newLeft.push_back(l[li++]);
                newRight.push_back(&ph);
                break;
            }
            case RightOnly: {
                TddItem& ph = Left.NewItem();
                MarkOnlyHere(*r[ri], ph);
                newLeft.push_back(&ph);
                newRight.push_back(r[ri++]);
                break;
            }
            }
        }
        Left.FOrder.swap(newLeft);
        Right.FOrder.swap(newRight);
    }
};

void FillMissingSide(TddCollection& Left, TddCollection& Right)
{
    if (Left.Count() == 0 && Right.Count() == 0)
        return;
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
