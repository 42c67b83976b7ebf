// Date and size texts of the entries, made cheaply enough to run once per listed entry: the
// locale's separators are read once per scan and the local-time offset is cached.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compare/DirDatColl.h"

// The separators of the current locale, read once per scan.
struct LocaleSeparators {
    std::string Time;      // between hours and minutes, ":" in common locales
    std::string Thousands; // numeric, else monetary, else none

    static LocaleSeparators Current();
};

// Appends "dd.mm.yyyy hh:mm" of a local date-time.
void AppendDateText(std::string& out, TDateTime local, const LocaleSeparators& seps);
// Appends the size as digits grouped by threes.
void AppendSizeText(std::string& out, int64_t size, const LocaleSeparators& seps);
// What the size column shows for a symbolic link: an arrow and its target text ("→ ../lib").
std::string LinkSizeText(std::string_view target);
// A count as digits grouped by threes ("2.237"), for texts that are filled with counts.
std::string GroupedCount(uint64_t count, const LocaleSeparators& seps);

// The last line of a box that lists only the first of its items: "… und N weitere".
std::string AndMoreText(uint64_t more);

// Converts moments (seconds since the epoch, UTC) to local date-times. Offsets are cached
// per day (UTC): a day whose two ends have the same offset is taken to have it throughout,
// since no zone changes its offset and back within one day; days that hold a change are
// converted second by second.
class LocalTimeConverter {
public:
    // Forgets the cache when the time zone setting changed since the last call.
    void Refresh();
    TDateTime Local(int64_t unixSeconds);

private:
    struct Slot {
        int64_t day = INT64_MIN;
        int32_t offset = 0;
    };
    static constexpr int kSlots = 4096;
    Slot slots_[kSlots];
    std::string zone_;
    bool zoneKnown_ = false;
};

// The converter of this thread.
LocalTimeConverter& ThreadLocalTime();
