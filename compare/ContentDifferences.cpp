/*
 * Keeps the noted pairs in one map for the whole process, without a lock, so no change may overlap
 * a lookup on another thread. DiffersBySize stands apart and judges from the two rows alone.
 */
#include "compare/ContentDifferences.h"

#include <unordered_map>
#include <unordered_set>

namespace {

struct Noted {
    std::string right;
    TDateTime leftTime;
    TDateTime rightTime;
    int64_t size;
};

// By the left file's path.
std::unordered_map<std::string, Noted> noted;

} // namespace

void NoteContentDifference(const std::string& LeftPath, TDateTime LeftTime, const std::string& RightPath,
                           TDateTime RightTime, int64_t Size)
{
    // A second note for the same left file replaces the first.
    noted[LeftPath] = {RightPath, LeftTime, RightTime, Size};
}

bool DiffersBySize(const TddItem& Left, const TddItem& Right)
{
    const auto file = [](const TddItem& row) {
        return row.ddItemTyp() == TDatei && !row.IsPlaceholder() && !row.ddIsLink();
    };
    // The default tolerances apply, not a collection's settings: times 2 s apart count as equal, 3
    // s apart do not.
    return file(Left) && file(Right) && Left.ddGroesse() != Right.ddGroesse() &&
           CompareFileTimes(Left.ddDatum(), Right.ddDatum()) == 0;
}

bool IsKnownContentDifference(const TddItem& Left, const TddItem& Right)
{
    if (noted.empty())
        return false;
    const auto it = noted.find(Left.ddAllPath());
    // Times must match exactly here, so a change of one second ends the match.
    return it != noted.end() && it->second.right == Right.ddAllPath() && it->second.leftTime == Left.ddDatum() &&
           it->second.rightTime == Right.ddDatum() && it->second.size == Left.ddGroesse() &&
           Left.ddGroesse() == Right.ddGroesse();
}

void ForgetContentDifferences()
{
    noted.clear();
}

void ForgetContentDifferencesOf(const std::vector<std::string>& Paths)
{
    if (noted.empty())
        return;
    const std::unordered_set<std::string> paths(Paths.begin(), Paths.end());
    // The map is keyed by left paths only, so finding right ones takes a pass over all entries.
    std::erase_if(noted, [&](const auto& entry) { return paths.count(entry.first) || paths.count(entry.second.right); });
}
