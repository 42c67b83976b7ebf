#include "cli/VerifyCommand.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/FollowTheOptions.h"
#include "cli/LineText.h"
#include "cli/ProfileLookup.h"
#include "cli/StopSignals.h"
#include "cli/TerminalProgress.h"
#include "compare/ContentDifferences.h"
#include "compare/PairWalk.h"
#include "fileops/ContentCheck.h"
#include "fileops/ProgressPart.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace {

const char* const frm_unreadable = N_("nicht lesbar: %s: %s");
const char* const frm_copy_differs = N_("nach dem Kopieren verschieden: %s");
const char* const frm_copy_unreadable = N_("nach dem Kopieren nicht lesbar: %s: %s");
const char* const frm_verify_stopped = N_("Die Prüfung hat aufgehört: %s von %s Dateipaaren sind geprüft.");

// Pairs are laid out for the disks and compared this many at a time, so that a tree of any
// size needs little memory beyond its list of names.
constexpr std::size_t kBatch = 4096;

// Compares the pairs that pairAt gives, in batches, while the terminal shows the figures.
ContentSummary CompareInBatches(std::size_t count, std::uint64_t totalBytes,
                                const std::function<ContentPair(std::size_t)>& pairAt, bool showLine,
                                bool dropRightCache,
                                const std::function<void(const ContentPair&, const ContentOutcome&)>& onResult)
{
    static const std::vector<std::uint64_t> noSizes;
    static const std::vector<std::string> noLines;
    TTerminalProgress view(noSizes, noLines, showLine, false);
    view.StartOperation(std::string());
    std::size_t base = 0;
    std::uint64_t baseBytes = 0;
    ContentCheckSettings settings;
    settings.DropRightCacheFirst = dropRightCache;
    LineMessages lines;
    ContentSummary total;
    for (std::size_t first = 0; first < count && !total.Cancelled; first += kBatch) {
        std::vector<ContentPair> batch;
        std::uint64_t bytes = 0;
        for (std::size_t i = first; i < std::min(count, first + kBatch); ++i) {
            batch.push_back(pairAt(i));
            bytes += batch.back().Size;
        }
        const std::vector<std::size_t> from = SortForDisk(batch);
        // Named in the list's order, whatever order the disks wanted.
        std::vector<std::pair<std::size_t, ContentOutcome>> found;
        // Work as the copy counts it, so that the line shows files and bytes; the line counts no
        // file at a path.
        TProgressPart whole(view, base, count, baseBytes + kCopyWorkPerFile * base,
                            totalBytes + kCopyWorkPerFile * count, false);
        const OperationContext context{StopRequested, whole, lines, {}};
        const ContentSummary part = CompareContents(batch, context, settings, [&](std::size_t i, const auto& o) {
            if (o.Result != ContentResult::Equal)
                found.emplace_back(i, o);
        });
        std::sort(found.begin(), found.end(),
                  [&](const auto& a, const auto& b) { return from[a.first] < from[b.first]; });
        // Lines of their own, not behind the progress line.
        if (showLine && !found.empty())
            std::fputs("\r\033[K", stderr);
        for (const auto& [i, o] : found)
            onResult(batch[i], o);
        total.Checked += part.Checked;
        total.Differ += part.Differ;
        total.Unreadable += part.Unreadable;
        total.Cancelled = part.Cancelled;
        base += batch.size();
        baseBytes += bytes;
    }
    view.EndOperation();
    if (total.Cancelled)
        PrintMessage(FillText(_(frm_verify_stopped), {std::to_string(total.Checked), std::to_string(count)}));
    return total;
}

// A link was copied as a link: the target must be a link with the source's text. Neither is
// followed.
ContentOutcome CompareLinkTexts(const std::string& source, const std::string& target)
{
    ContentOutcome o;
    const auto unreadable = [&](const std::string& path) {
        o.Result = ContentResult::Unreadable;
        o.Path = path;
        o.Reason = std::strerror(errno);
        return o;
    };
    std::string want, have;
    if (!ReadLinkText(source, want))
        return unreadable(source);
    if (!ReadLinkText(target, have)) {
        if (errno != EINVAL)
            return unreadable(target);
        o.Result = ContentResult::Differ; // no link there
    } else if (have != want) {
        o.Result = ContentResult::Differ;
    }
    return o;
}

// A pair of the walk that the check takes: the left file below the left root, and the right
// one where its path is spelled otherwise (names equal but for case).
struct CheckedPair {
    std::string Rel;
    std::string RightRel;
    std::uint64_t Size;
    bool SizeDiffers;
};

} // namespace

