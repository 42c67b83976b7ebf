#include "fileops/CopyCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "compare/EntryTexts.h"
#include "fileops/OperationContext.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Jobs.h"
#include "platform/Medium.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "platform/Utf8.h"

namespace {

const char* const msg_short_space = N_("Nicht genug freier Speicherplatz auf\n%s\nBenötigt: %s, frei: %s");
const char* const msg_refused = N_("Diese Dateien kann das Ziel nicht aufnehmen:");
const char* const msg_too_large = N_("%s (größer als 4 GB)");
const char* const msg_bad_name = N_("%s (Name nicht erlaubt)");
const char* const msg_link = N_("%s (symbolische Verknüpfung)");
const char* const do_copy_anyway = N_("Trotzdem kopieren?");
const char* const do_copy_others = N_("Die übrigen Dateien kopieren?");

constexpr std::uint64_t kFatMaxFile = 0xFFFFFFFFull; // 4 GiB − 1 byte
constexpr std::size_t kListedFiles = 10;

// A target file system met by the list, with the list's running need there.
struct Target {
    Medium medium;
    bool known = false;   // whether its figures could be read
    std::size_t slot = 0; // in the result's Targets
    std::int64_t running = 0; // a shrinking file makes it go down
    std::int64_t peak = 0;
};

struct FolderState {
    int error = 0; // 0: it exists
    bool isDir = false;
    dev_t dev = 0;
};

class Checker {
public:
    Checker(CopyCheckResult& result, bool keepsVersions) : result_(result), keepsVersions_(keepsVersions) {}

    // One entry, with what stat said of its source and of its target (nullptr: nothing there).
    void Look(std::size_t index, const std::string& target, const struct stat* sourceStat,
              const struct stat* targetStat)
    {
        if (!sourceStat || !(S_ISREG(sourceStat->st_mode) || S_ISLNK(sourceStat->st_mode)))
            return;
        const struct stat& src = *sourceStat;
        const bool link = S_ISLNK(src.st_mode);
        const std::uint64_t size = link ? 0 : static_cast<std::uint64_t>(src.st_size);
        result_.Sizes[index] = size;

        // Where the bytes go: onto the file that is replaced, or below the nearest folder that
        // exists, creating the ones missing under it. A link at the target's name is replaced
        // by a new file, which frees nothing.
        const bool replacing = targetStat != nullptr && !S_ISLNK(targetStat->st_mode);
        const bool onLink = targetStat != nullptr && S_ISLNK(targetStat->st_mode);
        struct stat old{};
        if (replacing)
            old = *targetStat;
        std::vector<std::string> missing;
        std::string probe = target;
        dev_t dev = 0;
        if (replacing) {
            if (!S_ISREG(old.st_mode))
                return;
            dev = old.st_dev;
        } else if (onLink) {
            dev = targetStat->st_dev;
            probe = ParentFolder(target);
        } else {
            std::string folder = ParentFolder(target);
            for (;;) {
                const FolderState& f = Folder(folder);
                if (f.error == 0) {
                    if (!f.isDir)
                        return;
                    dev = f.dev;
                    probe = folder;
                    break;
                }
                // A medium that cannot store a name says so for a folder that is missing (EILSEQ).
                if ((f.error != ENOENT && f.error != EILSEQ) || folder == "/" || folder == ".")
                    return;
                missing.push_back(folder);
                folder = ParentFolder(folder);
            }
        }

        Target& t = TargetOn(dev, probe);
        if (link && t.medium.Kind != FsKind::Other) {
            result_.Refused.push_back({index, RefusedFile::Link});
            return;
        }
        if (t.medium.Kind == FsKind::Fat && size > kFatMaxFile) {
            result_.Refused.push_back({index, RefusedFile::TooLarge});
            return;
        }
        if (t.medium.Kind != FsKind::Other && !replacing) {
            bool storable = FatCanStoreName(BaseName(target));
            for (const std::string& folder : missing)
                storable = storable && FatCanStoreName(BaseName(folder));
            if (!storable) {
                result_.Refused.push_back({index, RefusedFile::BadName});
                return;
            }
        }
        if (!t.known || link)
            return;

        // A file with holes keeps them, where the medium has holes (FAT and exFAT have none).
        const std::uint64_t allocated = std::uint64_t(src.st_blocks) * 512;
        const std::uint64_t stored = t.medium.Kind == FsKind::Other ? std::min(size, allocated) : size;
        const auto block = static_cast<std::int64_t>(t.medium.BlockSize);
        const auto full = static_cast<std::int64_t>((stored + t.medium.BlockSize - 1) / t.medium.BlockSize) * block;
        if (replacing) {
            // The new file is written in full beside the old one, which then frees its blocks
            t.peak = std::max(t.peak, t.running + full);
            // (unless other links or its version keep them).
            t.running += full - (old.st_nlink > 1 || keepsVersions_ ? 0 : static_cast<std::int64_t>(old.st_blocks) * 512);
        } else {
            for (const std::string& folder : missing)
                if (created_.insert(folder).second)
                    t.running += block;
            t.running += full;
        }
        t.peak = std::max(t.peak, t.running);
    }

