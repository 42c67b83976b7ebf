// File pairs whose bytes were found to differ although their times and sizes count as equal
// ("Inhalt prüfen"). The comparison shows such a pair as it shows two files of the same time
// but another size: red on both sides, offered for copying by neither find button. A pair is
// known by both paths, both times and its size, so that it drops out once either file
// changes, and it is forgotten when a file command works on either file or a check runs again.
//
// Changed only on the window's thread while no folder is being read; read by the comparison,
// also on the thread that reads the next folder ahead.
#pragma once
#include <string>
#include <vector>

#include "compare/DirDatColl.h"

// Notes the pair of two files (full paths, times and size as the comparison saw them).
void NoteContentDifference(const std::string& LeftPath, TDateTime LeftTime, const std::string& RightPath,
                           TDateTime RightTime, int64_t Size);
// Whether a compared row and its partner are a pair whose bytes a content check reads: called
// equal by time and size, and files, not links (two links are equal by their target text,
// which the comparison has read already). Either side's row tells.
inline bool IsContentCheckPair(const TddItem& Row)
{
    return Row.ddItemTyp() == THidden && !Row.ddIsLink();
}
// Whether a compared pair of rows is two files (not links) of the same time but another size,
// "<>" to the command line: their contents differ without a byte read, as when a backup file
// was cut short on the medium and kept its time. A content check counts such a pair as one
// that differs and does not read it.
bool DiffersBySize(const TddItem& Left, const TddItem& Right);
// Whether the pair of two files of one name, time and size was noted.
bool IsKnownContentDifference(const TddItem& Left, const TddItem& Right);
void ForgetContentDifferences();
// Forgets the pairs of which one of the paths is a file.
void ForgetContentDifferencesOf(const std::vector<std::string>& Paths);
