/*
 * Builds the version record from constants compiled into the program and looks its values up by
 * key.
 */
#include "platform/VersionRecord.h"

#include "BuildInfo.h"

std::string VersionRecord::Value(const std::string& key) const
{
    // find rather than operator[], which would insert a missing key and is not available on a
    // const map.
    const auto it = Strings.find(key);
    return it == Strings.end() ? std::string() : it->second;
}

VersionRecord BuiltInVersionRecord()
{
    VersionRecord r;
    r.Strings = {
        {"FileVersion", KELVARON_FILE_VERSION},
        {"ProductVersion", KELVARON_FILE_VERSION},
        {"ProductName", "Kelvaron"},
        {"InternalName", "Kelvaron"},
        {"OriginalFilename", "Kelvaron"},
        {"LegalCopyright", KELVARON_LEGAL_COPYRIGHT},
    };
    return r;
}