    void Finish()
    {
        for (auto& [dev, t] : targets_)
            if (t.known)
                result_.Targets[t.slot].Needed = static_cast<std::uint64_t>(t.peak);
    }

private:
    const FolderState& Folder(const std::string& path)
    {
        auto it = folders_.find(path);
        if (it != folders_.end())
            return it->second;
        FolderState f;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            f.isDir = S_ISDIR(st.st_mode);
            f.dev = st.st_dev;
        } else {
            f.error = errno;
        }
        return folders_.emplace(path, f).first->second;
    }

    Target& TargetOn(dev_t dev, const std::string& probe)
    {
        auto it = targets_.find(dev);
        if (it != targets_.end())
            return it->second;
        Target t;
        t.known = LookUpMedium(probe, dev, t.medium);
        if (t.known) {
            t.slot = result_.Targets.size();
            result_.Targets.push_back({t.medium.MountPoint, 0, t.medium.Free});
        }
        return targets_.emplace(dev, t).first->second;
    }

    CopyCheckResult& result_;
    const bool keepsVersions_;
    std::map<dev_t, Target> targets_;
    std::map<std::string, FolderState> folders_;
    std::set<std::string> created_;
};

// lstat of a path, relative to its folder where that can be opened (FolderHandle); with a root
// set there, nothing that lies behind a link below the root.
bool StatIn(FolderHandle& folder, const std::string& path, struct stat& st, bool rooted)
{
    const int fd = folder.Get(ParentFolder(path));
    if (fd < 0 && rooted)
        return false;
    return (fd >= 0 ? fstatat(fd, BaseName(path).c_str(), &st, AT_SYMLINK_NOFOLLOW)
                    : lstat(path.c_str(), &st)) == 0;
}

std::string Grouped(std::uint64_t value)
{
    return GroupedCount(value, LocaleSeparators::Current());
}

} // namespace

bool CopyCheckResult::SpaceFits() const
{
    return std::all_of(Targets.begin(), Targets.end(), [](const TargetSpace& t) { return t.Fits(); });
}

