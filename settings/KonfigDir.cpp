/*
 * Works out the per-user configuration folder: KonfigDir only computes the path, while
 * MakeKonfigDir feeds it the environment and creates the folder on disk.
 */
#include "settings/KonfigDir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Paths.h"
#include "settings/OptionClass.h"

std::string ApplicationName()
{
    std::string name = program_invocation_short_name;
    size_t dot = name.rfind('.');
    // A leading dot stays, so ".tool" keeps its name while "tool.bin" becomes "tool".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string KonfigDir(const char* xdgConfigHome, const char* home, const std::string& appName)
{
    std::string base;
    // An empty value counts as unset; with no home either, base becomes "/.config/".
    if (xdgConfigHome && *xdgConfigHome) {
        base = xdgConfigHome;
        if (base.back() != '/')
            base += '/';
    } else {
        base = home ? home : "";
        if (base.empty() || base.back() != '/')
            base += '/';
        base += ".config/";
    }
    std::string dir = base + appName;

    // Only the application's own part of the path counts: a home folder that happens to be
    // named like the program must not cut the path short.
    size_t p = dir.find(TOptionClass::ProgShrtName(), base.size());
    if (p != std::string::npos) {
        // base ends in a slash, so p is at least 1 and p - 1 cannot wrap around.
        dir.erase(p - 1);
        dir += TOptionClass::ProgKonfigDir();
    }
    return SideRoot(dir);
}

std::string MakeKonfigDir(const std::string& appName)
{
    const std::string dir = KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), appName);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::error_code ec2;
    // The folder's existence decides, not ec: an error from creating is ignored if the directory
    // is there.
    if (!std::filesystem::is_directory(dir, ec2)) {
        if (!ec)
            ec = ec2 ? ec2 : std::make_error_code(std::errc::not_a_directory);
        throw std::runtime_error(TOptionClass::ErrCfgLoading() + "\n" + dir + ": " + ec.message());
    }
    return dir;
}
