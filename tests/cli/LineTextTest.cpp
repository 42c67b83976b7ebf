// A name on one output line: as it is, or quoted with escapes where it could break the line
// or be read as a quoted one.
#include <gtest/gtest.h>

#include "cli/LineText.h"

TEST(LineText, QuotesOnlyWhatCouldBreakOrMisleadALine)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"Grüße/a\\b \"c\".txt", "Grüße/a\\b \"c\".txt"}, // no control character: as it is
        {std::string("bad\xff\xfe"), std::string("bad\xff\xfe")},
        {"a\nb", "\"a\\nb\""},
        {"tab\there\r", "\"tab\\there\\r\""},
        {std::string("x\x01y\x7f", 4), "\"x\\x01y\\x7F\""},
        {"back\\slash\n", "\"back\\\\slash\\n\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineText(c.in), c.out) << c.in;
}
