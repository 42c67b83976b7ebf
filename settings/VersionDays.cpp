/*
 * Reads and writes a single number of days in a one-line text file, falling back to the default on
 * unusable content.
 */
#include "settings/VersionDays.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Paths.h"

int ReadVersionDays(const std::string& dir)
{
    std::ifstream in(JoinPath(dir, kVersionDaysFile));
    std::string line;
    // At most six digits keep std::stoi in range: "999999" is accepted, "1000000" gives the
    // default.
    if (!in || !std::getline(in, line) || line.empty() || line.size() > 6 ||
        line.find_first_not_of("0123456789") != std::string::npos)
        return kDefaultVersionDays;
    return std::stoi(line);
}

bool WriteVersionDays(const std::string& dir, int days)
{
    if (days < 0 || dir.empty())
        return false;
    const std::string path = JoinPath(dir, kVersionDaysFile), temporary = path + ".neu";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << days << '\n';
        out.flush();
        if (!out)
            return false;
    }
    // Renaming within one folder swaps in the finished file whole.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}
