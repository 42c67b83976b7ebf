#include <gtest/gtest.h>

#include <string>

#include "platform/Regex.h"

// File names are bytes: a name in Latin-1 passes or fails a filter by the same rule as a
// name in UTF-8, each byte that is not part of valid UTF-8 counting as one character.
TEST(Regex, NamesThatAreNotUtf8)
{
    const std::string utf8 = "caf\xC3\xA9.txt";  // café.txt
    const std::string latin1 = "caf\xE9.txt";    // the same name written in Latin-1
    const std::string mixed = "\xC3\xA4\xFF.txt"; // ä, then a stray byte
    struct Case { const char* pattern; std::string name; bool expected; };
    const Case cases[] = {
        {"^.*$", utf8, true}, {"^.*$", latin1, true},
        {"^.+\\.txt$", utf8, true}, {"^.+\\.txt$", latin1, true},
        {".*", utf8, true}, {".*", latin1, true},
        {"\\.txt$", utf8, true}, {"\\.txt$", latin1, true},
        // One character for é, and one for the stray byte.
        {"^caf.\\.txt$", utf8, true}, {"^caf.\\.txt$", latin1, true},
        {"^caf..\\.txt$", utf8, false}, {"^caf..\\.txt$", latin1, false},
        {"^.{8}$", utf8, true}, {"^.{8}$", latin1, true},
        {"\\.TXT$", latin1, false},
        // A valid sequence stays one character beside a stray byte.
        {"^..\\.txt$", mixed, true}, {"^...\\.txt$", mixed, false},
        // Stray bytes of every kind: lone continuation, overlong, surrogate, cut short.
        {"^a.b$", "a\x80" "b", true}, {"^a..b$", "a\xC0\xAF" "b", true},
        {"^a...b$", "a\xED\xA0\x80" "b", true}, {"^a..b$", "a\xE2\x82" "b", true},
        {"^a.b$", "a\xF5" "b", true},
    };
    for (const Case& c : cases) {
        Regex re(c.pattern);
        EXPECT_EQ(re.Matches(c.name), c.expected) << c.pattern << " on " << c.name;
    }
}

TEST(Regex, ReadAsUtf8KeepsValidSequences)
{
    EXPECT_EQ(ReadAsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ReadAsUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(ReadAsUtf8("\xF0\x9F\x98\x80\xFF"), "\xF0\x9F\x98\x80\xC3\xBF");
}
