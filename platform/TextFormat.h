// Filling a translatable format text. No printf for %s: a translation must not be able to
// make the program read arguments it was not given.
#pragma once
#include <cstdio>
#include <string>

// The format with its first %s replaced by value.
inline std::string FormatText(const std::string& format, const std::string& value)
{
    std::string out = format;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

// The format with its first %d replaced by the decimal value.
inline std::string FormatInt(const std::string& format, int value)
{
    std::string out = format;
    const std::size_t at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(value));
    return out;
}
