/*
 * Builds the sentences that sum up a finished or stopped operation. Each function formats its
 * numbers first, then picks a translated pattern and has FillText put the values in. The German
 * patterns are constants that are looked up when a sentence is built, not when the program starts.
 * Copying and restoring differ in their patterns alone.
 */
#include "app/StatusText.h"

#include <cmath>
#include <cstdio>

#include "fileops/ContentCheck.h"
#include "platform/Intl.h"
#include "platform/RoundedSize.h"
#include "platform/TextFormat.h"

namespace {

// Values are passed in the order of the %s, so the singular and plural of a pair need the same
// placeholders in the same order. The "von" patterns take one value more, the total.
const PluralText st_copied = NP_("%s Datei kopiert, %s, %s", "%s Dateien kopiert, %s, %s");
const PluralText st_copied_part = NP_("%s von %s Datei kopiert, %s, %s", "%s von %s Dateien kopiert, %s, %s");
const PluralText st_restored = NP_("%s Datei wiederhergestellt, %s, %s", "%s Dateien wiederhergestellt, %s, %s");
const PluralText st_restored_part =
    NP_("%s von %s Datei wiederhergestellt, %s, %s", "%s von %s Dateien wiederhergestellt, %s, %s");
const PluralText st_trashed = NP_("%s Datei in den Papierkorb verschoben", "%s Dateien in den Papierkorb verschoben");
const PluralText st_trashed_part =
    NP_("%s von %s Datei in den Papierkorb verschoben", "%s von %s Dateien in den Papierkorb verschoben");
const char* const st_folder_trashed = N_("Ordner in den Papierkorb verschoben");
const char* const st_sides_equal = N_("Beide Seiten sind gleich.");
const char* const st_check_stopped = N_("„Inhalt prüfen“ abgebrochen: %s");
const char* const st_minutes = N_("%s Min");
const char* const st_hours = N_("%s Std");

std::string Count(std::size_t n)
{
    return std::to_string(n);
}

} // namespace

std::string DurationText(double seconds)
{
    // Rounded to whole seconds before it is split, so 59.6 becomes 1:00 and never 0:60. Negative
    // values and NaN count as 0.
    const long long s = seconds > 0 ? std::llround(seconds) : 0;
    char buf[48];
    // The rounded value chooses the form: 3599.5 is already 3600 and reads 1:00:00 in hours.
    if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
        return FillText(_(st_minutes), {buf});
    }
    // For 3725 seconds this gives 1:02:05; the leading number has no padding and no upper limit of
    // its own.
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return FillText(_(st_hours), {buf});
}

// The forms follow the list's size: "3 von 16 Dateien", "0 von 1 Datei".
std::string CopyStatusText(std::size_t done, std::size_t total, std::uint64_t bytes, double seconds)
{
    const std::string size = RoundedSizeText(bytes);
    const std::string time = DurationText(seconds);
    // Nothing done out of nothing also counts as complete and takes the short form.
    if (done == total)
        return FillText(TextForCount(st_copied, total), {Count(done), size, time});
    return FillText(TextForCount(st_copied_part, total), {Count(done), Count(total), size, time});
}

std::string RestoreStatusText(std::size_t done, std::size_t total, std::uint64_t bytes, double seconds)
{
    const std::string size = RoundedSizeText(bytes);
    const std::string time = DurationText(seconds);
    if (done == total)
        return FillText(TextForCount(st_restored, total), {Count(done), size, time});
    return FillText(TextForCount(st_restored_part, total), {Count(done), Count(total), size, time});
}

std::string TrashStatusText(std::size_t done, std::size_t total)
{
    // As with copying, a full run names one number and a partial one both; the plural follows the
    // total.
    if (done == total)
        return FillText(TextForCount(st_trashed, total), {Count(done)});
    return FillText(TextForCount(st_trashed_part, total), {Count(done), Count(total)});
}

std::string ContentCheckStatusText(const ContentSummary& summary)
{
    const std::string counts = ContentCountsText(summary);
    // The counts are reported either way; after a cancel they are set into the sentence that says
    // so.
    return summary.Cancelled ? FillText(_(st_check_stopped), {counts}) : counts;
}

std::string FolderTrashedText()
{
    return _(st_folder_trashed);
}

std::string SidesEqualText()
{
    return _(st_sides_equal);
}
