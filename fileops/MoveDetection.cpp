#include "fileops/MoveDetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "fileops/ContentCheck.h"
#include "fileops/ProgressPart.h"
#include "fileops/RunRecord.h"
#include "fileops/SideFolders.h"
#include "platform/Beneath.h"
#include "platform/DirListing.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Medium.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace {

// How far apart two times a coarse medium keeps as one may lie (see SameTimeOnMedium).
constexpr std::int64_t kCoarseStep = 2;
// Pairs read at a time, and the folders a batch may hold open a side, as the own copies read.
constexpr std::size_t kBatch = 4096;
constexpr std::size_t kBatchFolders = 256;
// Sampled pairs whose blocks are asked for ahead of the one compared: 8 keep the disk as busy as
// 16 or 32 did, and hold less in the cache.
constexpr std::size_t kSampledAhead = 8;

// Whether the medium under a side's folder keeps coarse times (FAT, exFAT).
bool CoarseTimes(const std::string& root)
{
    struct stat st;
    Medium medium;
    return stat(root.c_str(), &st) == 0 && LookUpMedium(root, st.st_dev, medium) && medium.Kind != FsKind::Other;
}

// A copy gives its target the source's time in whole seconds; a coarse medium keeps it within
// its steps.
bool SameTime(std::int64_t source, std::int64_t target, bool coarse)
{
    return coarse ? SameTimeOnMedium(time_t(source), time_t(target)) : source == target;
}

struct Pair {
    std::size_t source, target;
};

// The pairs that match one another alone: of the same size, of the same time (within the
// medium's steps), and with no other candidate of that size and time on either side.
std::vector<Pair> UniquePairs(const std::vector<MoveCandidate>& sources, const std::vector<MoveCandidate>& targets,
                              bool coarse)
{
    const std::int64_t step = coarse ? kCoarseStep : 0;
    // Per size, each side's candidates by time.
    struct Group {
        std::vector<std::pair<std::int64_t, std::size_t>> sources, targets;
    };
    std::unordered_map<std::uint64_t, Group> groups;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].Size > 0)
            groups[targets[i].Size].targets.emplace_back(targets[i].Time, i);
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (auto it = groups.find(sources[i].Size); it != groups.end() && sources[i].Size > 0)
            it->second.sources.emplace_back(sources[i].Time, i);
    // Those within the step of `time`: how many, and the first.
    const auto within = [&](const std::vector<std::pair<std::int64_t, std::size_t>>& byTime, std::int64_t time) {
        const auto from = std::lower_bound(byTime.begin(), byTime.end(), std::make_pair(time - step, std::size_t(0)));
        const auto to = std::upper_bound(byTime.begin(), byTime.end(), std::make_pair(time + step, SIZE_MAX));
        return std::make_pair(std::size_t(to - from), from);
    };
    std::vector<Pair> pairs;
    for (auto& [size, g] : groups) {
        std::sort(g.sources.begin(), g.sources.end());
        std::sort(g.targets.begin(), g.targets.end());
        for (const auto& [time, s] : g.sources) {
            const auto [count, t] = within(g.targets, time);
            if (count == 1 && within(g.sources, t->first).first == 1)
                pairs.push_back({s, t->second});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.source < b.source; });
    return pairs;
}

// The sampled blocks of a file of `size` bytes: their offsets, the first, a middle and the
// last block of `block` bytes.
std::array<std::uint64_t, 3> SampleOffsets(std::uint64_t size, std::size_t block)
{
    const std::uint64_t middle = (size / 2 > block / 2 ? size / 2 - block / 2 : 0) / 4096 * 4096;
    return {0, middle, size > block ? size - block : 0};
}

// Asks for the sampled blocks of an open file now, and for no more than those: the kernel's
// read-ahead would read several times as much around each block.
void AskForSamples(int fd, std::uint64_t size, std::size_t block)
{
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    for (const std::uint64_t at : SampleOffsets(size, block))
        posix_fadvise(fd, off_t(at), off_t(std::min<std::uint64_t>(block, size - at)), POSIX_FADV_WILLNEED);
}

