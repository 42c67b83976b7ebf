/*
 * Makes systemd unit names out of profile names and mount points. Both go through one escape that
 * works byte by byte; a path is first cut into its parts and joined again. The results must stay
 * stable, since a profile's unit files are found again by name alone.
 */
#include "schedule/UnitNames.h"

#include <vector>

namespace {

void EscapeByte(unsigned char c, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

// "-" is not in the set because it stands for "/": "a/b" becomes "a-b", but "a-b" becomes
// "a\x2db".
bool Plain(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
           c == '.';
}

} // namespace

std::string EscapeUnitText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A unit whose name begins with "." would be hidden.
        if (i == 0 && c == '.')
            EscapeByte(c, out);
        else if (c == '/')
            out += '-';
        else if (Plain(c))
            out += static_cast<char>(c);
        else
            EscapeByte(c, out);
    }
    return out;
}

std::string EscapeUnitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts drop out: "/run//stick/" leaves "run" and "stick", which ends as "run-stick".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return "-";
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += "/" + parts[i];
    return EscapeUnitText(joined);
}

std::string BackupServiceName(const std::string& profile)
{
    return "kelvaron-backup-" + EscapeUnitText(profile) + ".service";
}

std::string BackupTimerName(const std::string& profile)
{
    return "kelvaron-backup-" + EscapeUnitText(profile) + ".timer";
}

std::string MountUnitName(const std::string& mountPoint)
{
    return EscapeUnitPath(mountPoint) + ".mount";
}
