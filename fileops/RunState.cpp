#include "fileops/RunState.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include "platform/Beneath.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace {

using State = std::map<std::string, RebuiltEntry>;

// Whether `path` is `prefix` or lies below it (an empty prefix holds every path).
bool AtOrBelow(const std::string& path, const std::string& prefix)
{
    return prefix.empty() || path == prefix ||
           (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/');
}

// Adds the entry `name` of the folder open as `folder` (`path` below the side's folder) to
// `state`: a file or link itself, a folder with everything below it, never through a link.
void AddCurrent(int folder, const std::string& name, const std::string& path, const std::string& full, State& state)
{
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        throw std::system_error(errno, std::generic_category(), full);
    }
    if (S_ISDIR(st.st_mode)) {
        const Fd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0)
            throw std::system_error(errno, std::generic_category(), full);
        for (const std::string& n : FolderNamesAt(inner.get(), full)) {
            // The side's own versions folder and a copy's temporary files are no files of it.
            if ((path.empty() && n == kVersionsFolder) || IsOwnTemporaryName(n))
                continue;
            AddCurrent(inner.get(), n, path.empty() ? n : path + "/" + n, JoinPath(full, n), state);
        }
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return;
    RebuiltEntry& e = state[path];
    e.Path = path;
    e.Size = std::uint64_t(st.st_size);
    e.ModTime = st.st_mtim.tv_sec;
    e.Link = S_ISLNK(st.st_mode);
    e.Source = full;
    e.FromRun.clear();
}

// The current files at or below `prefix` of the side open as `sideFd`.
void AddCurrentBelow(int sideFd, const std::string& side, const std::string& prefix, State& state)
{
    if (prefix.empty()) {
        AddCurrent(sideFd, ".", std::string(), side, state);
        return;
    }
    std::string last;
    const Fd parent(OpenParentBeneath(sideFd, prefix, last));
    if (parent.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return; // not there now (or only through a link, which is no file of the side)
        throw std::system_error(errno, std::generic_category(), JoinPath(side, prefix));
    }
    AddCurrent(parent.get(), last, prefix, JoinPath(side, prefix), state);
}

// Takes every entry at or below `from` to the same place below `to`.
void MoveEntries(State& state, const std::string& from, const std::string& to)
{
    std::vector<RebuiltEntry> moving;
    for (auto it = state.lower_bound(from); it != state.end() && it->first.compare(0, from.size(), from) == 0;) {
        if (AtOrBelow(it->first, from)) {
            moving.push_back(std::move(it->second));
            it = state.erase(it);
        } else {
            ++it;
        }
    }
    for (RebuiltEntry& e : moving) {
        e.Path = to + e.Path.substr(from.size());
        state[e.Path] = std::move(e);
    }
}

void EraseEntries(State& state, const std::string& path)
{
    for (auto it = state.lower_bound(path); it != state.end() && it->first.compare(0, path.size(), path) == 0;)
        it = AtOrBelow(it->first, path) ? state.erase(it) : std::next(it);
}

// The state of the side `side` (open as `sideFd`) right after runs[at] (`runs` the newest
// first), narrowed to what lies at or below one of `narrows` (an empty one: the whole side).
State StateAfter(const std::string& side, int sideFd, const std::vector<KeptRun>& runs, std::size_t at,
                 const std::vector<std::string>& narrows)
{
    // The current paths that stood in `narrows` after the run: later moves took them elsewhere,
    // followed from the first later run to the newest.
    std::vector<std::string> wanted = narrows;
    for (std::size_t k = at; k-- > 0;)
        for (const auto& [from, to] : runs[k].Record.Moved)
            for (std::size_t w = 0, n = wanted.size(); w < n; ++w) {
                if (wanted[w].empty())
                    continue; // the whole side holds it anyway
                if (AtOrBelow(wanted[w], from))
                    wanted.push_back(to + wanted[w].substr(from.size()));
                else if (AtOrBelow(from, wanted[w]))
                    wanted.push_back(to);
            }

    State state;
    for (const std::string& w : wanted)
        AddCurrentBelow(sideFd, side, w, state);

    // Each later run undone, the newest first: what it added goes, what it moved goes back, and
    // what it replaced or retired is its version.
    for (std::size_t k = 0; k < at; ++k) {
        const KeptRun& r = runs[k];
        for (const std::string& added : r.Record.Added)
            EraseEntries(state, added);
        for (auto m = r.Record.Moved.rbegin(); m != r.Record.Moved.rend(); ++m)
            MoveEntries(state, m->second, m->first);
        for (const KeptVersion& v : r.Versions) {
            RebuiltEntry& e = state[v.Path];
            e.Path = v.Path;
            e.Size = v.Size;
            e.ModTime = v.ModTime;
            e.Link = v.Link;
            e.Source = v.FullPath;
            e.FromRun = v.Run;
        }
    }
    for (auto it = state.begin(); it != state.end();)
        it = std::any_of(narrows.begin(), narrows.end(), [&](const std::string& n) { return AtOrBelow(it->first, n); })
                 ? std::next(it)
                 : state.erase(it);
    return state;
}

Fd OpenSide(const std::string& side)
{
    Fd sideFd(open(side.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sideFd.get() < 0)
        throw std::system_error(errno, std::generic_category(), side);
    return sideFd;
}

} // namespace

std::vector<RebuiltEntry> RebuildAfterRun(const std::string& root, const std::string& run, const std::string& below)
{
    const std::string side = SideRoot(root);
    std::string narrow = below;
    while (!narrow.empty() && narrow.back() == '/')
        narrow.pop_back();
    const std::vector<KeptRun> runs = ListRuns(side); // the newest first
    const auto at = std::find_if(runs.begin(), runs.end(), [&](const KeptRun& r) { return r.Run == run; });
    if (at == runs.end())
        throw std::system_error(ENOENT, std::generic_category(),
                                JoinPath(JoinPath(side, std::string(kVersionsFolder)), run));
    const Fd sideFd = OpenSide(side);
    State state = StateAfter(side, sideFd.get(), runs, std::size_t(at - runs.begin()), {narrow});
    std::vector<RebuiltEntry> entries;
    entries.reserve(state.size());
    for (auto& [path, e] : state)
        entries.push_back(std::move(e));
    return entries;
}

RunCounts CountRun(const KeptRun& run)
{
    RunCounts counts;
    counts.Recorded = run.Record.Present;
    counts.Added = run.Record.Added.size();
    counts.Moved = run.Record.Moved.size();
    for (const KeptVersion& v : run.Versions) {
        const bool retired = std::any_of(run.Record.Retired.begin(), run.Record.Retired.end(),
                                         [&](const std::string& p) { return AtOrBelow(v.Path, p); });
        ++(retired ? counts.Retired : counts.Replaced);
    }
    return counts;
}

RunCounts CountRun(const std::string& root, const std::vector<KeptRun>& runs, std::size_t index)
{
    RunCounts counts = CountRun(runs.at(index));
    const auto& moved = runs[index].Record.Moved;
    if (moved.empty())
        return counts;
    // What the moves carried, as the side held it right after the run: a folder by its files
    // and links, each path once where one move went into what another made.
    std::vector<std::string> to;
    for (const auto& m : moved)
        to.push_back(m.second);
    const std::string side = SideRoot(root);
    const Fd sideFd = OpenSide(side);
    counts.Moved = StateAfter(side, sideFd.get(), runs, index, to).size();
    return counts;
}
