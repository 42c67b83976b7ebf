#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/RoundedSize.h"
#include "platform/TextFormat.h"

namespace {

// Whatever a catalogue makes of a format, only the given values are read and some text comes
// out; printf would have read missing arguments, written through "%n" or crashed.
TEST(FillText, ReadsOnlyTheGivenValuesWhateverTheFormat)
{
    struct Case {
        const char* format;
        std::string expected;
    } cases[] = {
        {"Ausgewählt: %d Dateien, %s Bytes", "Ausgewählt: 3 Dateien, 1.234 Bytes"},
        {"%s%s%s%n", "31.234%n"},                        // more placeholders than values, and %n
        {"Ausgewählt: %s Dateien, %d Bytes", "Ausgewählt: 3 Dateien, 1.234 Bytes"}, // swapped kinds
        {"Ausgewählt", "Ausgewählt"},                    // no placeholder: the values are dropped
        {"%zu und %lu und %llu", "3 und 1.234 und "},
        {"%2$s Bytes in %1$d Dateien", "1.234 Bytes in 3 Dateien"}, // reordered by number
        {"%3$s|%0$s|%99999999999999999999$s", "|%0$s|%99999999999999999999$s"}, // numbers outside the values
        {"100%% von %s", "100% von 3"},
        {"%x %5d %-s %", "%x %5d %-s %"},                // anything else stands as it is
        {"%l", "%l"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillText(c.format, {"3", "1.234"}), c.expected) << c.format;
    EXPECT_EQ(FillText("%s und %d", {}), " und ");
}

} // namespace

TEST(RoundedSizeText, RoundsToTheNearestInTheLargestUnitThatKeepsAFigureBelow1000)
{
    struct Case {
        std::uint64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "0 Bytes"},
        {999, "999 Bytes"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {1050, "1.1 kB"},
        {22000, "22.0 kB"},
        {99949, "99.9 kB"},
        {99950, "100 kB"},
        {999499, "999 kB"},
        {999500, "1.0 MB"}, // not "1000 kB"
        {16'400'000, "16.4 MB"},
        {2'098'303'640, "2.1 GB"},
        {2'049'999'999, "2.0 GB"},
        {999'999'999'999, "1.0 TB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundedSizeText(c.bytes), c.expected) << c.bytes;
}
