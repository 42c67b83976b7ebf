/*
 * Turns the running totals of a file operation into a fraction, a smoothed speed and a line of
 * text. Start comes first, as it sets the time origin and the first sample. Update stores the
 * totals on every call, but adds a sample and derives new rates only when the last sample is old
 * enough. Fraction and Text read what Update left and change nothing.
 */
#include "fileops/ProgressFigures.h"

#include <libintl.h>

#include <algorithm>
#include <cmath>

#include "fileops/ProgressView.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const rs_file_of = N_("Datei %s von %s");
const char* const rs_kb_of = N_("%s von %s KB");
const char* const rs_mb_of = N_("%s von %s MB");
const char* const rs_kb_rate = N_("%s KB/s");
const char* const rs_mb_rate = N_("%s MB/s");
const char* const rs_flush = N_("Daten werden auf den Datenträger geschrieben …");
const char* const rs_stopping = N_("Abbruch – es wird auf den Datenträger geschrieben …");
const char* const rs_separator = " · ";

// The rates are the means over the last 15 seconds, from samples at least half a second apart:
// a slow file or a medium that stalls for a moment does not swing the time left, a change of
// speed that lasts shows within seconds.
constexpr double kWindowSeconds = 15.0;
constexpr double kSampleSeconds = 0.5;

// Negative values become 0 here, because the unsigned cast would turn them into huge numbers.
std::uint64_t Rounded(double v)
{
    return v <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(v));
}

std::string Plural(const PluralText& text, std::uint64_t n)
{
    return FillText(TextForCount(text, static_cast<unsigned long>(n)), {std::to_string(n)});
}

} // namespace

std::string TimeLeftText(double seconds)
{
    if (seconds < 60) {
        // Rounds up to a multiple of five, at least 5: 41 seconds gives 45. 56 seconds gives 60,
        // which falls through and reads as one minute.
        const auto n = std::max<std::uint64_t>(5, static_cast<std::uint64_t>(std::ceil(seconds / 5)) * 5);
        if (n < 60)
            return Plural(NP_("noch etwa %s Sekunde", "noch etwa %s Sekunden"), n);
    }
    if (seconds < 90 * 60)
        return Plural(NP_("noch etwa %s Minute", "noch etwa %s Minuten"), std::max<std::uint64_t>(1, Rounded(seconds / 60)));
    // Hours begin at 90 minutes, so the smallest count here is 2: 5400 / 3600 = 1.5 rounds up.
    return Plural(NP_("noch etwa %s Stunde", "noch etwa %s Stunden"), Rounded(seconds / 3600));
}

std::string FlushText()
{
    return _(rs_flush);
}

std::string StoppingText()
{
    return _(rs_stopping);
}

void ProgressFigures::Start(double now)
{
    *this = ProgressFigures();
    start_ = now;
    samples_.push_back({now, 0, 0});
}

std::uint64_t ProgressFigures::Bytes(std::uint64_t work, std::size_t files) const
{
    const std::uint64_t fixed = kCopyWorkPerFile * files;
    // Takes the fixed cost per file off again: work 231072 with 2 files leaves 231072 - 131072 =
    // 100000 bytes. Work below the fixed share gives 0 instead of wrapping.
    return work > fixed ? work - fixed : 0;
}

void ProgressFigures::Update(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                             std::uint64_t workTotal, double now)
{
    filesDone_ = filesDone;
    filesTotal_ = filesTotal;
    workDone_ = workDone;
    workTotal_ = workTotal;
    updated_ = true;

    // Only the rates wait for the next sample; the totals stored above are already current.
    if (!samples_.empty() && now - samples_.back().time < kSampleSeconds)
        return;
    samples_.push_back({now, workDone, Bytes(workDone, filesDone)});
    // The oldest sample kept is the last one at or before the window's start.
    while (samples_.size() > 2 && samples_[1].time <= now - kWindowSeconds)
        samples_.pop_front();
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double span = last.time - first.time;
    if (span <= 0)
        return;
    // A total that went backwards counts as no progress, since the unsigned difference would wrap.
    workRate_ = static_cast<double>(last.work >= first.work ? last.work - first.work : 0) / span;
    byteRate_ = static_cast<double>(last.bytes >= first.bytes ? last.bytes - first.bytes : 0) / span;
    // Requiring a positive rate keeps the division in Text away from zero. A stall that fills the
    // whole window clears settled_ again, and the speed and time left disappear until work moves.
    settled_ = now - start_ >= kSettleSeconds && workRate_ > 0;
}

double ProgressFigures::Fraction() const
{
    // A list without work counts as complete once an Update has reported it, and as not begun
    // before that.
    if (workTotal_ == 0)
        return updated_ ? 1.0 : 0.0;
    return std::min(1.0, static_cast<double>(workDone_) / static_cast<double>(workTotal_));
}

std::string ProgressFigures::Text(const LocaleSeparators& seps) const
{
    if (!updated_)
        return {};
    // The file being worked on: one past those done, the last once all are.
    const std::size_t current = std::min(filesDone_ + 1, filesTotal_);
    std::string text = FillText(_(rs_file_of), {GroupedCount(current, seps), GroupedCount(filesTotal_, seps)});
    if (ByBytes()) {
        const std::uint64_t total = Bytes(workTotal_, filesTotal_);
        // The total picks the unit for both numbers: of 548 MB, 400000 bytes done read as 0 MB,
        // not as 400 KB.
        const bool mega = total >= 1000000;
        const double unit = mega ? 1e6 : 1e3;
        // Both rounded alike, so that the done part never reads larger than the whole.
        text += rs_separator;
        text += FillText(_(mega ? rs_mb_of : rs_kb_of),
                         {GroupedCount(Rounded(static_cast<double>(Bytes(workDone_, filesDone_)) / unit), seps),
                          GroupedCount(Rounded(static_cast<double>(total) / unit), seps)});
        if (settled_) {
            const bool megaRate = byteRate_ >= 1e6;
            text += rs_separator;
            text += FillText(_(megaRate ? rs_mb_rate : rs_kb_rate),
                             {GroupedCount(Rounded(byteRate_ / (megaRate ? 1e6 : 1e3)), seps)});
        }
    }
    if (settled_ && workDone_ < workTotal_) {
        text += rs_separator;
        // Divides by the work rate, not the byte rate, so that the fixed cost of the remaining
        // files counts too.
        text += TimeLeftText(static_cast<double>(workTotal_ - workDone_) / workRate_);
    }
    return text;
}
