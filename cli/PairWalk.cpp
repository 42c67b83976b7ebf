#include "cli/PairWalk.h"

#include "compare/EntryTexts.h"
#include "platform/Paths.h"
#include "platform/Regex.h"

namespace {

struct Walker {
    const PairWalkSettings& Settings;
    ScanSettings Left;
    ScanSettings Right;
    const std::function<void(const TddItem&, const TddItem&)>& OnRow;
    const std::function<void(const std::string&)>& OnError;

    void Level(const std::string& leftPath, const std::string& rightPath, bool top)
    {
        TddCollection left;
        TddCollection right;
        try {
            ScanFolderPair(left, leftPath, Left, right, rightPath, Right);
        } catch (const std::exception& e) {
            if (top)
                throw;
            OnError(e.what());
            return;
        }
        CompareSides(left, right);
        const int n = std::min(left.Count(), right.Count());
        for (int i = 0; i < n; ++i) {
            const TddItem& a = left[i];
            const TddItem& b = right[i];
            if (a.ddItemTyp() == THidden)
                continue;
            OnRow(a, b);
            if (a.ddItemTyp() != TVerzeichnis)
                continue;
            // A placeholder's side stays empty, as in the window.
            const std::string lp = EntryPath(a.ddAllPath(), a.ddDatName());
            const std::string rp = EntryPath(b.ddAllPath(), b.ddDatName());
            if (!lp.empty() || !rp.empty())
                Level(lp, rp, false);
        }
    }
};

} // namespace

void WalkFolderPair(const PairWalkSettings& Settings,
                    const std::function<void(const TddItem& Left, const TddItem& Right)>& OnRow,
                    const std::function<void(const std::string& Message)>& OnError)
{
    // Each side its own compiled expression: the right side is read on a helper thread.
    Regex leftFilter(Settings.Filter);
    Regex rightFilter(Settings.Filter);
    // A bad filter is refused before anything is read, not at the first file of some folder.
    FilterMatches(&leftFilter, std::string_view());
    const LocaleSeparators separators = LocaleSeparators::Current();
    Walker w{Settings, {}, {}, OnRow, OnError};
    for (ScanSettings* s : {&w.Left, &w.Right}) {
        s->AllowHidden = Settings.AllowHidden;
        s->Separators = &separators;
    }
    w.Left.Root = Settings.LeftRoot;
    w.Left.Filter = &leftFilter;
    w.Right.Root = Settings.RightRoot;
    w.Right.Filter = &rightFilter;
    w.Level(Settings.LeftRoot, Settings.RightRoot, true);
}

std::string RowPath(const TddItem& Left, const TddItem& Right)
{
    const TddItem& real = Left.IsPlaceholder() ? Right : Left;
    std::string path = real.ddRelPath();
    path += real.ddDatName();
    if (real.ddItemTyp() == TVerzeichnis)
        path += '/';
    return path;
}

const char* RowCode(const TddItem& Left, const TddItem& Right)
{
    if (Left.ddItemTyp() == TVerzeichnis) {
        if (Left.IsPlaceholder())
            return "R+";
        return Right.IsPlaceholder() ? "L+" : nullptr;
    }
    if (Left.ddFarbcode() == TBlau)
        return "L+";
    if (Right.ddFarbcode() == TBlau)
        return "R+";
    // Both red: the same time but another size or link target, where neither can be called
    // newer.
    if (Left.ddFarbcode() == TRot)
        return Right.ddFarbcode() == TRot ? "<>" : "R>";
    return "L>";
}
