/*
 * Builds the message for a failed operation line by line, leaving out an empty path or reason, and
 * adds how many files were finished and how many remain when a longer list stopped early.
 */
#include "fileops/FileOpErrorText.h"

#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const rs_copied_part = N_("%s von %s Dateien kopiert; die übrigen %s nicht.");
const char* const rs_deleted_part = N_("%s von %s Dateien gelöscht; die übrigen %s nicht.");

} // namespace

std::string FileOpErrorText(const FileOpError& error, FileOpKind kind)
{
    std::string text = error.Heading;
    if (!error.Path.empty())
        text += "\n" + error.Path;
    if (!error.Reason.empty())
        text += "\n" + error.Reason;
    // A list of one file that failed has nothing left to count.
    if (error.Total > 1 && error.Done < error.Total) {
        const LocaleSeparators seps = LocaleSeparators::Current();
        // The subtraction cannot wrap, since the condition above keeps Done below Total.
        text += "\n" + FillText(_(kind == FileOpKind::Copy ? rs_copied_part : rs_deleted_part),
                                {GroupedCount(error.Done, seps), GroupedCount(error.Total, seps),
                                 GroupedCount(error.Total - error.Done, seps)});
    }
    return text;
}