CopyCheckResult CheckCopyLists(const std::vector<std::string>& sources,
                               const std::vector<std::string>& targets, const std::string& targetRoot,
                               bool keepsVersions)
{
    CopyCheckResult result;
    Checker checker(result, keepsVersions);
    const std::size_t n = std::min(sources.size(), targets.size());
    result.Sizes.assign(sources.size(), 0);
    // The two stat calls of an entry do not depend on the entries before it, the sums do: the
    // calls of a chunk are made first, half of them on a helper thread.
    constexpr std::size_t kChunk = 2048;
    struct Looked {
        struct stat source, target;
        bool hasSource = false, hasTarget = false;
    };
    std::vector<Looked> looked(std::min(n, kChunk));
    struct Stats {
        FolderHandle sources, targets;
    } mine, helpers;
    const bool rooted = !targetRoot.empty();
    if (rooted) {
        mine.targets.SetRoot(targetRoot);
        helpers.targets.SetRoot(targetRoot);
    }
    const auto statRange = [&](Stats& with, std::size_t base, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            Looked& l = looked[i - base];
            l.hasSource = StatIn(with.sources, sources[i], l.source, false);
            l.hasTarget = l.hasSource && StatIn(with.targets, targets[i], l.target, rooted);
        }
    };
    // A short list is not worth a thread; without one to be had, this one does it all.
    std::unique_ptr<JobThread> helper;
    if (n >= 512)
        helper = JobThread::Start();
    for (std::size_t base = 0; base < n; base += kChunk) {
        const std::size_t end = std::min(n, base + kChunk);
        const std::size_t mid = helper ? base + (end - base) / 2 : end;
        const bool posted = helper && helper->Post([&, base, mid, end] { statRange(helpers, base, mid, end); });
        statRange(mine, base, base, posted ? mid : end);
        // Half a chunk without its stat results would be judged on the chunk before's.
        if (posted)
            if (const std::exception_ptr failure = helper->Wait())
                std::rethrow_exception(failure);
        for (std::size_t i = base; i < end; ++i) {
            const Looked& l = looked[i - base];
            checker.Look(i, targets[i], l.hasSource ? &l.source : nullptr, l.hasTarget ? &l.target : nullptr);
        }
    }
    checker.Finish();
    return result;
}

CopyCheckResult CheckCopyLists(const std::vector<std::string>& sources,
                               const std::vector<std::string>& targets, const FileOpSettings& settings)
{
    return CheckCopyLists(sources, targets, settings.TargetRoot, settings.KeepsVersions());
}

bool FatCanStoreName(const std::string& name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ' || !IsValidUtf8(name))
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            return false;
    return true;
}

void DropRefused(const CopyCheckResult& check, std::vector<std::string>& sources,
                 std::vector<std::string>& targets)
{
    DropRefusedEntries(check, sources);
    DropRefusedEntries(check, targets);
}

std::string ShortSpaceText(const CopyCheckResult& check)
{
    std::string text;
    for (const TargetSpace& t : check.Targets) {
        if (t.Fits())
            continue;
        if (!text.empty())
            text += "\n\n";
        text += FillText(_(msg_short_space), {t.Medium, MegabyteText(t.Needed), MegabyteText(t.Free, true)});
    }
    return text;
}

std::string RefusedFilesText(const CopyCheckResult& check, const std::vector<std::string>& sources,
                             const std::string& fromRoot)
{
    std::string text = _(msg_refused);
    const std::size_t n = check.Refused.size();
    for (std::size_t i = 0; i < n && i < kListedFiles; ++i) {
        const RefusedFile& r = check.Refused[i];
        const std::string source = r.Index < sources.size() ? sources[r.Index] : std::string();
        const std::string below = PathBelow(source, fromRoot);
        const std::string& path = below.empty() ? source : below;
        const char* format = r.Why == RefusedFile::TooLarge ? msg_too_large
                             : r.Why == RefusedFile::Link   ? msg_link
                                                            : msg_bad_name;
        text += "\n" + FillText(_(format), {path});
    }
    if (n > kListedFiles)
        text += "\n" + AndMoreText(n - kListedFiles);
    return text;
}

std::string QuestCopyAnyway() { return _(do_copy_anyway); }
std::string QuestCopyOthers() { return _(do_copy_others); }

std::string MegabyteText(std::uint64_t bytes, bool roundDown)
{
    const auto scaled = [&](std::uint64_t unit) {
        return roundDown ? bytes / unit : bytes / unit + (bytes % unit != 0);
    };
    const std::uint64_t mb = scaled(1'000'000);
    if (mb < 1000)
        return Grouped(mb) + " MB";
    // Tenths of a GB, with the locale's decimal sign.
    const std::uint64_t tenths = scaled(100'000'000);
    const std::lconv* lc = std::localeconv();
    const std::string point = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    return Grouped(tenths / 10) + point + std::to_string(tenths % 10) + " GB";
}