int RunVerify(const CliOptions& o)
{
    const PairWalkSettings settings = ProfileWalkSettings(o.Profile, o.Hidden);
    std::vector<CheckedPair> pairs;
    std::uint64_t totalBytes = 0;
    bool folderUnreadable = false;
    const auto take = [&](const TddItem& left, const TddItem& right, bool sizeDiffers) {
        std::string rel = left.ddRelPath() + left.ddDatName();
        std::string rightRel = right.ddRelPath() + right.ddDatName();
        if (rightRel == rel)
            rightRel.clear();
        // A pair that is not read counts no bytes.
        const auto size = sizeDiffers ? 0 : static_cast<std::uint64_t>(std::max<int64_t>(left.ddGroesse(), 0));
        pairs.push_back({std::move(rel), std::move(rightRel), size, sizeDiffers});
        totalBytes += size;
    };
    WalkFolderPair(
        settings,
        [&](const TddItem& left, const TddItem& right) {
            if (DiffersBySize(left, right))
                take(left, right, true);
        },
        [&](const std::string& message) {
            folderUnreadable = true;
            PrintMessage(message);
        },
        [&](const TddItem& left, const TddItem& right) { take(left, right, false); });
    std::fflush(stdout);
    // What the walk's readers held is free now: given back before the check takes its buffers.
    ::malloc_trim(0);
    StopRequested.Reset();
    StopSignals signals;
    std::string line;
    const ContentSummary sum = CompareInBatches(
        pairs.size(), totalBytes,
        [&](std::size_t i) {
            const CheckedPair& p = pairs[i];
            return ContentPair{JoinPath(settings.LeftRoot, p.Rel),
                               JoinPath(settings.RightRoot, p.RightRel.empty() ? p.Rel : p.RightRel), p.Size,
                               p.SizeDiffers};
        },
        !o.Quiet && isatty(STDERR_FILENO), false,
        [&](const ContentPair& p, const ContentOutcome& outcome) {
            const std::string rel = LineText(PathBelow(p.Left, settings.LeftRoot));
            line = outcome.Result == ContentResult::Differ ? "!= " : "!! ";
            line += rel;
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
            if (outcome.Result == ContentResult::Unreadable)
                PrintMessage(FillText(_(frm_unreadable), {LineText(outcome.Path), outcome.Reason}));
        });
    if (!o.Quiet && !sum.Cancelled) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ContentCountsText(sum).c_str());
    }
    if (folderUnreadable)
        return kExitUsage;
    if (sum.Unreadable > 0 || sum.Cancelled)
        return kExitPartial;
    return sum.Differ > 0 ? kExitDifferences : kExitInStep;
}

std::size_t VerifyCopiedFiles(const std::vector<std::string>& Sources, const std::vector<std::string>& Targets,
                              const std::vector<std::uint64_t>& Sizes, const std::string& FromRoot, bool ShowLine)
{
    std::size_t failed = 0;
    const auto tell = [&](const std::string& source, const ContentOutcome& outcome) {
        ++failed;
        if (outcome.Result == ContentResult::Differ)
            PrintMessage(FillText(_(frm_copy_differs), {LineText(PathBelow(source, FromRoot))}));
        else
            PrintMessage(FillText(_(frm_copy_unreadable), {LineText(outcome.Path), outcome.Reason}));
    };
    // Links were copied as links: their texts are compared first, at once; the files' bytes
    // then in batches.
    std::vector<std::size_t> files;
    std::uint64_t totalBytes = 0;
    for (std::size_t i = 0; i < Sources.size(); ++i) {
        struct stat st {};
        if (::lstat(Sources[i].c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (const ContentOutcome o = CompareLinkTexts(Sources[i], Targets[i]); o.Result != ContentResult::Equal)
                tell(Sources[i], o);
            continue;
        }
        files.push_back(i);
        totalBytes += i < Sizes.size() ? Sizes[i] : 0;
    }
    const ContentSummary sum = CompareInBatches(
        files.size(), totalBytes,
        [&](std::size_t k) {
            const std::size_t i = files[k];
            return ContentPair{Sources[i], Targets[i], i < Sizes.size() ? Sizes[i] : 0};
        },
        ShowLine, true, [&](const ContentPair& p, const ContentOutcome& outcome) { tell(p.Left, outcome); });
    return failed + (sum.Cancelled ? 1 : 0);
}
