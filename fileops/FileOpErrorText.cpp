#include "fileops/FileOpErrorText.h"

#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const rs_copied_part = N_("%s von %s Dateien kopiert; die übrigen %s nicht.");
const char* const rs_deleted_part = N_("%s von %s Dateien gelöscht; die übrigen %s nicht.");

std::string Grouped(std::size_t n, const LocaleSeparators& seps)
{
    std::string out;
    AppendSizeText(out, static_cast<int64_t>(n), seps);
    return out;
}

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
        text += "\n" + FillText(_(kind == FileOpKind::Copy ? rs_copied_part : rs_deleted_part),
                                {Grouped(error.Done, seps), Grouped(error.Total, seps),
                                 Grouped(error.Total - error.Done, seps)});
    }
    return text;
}
