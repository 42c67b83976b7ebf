/*
 * Turns timestamps, sizes and counts into the texts shown for entries. A moment first goes through
 * LocalTimeConverter, which adds the zone's offset; AppendDateText then splits the local seconds
 * by integer arithmetic alone. The Append functions take separators the caller has already read,
 * while FormatDateText, FormatSizeText and AndMoreText read them anew on each call. Refresh has to
 * run before Local when TZ may have changed, because Local itself does not compare the setting.
 */
#include "compare/EntryTexts.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

// Days since 1970-01-01 to year, month, day of the proleptic Gregorian calendar.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year and the month
    // lengths follow one formula.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first; doe then stays within 0
    // to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. For 1970-01-01 doy is 306, mp 10, d 1 and m 1; January
    // still belongs to the March year 1969, so y goes up by one.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

void Append2(std::string& out, unsigned v)
{
    const char buf[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    out.append(buf, 2);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // Truncation rounds a negative quotient up: -1 / 86400 is 0, but the second before the epoch
    // belongs to day -1.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The separator between hours and minutes in the locale's time format.
std::string TimeSeparator()
{
    const char* fmt = nl_langinfo(T_FMT);
    if (!fmt || !*fmt)
        return ":";
    // %T and %R stand for "%H:%M:%S" and "%H:%M".
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%' || !p[1])
            continue;
        char c = p[1];
        // E and O are modifiers that stand before the conversion letter, as in %OH.
        if (c == 'E' || c == 'O')
            c = p[2];
        if (c == 'T' || c == 'R')
            return ":";
        // The separator is whatever stands between the hour and the next conversion: "%H.%M" gives
        // ".".
        if (c == 'H' || c == 'I' || c == 'k' || c == 'l') {
            const char* q = p + (p[1] == 'E' || p[1] == 'O' ? 3 : 2);
            const char* e = std::strchr(q, '%');
            std::string sep(q, e ? static_cast<std::size_t>(e - q) : std::strlen(q));
            return sep.empty() ? ":" : sep;
        }
    }
    return ":";
}

} // namespace

LocaleSeparators LocaleSeparators::Current()
{
    LocaleSeparators s;
    s.Time = TimeSeparator();
    // The strings are copied into s, since a later localeconv or setlocale call may overwrite
    // them.
    const std::lconv* lc = std::localeconv();
    if (lc && lc->thousands_sep && *lc->thousands_sep)
        s.Thousands = lc->thousands_sep;
    else if (lc && lc->mon_thousands_sep && *lc->mon_thousands_sep)
        s.Thousands = lc->mon_thousands_sep;
    return s;
}

void AppendDateText(std::string& out, TDateTime local, const LocaleSeparators& seps)
{
    // Rounding down keeps secs within 0 to 86399 before 1970 too: -60 is day -1 with 86340
    // seconds, shown as 31.12.1969 23:59.
    const int64_t days = FloorDiv(local, 86400);
    const auto secs = static_cast<unsigned>(local - days * 86400);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    Append2(out, d);
    out += '.';
    Append2(out, m);
    out += '.';
    // Four digits are padded, so year 5 becomes "0005"; years outside this range are written as
    // they are, with their sign.
    if (y >= 0 && y <= 9999) {
        const auto yy = static_cast<unsigned>(y);
        Append2(out, yy / 100);
        Append2(out, yy % 100);
    } else {
        out += std::to_string(y);
    }
    out += ' ';
    Append2(out, secs / 3600);
    out += seps.Time;
    Append2(out, secs / 60 % 60);
}

void AppendSizeText(std::string& out, int64_t size, const LocaleSeparators& seps)
{
    // The largest magnitude has 19 digits; they are stored lowest first and read backwards below.
    char digits[24];
    int n = 0;
    // Work on the magnitude as unsigned so that the smallest value has one too.
    uint64_t v = size < 0 ? 0 - static_cast<uint64_t>(size) : static_cast<uint64_t>(size);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (size < 0)
        out += '-';
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        // i is the number of digits still to come: 1234567 gets a separator at i = 6 and i = 3.
        if (i > 0 && i % 3 == 0)
            out += seps.Thousands;
    }
}

std::string GroupedCount(uint64_t count, const LocaleSeparators& seps)
{
    std::string out;
    // Capped first, because a count above INT64_MAX would turn negative in the cast.
    AppendSizeText(out, static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX)), seps);
    return out;
}

std::string AndMoreText(uint64_t more)
{
    return FillText(_("… und %zu weitere"), {GroupedCount(more, LocaleSeparators::Current())});
}

void LocalTimeConverter::Refresh()
{
    const char* tz = std::getenv("TZ");
    // The "=" keeps a TZ that is set but empty apart from one that is not set.
    const std::string zone = tz ? std::string("=") + tz : std::string();
    if (!zoneKnown_ || zone != zone_) {
        // localtime_r need not read TZ itself, so the new zone is loaded here, and the offsets of
        // the old one are dropped.
        tzset();
        zone_ = zone;
        zoneKnown_ = true;
        for (Slot& s : slots_)
            s = Slot{};
    }
}

TDateTime LocalTimeConverter::Local(int64_t unixSeconds)
{
    const int64_t day = FloorDiv(unixSeconds, 86400);
    // The unsigned cast keeps the index in range for days before 1970. Days that are a multiple of
    // kSlots apart share a slot, and the later one replaces the earlier.
    Slot& slot = slots_[static_cast<uint64_t>(day) % kSlots];
    if (slot.day == day)
        return unixSeconds + slot.offset;
    auto offsetAt = [](int64_t t) -> long {
        const time_t tt = static_cast<time_t>(t);
        std::tm tm{};
        // A moment that cannot be converted gets offset 0 and so stays in UTC.
        if (!localtime_r(&tt, &tm))
            return 0;
        return tm.tm_gmtoff;
    };
    const long first = offsetAt(day * 86400);
    const long last = offsetAt(day * 86400 + 86399);
    // A day with an offset change is not stored, as one offset could not serve all its seconds.
    if (first != last)
        return unixSeconds + offsetAt(unixSeconds);
    slot.day = day;
    slot.offset = static_cast<int32_t>(first);
    return unixSeconds + first;
}

LocalTimeConverter& ThreadLocalTime()
{
    // Each thread fills its own slots, so they need no lock, but each also has to call Refresh for
    // itself.
    thread_local LocalTimeConverter converter;
    return converter;
}

std::string FormatDateText(TDateTime LocalTime)
{
    std::string out;
    AppendDateText(out, LocalTime, LocaleSeparators::Current());
    return out;
}

std::string FormatSizeText(int64_t Size)
{
    std::string out;
    AppendSizeText(out, Size, LocaleSeparators::Current());
    return out;
}

TDateTime LocalDateTime(int64_t UnixSeconds)
{
    LocalTimeConverter& c = ThreadLocalTime();
    c.Refresh();
    return c.Local(UnixSeconds);
}

std::string LinkSizeText(std::string_view target)
{
    std::string text = "\u2192 ";
    text += target;
    return text;
}
