/*
 * Decides which entries of a retire list may leave the target, in two stages. First the source as
 * a whole is judged: an absent medium, an empty folder or a failed read holds back the complete
 * list with one reason. Only then are the entries compared one by one with the unread folders, and
 * those touching one stay. Nothing is moved here; the caller gets the remaining list, the count
 * kept and a text for the user.
 */
#include "fileops/MirrorGuard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace {

// A path of slashes alone, such as "/", becomes empty, and the callers test for that.
std::string Trimmed(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// Whether one of the paths lies at or below the other.
bool AtOrBelow(const std::string& path, const std::string& folder)
{
    // The character after the prefix must be a slash, so "/mnt/usb2" does not count as below
    // "/mnt/usb".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The mount place of the table that `path` lies at or below and where no medium is mounted
// (the place is on the same file system as its parent); empty where there is none.
std::string AbsentMountPlace(const std::string& path, const std::string& table)
{
    // Links are resolved first, so a source reached through a link is still matched to its mount
    // place; where that fails, the path is compared as given. realpath allocates the result, hence
    // the free.
    char* real = realpath(path.c_str(), nullptr);
    std::string canonical = real ? real : path;
    std::free(real);
    std::ifstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string source, place;
        if (!(fields >> source >> place) || source.empty() || source[0] == '#')
            continue;
        place = Trimmed(UnescapeMountField(place));
        // The root entry was trimmed to nothing and drops out here, as do entries whose second
        // field is no path, such as swap's "none".
        if (place.empty() || place[0] != '/' || !AtOrBelow(canonical, place))
            continue;
        struct stat at, parent;
        if (stat(place.c_str(), &at) != 0)
            return place; // not even its folder is there
        // A mounted file system has its own device number; the same number as the parent's means
        // that the bare folder is showing.
        if (stat(ParentFolder(place).c_str(), &parent) == 0 && at.st_dev == parent.st_dev)
            return place;
    }
    return std::string();
}

// Negative, so it cannot be mistaken for an errno, which is positive, or for the 0 of a filled
// folder.
constexpr int kEmpty = -1;

// 0 where the source folder holds something, kEmpty where it is empty, else the errno of
// reading it.
int SourceState(const std::string& root)
{
    const Fd at(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0)
        return errno;
    try {
        for (const std::string& name : FolderNamesAt(at.get(), root))
            if (name != kVersionsFolder && !IsOwnTemporaryName(name))
                return 0;
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return kEmpty;
}

const char* const msg_nothing_retired = N_("Es wird nichts ins Versionsarchiv verschoben.");

} // namespace

MirrorGuard GuardRetiring(const std::vector<std::string>& retire, const MirrorGuardInput& input)
{
    MirrorGuard guard;
    if (retire.empty())
        return guard;
    const std::string source = SideRoot(input.SourceRoot);
    std::string why;
    // The mount place is checked before the content, since the bare folder of an absent medium is
    // usually empty too and would get the less helpful reason.
    if (const std::string place = AbsentMountPlace(source, input.MountPlaces); !place.empty())
        why = FillText(_("Der Quellordner %s liegt am Einhängepunkt %s, an dem kein Datenträger eingehängt ist."),
                       {source, place});
    else if (const int state = SourceState(source); state == kEmpty)
        why = FillText(_("Der Quellordner %s ist leer."), {source});
    else if (state != 0)
        why = FillText(_("Der Quellordner %s lässt sich nicht lesen: %s"), {source, std::strerror(state)});
    if (!why.empty()) {
        guard.Kept = retire.size();
        guard.Reason = why + "\n" + _(msg_nothing_retired);
        return guard;
    }
    std::vector<std::string> unread;
    for (const std::string& u : input.Unread)
        unread.push_back(Trimmed(u));
    for (const std::string& entry : retire) {
        const std::string path = Trimmed(entry);
        bool keep = false;
        // Both directions matter: with "a/b" unread, "a/b/c" may only seem to be gone, and moving
        // "a" would take "a/b" along. An empty unread path stands for the side's whole folder and
        // keeps everything.
        for (const std::string& u : unread)
            keep = keep || u.empty() || AtOrBelow(path, u) || AtOrBelow(u, path);
        if (keep)
            ++guard.Kept;
        else
            guard.Retire.push_back(entry);
    }
    if (guard.Kept > 0)
        guard.Reason = FillText(_("In Ordnern, die sich nicht lesen ließen, und in den Ordnern darüber wird nichts "
                                  "ins Versionsarchiv verschoben (%s Einträge bleiben im Ziel)."),
                                {std::to_string(guard.Kept)});
    return guard;
}
