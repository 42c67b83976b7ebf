/*
 * Picks unit and decimals from the figure after rounding, in integers only, so no size loses
 * precision in floating point.
 */
#include "platform/RoundedSize.h"

#include <clocale>

#include "platform/Intl.h"
#include "platform/TextFormat.h"

std::string RoundedSizeText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return FillText(_("%s Bytes"), {std::to_string(bytes)});
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    const std::lconv* lc = std::localeconv();
    const std::string point = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    // The first unit whose rounded figure stays below 1000: "1,0 MB", not "1000 kB".
    std::uint64_t unit = 1000;
    for (int u = 0;; ++u, unit *= 1000) {
        const std::uint64_t tenth = unit / 10;
        // Rounds half up by comparing the remainder with what is missing to the next step; adding
        // half a step to bytes could overflow.
        const std::uint64_t tenths = bytes / tenth + (bytes % tenth >= tenth - bytes % tenth);
        if (tenths < 1000)
            return std::to_string(tenths / 10) + point + std::to_string(tenths % 10) + " " + kUnits[u];
        // 99950 gives 1000 tenths, so it becomes "100 kB"; 999500 rounds to 1000 here and moves on
        // to MB.
        const std::uint64_t whole = bytes / unit + (bytes % unit >= unit - bytes % unit);
        if (whole < 1000 || u == 5)
            return std::to_string(whole) + " " + kUnits[u];
    }
}