// Whether the two open files (as looked at: `a`, `b`) hold the same bytes in the first, a
// middle and the last block; false where a read falls short or a file changed meanwhile.
bool SameSampledBlocks(int fdA, const struct stat& a, int fdB, const struct stat& b, std::size_t block,
                       std::vector<char>& bufA, std::vector<char>& bufB)
{
    const auto size = static_cast<std::uint64_t>(a.st_size);
    bufA.resize(block);
    bufB.resize(block);
    for (const std::uint64_t at : SampleOffsets(size, block)) {
        const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(block, size - at));
        if (pread(fdA, bufA.data(), len, off_t(at)) != ssize_t(len) || pread(fdB, bufB.data(), len, off_t(at)) != ssize_t(len) ||
            std::memcmp(bufA.data(), bufB.data(), len) != 0)
            return false;
    }
    // What was read is of no use in the cache.
    posix_fadvise(fdA, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fdB, 0, 0, POSIX_FADV_DONTNEED);
    struct stat afterA, afterB;
    return fstat(fdA, &afterA) == 0 && fstat(fdB, &afterB) == 0 && SameFileState(a, afterA) && SameFileState(b, afterB);
}

// Opens a reached file for reading, still the one looked at; -1 otherwise.
int OpenReached(const Reached& r)
{
    Fd fd(openat(r.folder->get(), r.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || st.st_ino != r.st.st_ino || st.st_dev != r.st.st_dev)
        return -1;
    return fd.release();
}

// The pairs whose bytes agree, in their order.
std::vector<Pair> Confirmed(const std::vector<Pair>& pairs, const std::vector<MoveCandidate>& sources,
                            const std::vector<MoveCandidate>& targets, const OperationContext& context,
                            const MoveChecks& checks, bool coarse)
{
    const FileOpSettings& settings = context.Settings;
    const Fd sourceRoot(open(settings.SourceRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Fd targetRoot(open(settings.TargetRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    SideFolders sourceFolders(sourceRoot.get(), settings.SourceRoot);
    SideFolders targetFolders(targetRoot.get(), settings.TargetRoot);
    const std::size_t block = std::max<std::size_t>(checks.SampleBlock, 1);
    std::vector<char> confirmed(pairs.size(), 0);
    // The pairs read in samples, open with their blocks asked for, in their order: the disk
    // has the next pairs' reads in hand while one is compared, where one at a time would wait
    // for each read in turn.
    struct Sampled {
        std::size_t k;
        Fd a, b;
        struct stat sa, sb;
    };
    std::deque<Sampled> sampled;
    std::vector<char> bufA, bufB;
    const auto compareFirst = [&] {
        Sampled& p = sampled.front();
        confirmed[p.k] = SameSampledBlocks(p.a.get(), p.sa, p.b.get(), p.sb, block, bufA, bufB);
        sampled.pop_front();
        context.Progress.ProcessEvents();
    };
    for (std::size_t k = 0; k < pairs.size() && !context.Cancel.Requested();) {
        sourceFolders.Clear();
        targetFolders.Clear();
        std::vector<std::pair<Reached, Reached>> held;
        std::vector<ContentPair> whole;
        std::vector<std::size_t> index; // of each pair read whole
        for (; k < pairs.size() && whole.size() < kBatch && sourceFolders.Held() < kBatchFolders &&
               targetFolders.Held() < kBatchFolders && !context.Cancel.Requested();
             ++k) {
            const MoveCandidate& sc = sources[pairs[k].source];
            const MoveCandidate& tc = targets[pairs[k].target];
            Reached s = sourceFolders.Reach(sc.Path);
            Reached t = targetFolders.Reach(tc.Path);
            // Still what was listed: two regular files of that size and time.
            if (!s.ok || !t.ok || !S_ISREG(s.st.st_mode) || !S_ISREG(t.st.st_mode) ||
                std::uint64_t(s.st.st_size) != sc.Size || std::uint64_t(t.st.st_size) != sc.Size ||
                !SameTime(s.st.st_mtim.tv_sec, t.st.st_mtim.tv_sec, coarse))
                continue;
            if (coarse || sc.Size <= checks.WholeUpTo) {
                whole.push_back({ReadPath(s, sc.Path), ReadPath(t, tc.Path), sc.Size});
                index.push_back(k);
                held.emplace_back(std::move(s), std::move(t));
                continue;
            }
            Sampled pair{k, Fd(OpenReached(s)), Fd(OpenReached(t)), s.st, t.st};
            if (pair.a.get() < 0 || pair.b.get() < 0)
                continue;
            AskForSamples(pair.a.get(), sc.Size, block);
            AskForSamples(pair.b.get(), sc.Size, block);
            sampled.push_back(std::move(pair));
            if (sampled.size() > kSampledAhead)
                compareFirst();
        }
        // A cancel leaves the pairs not yet compared unconfirmed.
        while (!sampled.empty() && !context.Cancel.Requested())
            compareFirst();
        sampled.clear();
        if (whole.empty())
            continue;
        // The reading shows no figures of its own.
        TEventsOnly events(context.Progress);
        CompareContents(whole, OperationContext{context.Cancel, events, context.Messages, {}}, {},
                        [&](std::size_t j, const ContentOutcome& o) {
            confirmed[index[j]] = o.Result == ContentResult::Equal;
        });
    }
    std::vector<Pair> out;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (confirmed[k])
            out.push_back(pairs[k]);
    return out;
}

std::vector<std::string> Components(const std::string& rel)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= rel.size()) {
        const std::size_t slash = rel.find('/', at);
        const std::string part = rel.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!part.empty())
            parts.push_back(part);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t from, std::size_t to)
{
    std::string path;
    for (std::size_t i = from; i < to; ++i)
        path += (path.empty() ? "" : "/") + parts[i];
    return path;
}

// Whether `a` is `b` or lies below it (or the other way round).
bool Nested(const std::string& a, const std::string& b)
{
    const auto below = [](const std::string& x, const std::string& y) {
        return x.size() >= y.size() && x.compare(0, y.size(), y) == 0 && (x.size() == y.size() || x[y.size()] == '/');
    };
    return below(a, b) || below(b, a);
}

// Everything below the folder `rel` of a side, reached without following a link: the files
// as "path", the folders as "path/". False where it cannot be read whole, holds anything but
// files and folders, or holds more than `most` files.
bool ListTree(int rootFd, const std::string& rel, std::size_t most, std::set<std::string>& out)
{
    struct Level {
        Fd fd;
        std::string prefix;
    };
    std::vector<Level> todo;
    todo.push_back({Fd(OpenBeneath(rootFd, rel, O_RDONLY | O_DIRECTORY)), std::string()});
    DirListing listing;
    std::size_t files = 0;
    while (!todo.empty()) {
        Level level = std::move(todo.back());
        todo.pop_back();
        if (level.fd.get() < 0 || !listing.Read(level.fd.get()))
            return false;
        bool clean = true;
        listing.ForEach([&](const char* name, unsigned char, ino_t) {
            if (!clean || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                return;
            struct stat st;
            const std::string path = level.prefix + name;
            if (fstatat(level.fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                clean = false;
            } else if (S_ISDIR(st.st_mode)) {
                out.insert(path + "/");
                todo.push_back({Fd(openat(level.fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                                path + "/"});
            } else if (S_ISREG(st.st_mode) && ++files <= most) {
                out.insert(path);
            } else {
                clean = false;
            }
        });
        if (!clean)
            return false;
    }
    return true;
}

// Whether nothing stands at `rel` below the side's folder (no file, folder or link).
bool Absent(int rootFd, const std::string& rel)
{
    std::string name;
    const Fd parent(OpenParentBeneath(rootFd, rel, name));
    if (parent.get() < 0)
        return errno == ENOENT;
    struct stat st;
    return fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

} // namespace

std::size_t MovePlan::Files() const
{
    std::size_t n = 0;
    for (const MoveStep& s : Steps)
        n += s.Files.size();
    return n;
}

MovePlan PlanMoves(const std::vector<MoveCandidate>& sourceOnly, const std::vector<MoveCandidate>& targetOnly,
                   const OperationContext& context, const MoveChecks& checks)
{
    MovePlan plan;
    const FileOpSettings& settings = context.Settings;
    if (sourceOnly.empty() || targetOnly.empty() || settings.SourceRoot.empty() || settings.TargetRoot.empty())
        return plan;
    // Either side's coarse times make a time tell files apart less: both are read whole then.
    const bool coarse = CoarseTimes(settings.SourceRoot) || CoarseTimes(settings.TargetRoot);
    const std::vector<Pair> pairs =
        Confirmed(UniquePairs(sourceOnly, targetOnly, coarse), sourceOnly, targetOnly, context, checks, coarse);
    if (pairs.empty())
        return plan;

    std::vector<MovedFile> files;
    for (const Pair& p : pairs)
        files.push_back({p.source, p.target, targetOnly[p.target].Path,
                         JoinPath(settings.TargetRoot, PathBelow(sourceOnly[p.source].Path, settings.SourceRoot)),
                         sourceOnly[p.source].Size});

    // Folder steps: the pairs of an old and a new folder whose names below them a moved file
    // keeps, outermost first; each takes its files where it holds them all and nothing else.
    struct Below {
        std::size_t file;
        std::string rest; // the file's path below both folders
    };
    std::map<std::pair<std::string, std::string>, std::vector<Below>> folders;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::vector<std::string> to = Components(PathBelow(files[f].To, settings.TargetRoot));
        const std::vector<std::string> from = Components(PathBelow(files[f].From, settings.TargetRoot));
        for (std::size_t j = 1; j < to.size() && j < from.size() && to[to.size() - j] == from[from.size() - j]; ++j) {
            const std::string oldRel = Joined(from, 0, from.size() - j), newRel = Joined(to, 0, to.size() - j);
            if (!Nested(oldRel, newRel))
                folders[{oldRel, newRel}].push_back({f, Joined(to, to.size() - j, to.size())});
        }
    }
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& [key, below] : folders)
        order.push_back(key);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return Components(a.first).size() < Components(b.first).size();
    });
    const Fd sourceRoot(open(settings.SourceRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Fd targetRoot(open(settings.TargetRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<char> taken(files.size(), 0);
    for (const auto& key : order) {
        const std::vector<Below>& below = folders[key];
        if (std::any_of(below.begin(), below.end(), [&](const Below& b) { return taken[b.file]; }))
            continue;
        std::set<std::string> oldTree, newTree;
        if (!Absent(targetRoot.get(), key.second) || !Absent(sourceRoot.get(), key.first) ||
            !ListTree(targetRoot.get(), key.first, below.size(), oldTree) ||
            !ListTree(sourceRoot.get(), key.second, below.size(), newTree) || oldTree != newTree)
            continue;
        // The trees hold no more files than the step's, and each of those: they are the same.
        if (std::any_of(below.begin(), below.end(), [&](const Below& b) { return oldTree.count(b.rest) == 0; }))
            continue;
        MoveStep step{JoinPath(settings.TargetRoot, key.first), JoinPath(settings.TargetRoot, key.second), true, {}};
        for (const Below& b : below) {
            step.Files.push_back(files[b.file]);
            taken[b.file] = 1;
        }
        plan.Steps.push_back(std::move(step));
    }
    for (std::size_t f = 0; f < files.size(); ++f)
        if (!taken[f])
            plan.Steps.push_back({files[f].From, files[f].To, false, {files[f]}});
    return plan;
}

namespace {

// The place of a step's old or new path on the target: its folder, open as a handle, and its
// name there.
struct Place {
    Fd folder;
    std::string name;
};

// Renames without replacing anything; where the file system refuses the flag, after a look
// that nothing stands at the new name. 0, or the errno.
int RenameNoReplace(const Place& from, const Place& to)
{
    if (renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat st;
    if (fstatat(to.folder.get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) == 0 ? 0 : errno;
}

// Errors that tell that the medium keeps no hard links.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

bool KeepsHardLinks(const std::string& root)
{
    // FAT and exFAT keep none; a FUSE driver may not say so plainly.
    struct stat st;
    Medium medium;
    return !(stat(root.c_str(), &st) == 0 && LookUpMedium(root, st.st_dev, medium) && medium.Kind != FsKind::Other);
}

MoveResult ApplyMoves(const MovePlan& plan, MoveMode mode, const OperationContext& context, RunRecord* record)
{
    MoveResult result;
    const std::size_t files = plan.Files();
    std::size_t filesDone = 0;
    const std::string& root = context.Settings.TargetRoot;
    const Fd rootFd(root.empty() ? -1 : open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0 || plan.Steps.empty())
        return result;
    if (mode == MoveMode::Link && !KeepsHardLinks(root))
        return result;
    // The old place, reached without a link and still what the plan found there.
    const auto reachOld = [&](const std::string& path, bool folder, std::uint64_t size, Place& place, struct stat& st) {
        place.folder = Fd(OpenParentBeneath(rootFd.get(), PathBelow(path, root), place.name));
        return place.folder.get() >= 0 && fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == size);
    };
    // The new place, its folders made as the copy makes them.
    const auto reachNew = [&](const std::string& path, Place& place) {
        place.folder = Fd(MakeFoldersBeneath(rootFd.get(), PathBelow(ParentFolder(path), root)));
        place.name = BaseName(path);
        return place.folder.get() >= 0;
    };
    // Where a folder cannot be renamed whole, its files are renamed one by one.
    MovePlan fileByFile;
    if (mode == MoveMode::Rename && !FoldersMoveWhole(root, rootFd.get()))
        for (const MoveStep& step : plan.Steps)
            for (const MovedFile& f : step.Files)
                fileByFile.Steps.push_back(MoveStep{f.From, f.To, false, {f}});
    for (const MoveStep& step : fileByFile.Steps.empty() ? plan.Steps : fileByFile.Steps) {
        if (context.Cancel.Requested())
            break;
        // The view counts the files of the steps gone through, moved or left to the copy.
        context.Progress.ShowPath(step.To);
        context.Progress.ShowFigures(filesDone, files, filesDone, files);
        context.Progress.ProcessEvents();
        filesDone += step.Files.size();
        if (mode == MoveMode::Rename) {
            Place from, to;
            struct stat before;
            const std::uint64_t size = step.Files.empty() ? 0 : step.Files.front().Size;
            if (!reachOld(step.From, step.Folder, size, from, before) || !reachNew(step.To, to))
                continue;
            // The run's record tells of the move before it is made.
            if (record) {
                record->Moved(PathBelow(step.From, root), PathBelow(step.To, root));
                if (record->Flush() != 0)
                    continue;
            }
            if (RenameNoReplace(from, to) != 0)
                continue;
            if (!step.Folder)
                (void)KeepTimeAfterRename(to.folder.get(), to.name, before.st_mtim);
            for (const MovedFile& f : step.Files)
                result.Moved.push_back(f.Source);
            result.Renamed += step.Files.size();
            continue;
        }
        bool linksKept = true;
        for (const MovedFile& f : step.Files) {
            Place from, to;
            struct stat st;
            if (!reachOld(f.From, false, f.Size, from, st) || !reachNew(f.To, to))
                continue;
            if (record) {
                record->Added(PathBelow(f.To, root));
                if (record->Flush() != 0)
                    continue;
            }
            if (linkat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), 0) == 0) {
                result.Moved.push_back(f.Source);
                ++result.Linked;
            } else if (NoHardLinks(errno)) {
                linksKept = false;
                break;
            }
        }
        if (!linksKept)
            break;
    }
    context.Progress.ShowFigures(filesDone, files, filesDone, files);
    std::sort(result.Moved.begin(), result.Moved.end());
    return result;
}

std::string MovedText(std::size_t files)
{
    return FormatText(TextForCount(NP_("%s Datei auf dem Ziel verschoben statt kopiert.",
                                       "%s Dateien auf dem Ziel verschoben statt kopiert."),
                                   files),
                      std::to_string(files));
}

std::string FindMovesText()
{
    return _("Verschobene Dateien suchen");
}

std::string MovingText()
{
    return _("Dateien auf dem Ziel verschieben");
}

std::vector<MoveCandidate> MoveCandidates(const std::vector<std::string>& paths)
{
    std::vector<MoveCandidate> candidates;
    candidates.reserve(paths.size());
    for (const std::string& path : paths) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            candidates.push_back({path, std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec)});
    }
    return candidates;
}
