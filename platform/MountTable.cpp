/*
 * Filters the lines of /proc/self/mountinfo by device number and picks, among the mounts found,
 * the one that holds a path. Mount points are unescaped before they are stored, so they compare
 * directly with real paths. The pick is a pointer into the caller's vector and is valid only as
 * long as that vector stays unchanged.
 */
#include "platform/MountTable.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands; "\040" becomes
        // byte 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> MountsOf(dev_t dev)
{
    std::vector<MountEntry> found;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devField, root, point, word;
        if (!(fields >> id >> parent >> devField >> root >> point))
            continue;
        MountEntry e;
        if (std::sscanf(devField.c_str(), "%u:%u", &e.major, &e.minor) != 2 ||
            e.major != major(dev) || e.minor != minor(dev))
            continue;
        // The number of optional fields varies, so skip to the "-" that ends them.
        while (fields >> word && word != "-") {
        }
        fields >> e.type >> e.source;
        e.point = UnescapeMountField(point);
        e.type = UnescapeMountField(e.type);
        e.source = UnescapeMountField(e.source);
        found.push_back(std::move(e));
    }
    return found;
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    const std::string canonical = real ? real : path;
    std::free(real);
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        // The added "/" keeps "/mnt/a" from holding "/mnt/ab".
        const bool below = m.point == "/" || canonical == m.point ||
                           canonical.compare(0, m.point.size() + 1, m.point + "/") == 0;
        // The longest point wins, and of equal ones the later line.
        if (below && (!best || m.point.size() >= best->point.size()))
            best = &m;
    }
    return best ? best : mounts.empty() ? nullptr : &mounts.back();
}
