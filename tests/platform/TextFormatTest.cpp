#include <gtest/gtest.h>

#include <string>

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
