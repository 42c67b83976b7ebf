// The program's version record: a string table with the standard keys ("FileVersion",
// "LegalCopyright", ...). Its values are built into the program, so they are there wherever
// the program was started from.
#pragma once
#include <map>
#include <string>

struct VersionRecord {
    std::map<std::string, std::string> Strings;
    // The value under key; empty when the record has none.
    std::string Value(const std::string& key) const;
};

// The record of this program.
VersionRecord BuiltInVersionRecord();
