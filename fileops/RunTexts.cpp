/*
 * Builds the display texts for a kept run from its time and its counts, using the current locale's
 * separators and the translated patterns.
 */
#include "fileops/RunTexts.h"

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const rs_run_counts = N_("%s neu, %s ersetzt, %s ins Versionsarchiv, %s verschoben");
const char* const rs_run_unrecorded = N_("%s ersetzt; ohne Liste der neuen Dateien");

} // namespace

std::string RunTimeText(time_t when)
{
    const TDateTime local = LocalDateTime(when);
    const LocaleSeparators seps = LocaleSeparators::Current();
    std::string text;
    AppendDateText(text, local, seps);
    // Adding 60 before the second remainder keeps the result within 0 to 59 for times before the
    // epoch too: -1 gives -1, then 59.
    const long long seconds = ((local % 60) + 60) % 60;
    text += seps.Time;
    text += char('0' + seconds / 10);
    text += char('0' + seconds % 10);
    return text;
}

std::string RunCountsText(const RunCounts& c)
{
    // Without a record only the replaced count is shown.
    if (!c.Recorded)
        return FillText(_(rs_run_unrecorded), {std::to_string(c.Replaced)});
    return FillText(_(rs_run_counts), {std::to_string(c.Added), std::to_string(c.Replaced), std::to_string(c.Retired),
                                       std::to_string(c.Moved)});
}
