// Copies of ours that the target medium dated anew. A FUSE driver that stamps a renamed file
// with the time of the rename, or a copy killed before it could tell, leaves targets that look
// newer than their sources although they hold the sources' bytes; a copy refuses to put an
// older file over a newer one, so they would stay refused for good. Such a pair is recognised
// by its bytes and gets the source's time back instead of a copy.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "fileops/OperationContext.h"

enum class OwnCopyResult {
    Own,        // newer target, same size, same bytes: it has the source's time now (or would)
    NotOwn,     // another size or other bytes, not newer, not two regular files: a copy refuses it
    Unreadable, // a side could not be read to its end, or changed meanwhile; Reason says why
    TimeNotSet, // the same bytes, but the target did not take the source's time; Reason says why
};

struct OwnCopyOutcome {
    OwnCopyResult Result = OwnCopyResult::NotOwn;
    std::string Reason; // for Unreadable and TimeNotSet, in the user's language
};

enum class OwnCopyMend {
    Each,      // every own copy gets the source's time
    AllOrNone, // only when every pair is an own copy: a command refused for one changes nothing
    LookOnly,  // no time is set (a dry run)
};

// Looks at sources[i] → targets[i], each reached below its side's folder
// (context.Settings.SourceRoot, TargetRoot) without following a link. A pair whose target is a
// regular file newer than the regular file of its source and of the same size has its bytes
// compared (by the content check, only for such pairs); where they are equal the target gets
// the source's modification time in whole seconds, also as access time, as a copy gives it,
// and keeps it where the medium shows it within its 2-second steps. Nothing else is written.
// The pairs are read in list order while context.Progress names each source and shows the
// figures (the operation "Inhalt prüfen" begins and ends only where a pair is read);
// context.Cancel stops the reading after the pair in hand, and then no time is set under
// AllOrNone. Under AllOrNone the reading also stops at the first pair that is no own copy: the
// outcomes before it are exact, those after it NotOwn. One outcome per pair, in list order.
std::vector<OwnCopyOutcome> MendOwnCopies(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& targets,
                                          const OperationContext& context, OwnCopyMend mend);

// "3 Dateien waren auf dem Ziel schon kopiert und bekamen nur die Zeit der Quelle."; with
// lookOnly what a dry run would do.
std::string OwnCopiesText(std::size_t count, bool lookOnly = false);
