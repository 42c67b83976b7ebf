/*
 * Walks two folder trees side by side, reports the rows through callbacks, and turns a row into a
 * path or a short code. WalkFolderPair makes one reader per side, asks each for its root and
 * starts Walker, whose Level calls itself for folder rows. Only the roots are asked for here;
 * deeper levels are taken from what the readers go on to read, so Level must go down in their
 * order. RowCode relies on the types and colours CompareSides has set.
 */
#include "compare/PairWalk.h"

#include <exception>
#include <utility>

#include "compare/ContentDifferences.h"
#include "compare/EntryTexts.h"
#include "compare/SideReader.h"
#include "platform/Paths.h"
#include "platform/Regex.h"

namespace {

struct Walker {
    TSideReader& LeftReader;
    TSideReader& RightReader;
    const std::function<void(const TddItem&, const TddItem&)>& OnRow;
    const std::function<void(const std::string&)>& OnError;
    const std::function<void(const TddItem&, const TddItem&)>& OnEqual;
    const std::function<void(const std::string&)>& OnUnread;
    const PairWalkSettings& Settings;

    // An empty path stands for a placeholder's side: its collection stays empty, and CompareSides
    // fills it with placeholders.
    void Level(const std::string& leftPath, const std::string& rightPath, bool top)
    {
        TddCollection left;
        TddCollection right;
        // Kept instead of thrown at once, so that both sides are taken before the failure is dealt
        // with.
        std::exception_ptr failed;
        const auto take = [&failed](TSideReader& reader, const std::string& path, TddCollection& entries) {
            if (path.empty())
                return; // a placeholder's side
            TSideReader::Level level = reader.Take(path);
            if (level.Error && !failed)
                failed = level.Error; // the left side's failure first
            entries = std::move(level.Entries);
        };
        take(LeftReader, leftPath, left);
        take(RightReader, rightPath, right);
        if (failed) {
            // The pair is passed over: what the readers went on to read below it is not wanted.
            if (!leftPath.empty())
                LeftReader.Skip(leftPath);
            if (!rightPath.empty())
                RightReader.Skip(rightPath);
            // Only the stored failure is raised inside this try, so what OnRow or OnEqual raises
            // passes up through the levels and ends the walk.
            try {
                std::rethrow_exception(failed);
            } catch (const std::exception& e) {
                if (top)
                    throw;
                if (OnUnread)
                    OnUnread(leftPath.empty() ? RelFolder(rightPath, Settings.RightRoot)
                                              : RelFolder(leftPath, Settings.LeftRoot));
                OnError(e.what());
                return;
            }
        }
        CompareSides(left, right);
        // CompareSides leaves both sides equally long, so one index names one row: left "a", "b"
        // against right "b" gives two rows, the first with a placeholder on the right.
        const int n = std::min(left.Count(), right.Count());
        for (int i = 0; i < n; ++i) {
            const TddItem& a = left[i];
            const TddItem& b = right[i];
            // Equal files are hidden on both sides together, so the left entry's type is enough.
            if (a.ddItemTyp() == THidden) {
                if (OnEqual && IsContentCheckPair(a))
                    OnEqual(a, b);
                continue;
            }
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
                    const std::function<void(const std::string& Message)>& OnError,
                    const std::function<void(const TddItem& Left, const TddItem& Right)>& OnEqual,
                    const std::function<void(const std::string& Folder)>& OnUnread)
{
    {
        // A bad filter is refused before anything is read, not at the first file of some folder.
        Regex filter(Settings.Filter);
        FilterMatches(&filter, std::string_view());
    }
    // Both settings point to this object, so it is declared before the readers and outlives them.
    const LocaleSeparators separators = LocaleSeparators::Current();
    ScanSettings left, right;
    for (ScanSettings* s : {&left, &right}) {
        s->AllowHidden = Settings.AllowHidden;
        s->Separators = &separators;
    }
    left.Root = Settings.LeftRoot;
    right.Root = Settings.RightRoot;
    // Each side walks ahead on its own, in the order the comparison below goes down it.
    TSideReader leftReader(left, Settings.Filter, true);
    TSideReader rightReader(right, Settings.Filter, true);
    leftReader.Ask(Settings.LeftRoot);
    rightReader.Ask(Settings.RightRoot);
    Walker w{leftReader, rightReader, OnRow, OnError, OnEqual, OnUnread, Settings};
    w.Level(Settings.LeftRoot, Settings.RightRoot, true);
}

std::string RowPath(const TddItem& Left, const TddItem& Right)
{
    // Where both sides are real the left spelling is used: "Read.txt" facing "READ.TXT" gives
    // "Read.txt".
    const TddItem& real = Left.IsPlaceholder() ? Right : Left;
    std::string path = real.ddRelPath();
    path += real.ddDatName();
    if (real.ddItemTyp() == TVerzeichnis)
        path += '/';
    return path;
}

const char* RowCode(const TddItem& Left, const TddItem& Right)
{
    // A placeholder takes the type of the entry it faces, so the left type decides; a folder gets
    // no colour, so IsPlaceholder has to tell the sides apart.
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
    // What remains is a newer left file: times 200 and 100 make the left green and the right red.
    return "L>";
}
