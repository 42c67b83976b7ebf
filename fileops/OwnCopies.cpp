#include "fileops/OwnCopies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "compare/EntryTexts.h"
#include "fileops/ContentCheck.h"
#include "fileops/ProgressPart.h"
#include "fileops/SideFolders.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const PluralText frm_own_mended = NP_("%s Datei war auf dem Ziel schon kopiert und bekam nur die Zeit der Quelle.",
                                      "%s Dateien waren auf dem Ziel schon kopiert und bekamen nur die Zeit der Quelle.");
const PluralText frm_own_found = NP_("%s Datei ist auf dem Ziel schon kopiert und bekäme nur die Zeit der Quelle.",
                                     "%s Dateien sind auf dem Ziel schon kopiert und bekämen nur die Zeit der Quelle.");
const char* const rs_check_content = N_("Inhalt prüfen");
const char* const frm_unreadable = N_("nicht lesbar: %s (%s)");
const char* const err_changed_while_read = N_("Die Datei wurde geändert, während sie gelesen wurde.");
const char* const frm_time_not_set = N_("Der Inhalt ist gleich, aber die Zeit ließ sich nicht setzen: %s");
const char* const err_time_not_kept = N_("Der Inhalt ist gleich, aber das Ziel hat die Zeit nicht übernommen.");

// Pairs read at a time, and the folders a batch may hold open a side: a batch as large as the
// content check's own keeps its readers busy, few folders keep the descriptors few.
constexpr std::size_t kBatch = 4096;
constexpr std::size_t kBatchFolders = 256;

bool Candidate(const Reached& source, const Reached& target)
{
    return source.ok && target.ok && S_ISREG(source.st.st_mode) && S_ISREG(target.st.st_mode) &&
           source.st.st_size == target.st.st_size && target.st.st_mtim.tv_sec > source.st.st_mtim.tv_sec;
}

// Gives the target `name` of the folder open as `folderFd`, still as it was read (`read`),
// the time of the source as it was read; the outcome.
OwnCopyOutcome SetSourceTime(int folderFd, const std::string& name, const struct stat& read,
                             const struct stat& source)
{
    struct stat now;
    if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFileState(read, now))
        return {OwnCopyResult::Unreadable, _(err_changed_while_read)};
    const time_t time = source.st_mtim.tv_sec;
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    if (utimensat(folderFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return {OwnCopyResult::TimeNotSet, FillText(_(frm_time_not_set), {std::strerror(errno)})};
    if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameTimeOnMedium(now.st_mtim.tv_sec, time))
        return {OwnCopyResult::TimeNotSet, _(err_time_not_kept)};
    return {OwnCopyResult::Own, std::string()};
}

} // namespace

std::vector<OwnCopyOutcome> MendOwnCopies(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& targets,
                                          const OperationContext& context, OwnCopyMend mend)
{
    const std::size_t n = std::min(sources.size(), targets.size());
    std::vector<OwnCopyOutcome> outcomes(n);
    const FileOpSettings& settings = context.Settings;
    const Fd sourceRoot(open(settings.SourceRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Fd targetRoot(open(settings.TargetRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    SideFolders sourceFolders(sourceRoot.get(), settings.SourceRoot);
    SideFolders targetFolders(targetRoot.get(), settings.TargetRoot);
    const auto full = [&] { return sourceFolders.Held() >= kBatchFolders || targetFolders.Held() >= kBatchFolders; };
    const auto letGo = [&] {
        sourceFolders.Clear();
        targetFolders.Clear();
    };
    const bool all = mend == OwnCopyMend::AllOrNone;

    // One look at both sides of each pair tells which are to be read, and how much that is.
    std::vector<std::size_t> toRead;
    std::uint64_t totalBytes = 0;
    std::size_t firstRefused = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (full())
            letGo();
        const Reached s = sourceFolders.Reach(sources[i]);
        const Reached t = targetFolders.Reach(targets[i]);
        if (Candidate(s, t)) {
            toRead.push_back(i);
            totalBytes += std::uint64_t(s.st.st_size);
        } else if (firstRefused == n) {
            firstRefused = i;
            if (all)
                break;
        }
    }
    letGo();

    // Read in batches, each pair's folders held open from its look to its time. The reading
    // stops on the caller's Cancel and, under AllOrNone, at the first pair that is no own
    // copy; the token is the reading's own, so that the caller's stays as it was.
    TProgressView& view = context.Progress;
    CancelToken stop;
    struct Equal {
        std::size_t index;
        struct stat source, target;
    };
    std::vector<Equal> equal;
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    if (!toRead.empty())
        view.StartOperation(_(rs_check_content));
    for (std::size_t k = 0; k < toRead.size() && !stop.Requested();) {
        std::vector<std::pair<Reached, Reached>> held;
        std::vector<ContentPair> pairs;
        std::vector<std::size_t> index; // of each pair in the list
        std::uint64_t batchBytes = 0;
        letGo();
        for (; k < toRead.size() && pairs.size() < kBatch && !full(); ++k) {
            const std::size_t i = toRead[k];
            Reached s = sourceFolders.Reach(sources[i]);
            Reached t = targetFolders.Reach(targets[i]);
            if (!Candidate(s, t)) { // changed since the look
                firstRefused = std::min(firstRefused, i);
                if (all) {
                    k = toRead.size(); // the pairs before it are read, no later one
                    break;
                }
                continue;
            }
            pairs.push_back({ReadPath(s, sources[i]), ReadPath(t, targets[i]), std::uint64_t(s.st.st_size), false,
                             sources[i]});
            batchBytes += pairs.back().Size;
            index.push_back(i);
            held.emplace_back(std::move(s), std::move(t));
        }
        if (pairs.empty())
            continue;
        // Work as the copy counts it, so that the view shows files and bytes; the caller's
        // Cancel reaches the reading's own token as events run.
        struct Batch : TProgressPart {
            using TProgressPart::TProgressPart;
            void ProcessEvents() override
            {
                TProgressPart::ProcessEvents();
                if (caller->Requested())
                    own->Cancel();
            }
            const CancelToken* caller = nullptr;
            CancelToken* own = nullptr;
        } batch(view, done, toRead.size(), doneBytes + kCopyWorkPerFile * done,
                totalBytes + kCopyWorkPerFile * toRead.size());
        batch.caller = &context.Cancel;
        batch.own = &stop;
        const OperationContext reading{stop, batch, context.Messages, {}};
        CompareContents(pairs, reading, {}, [&](std::size_t j, const ContentOutcome& o) {
            const std::size_t i = index[j];
            const Reached& target = held[j].second;
            if (o.Result == ContentResult::Equal) {
                outcomes[i].Result = OwnCopyResult::Own;
                if (mend == OwnCopyMend::Each)
                    outcomes[i] = SetSourceTime(target.folder->get(), target.name, target.st, held[j].first.st);
                else
                    equal.push_back({i, held[j].first.st, target.st});
                return;
            }
            if (o.Result == ContentResult::Unreadable) {
                const std::string& path = o.Path == pairs[j].Right ? targets[i] : sources[i];
                outcomes[i] = {OwnCopyResult::Unreadable, FillText(_(frm_unreadable), {path, o.Reason})};
            }
            firstRefused = std::min(firstRefused, i);
            if (all)
                stop.Cancel();
        });
        done += pairs.size();
        doneBytes += batchBytes;
    }
    letGo();
    if (!toRead.empty())
        view.EndOperation();
    if (!all)
        return outcomes;
    // Past the first refusal nothing counts: the command is refused for it.
    for (std::size_t i = firstRefused; i < n; ++i)
        if (outcomes[i].Result == OwnCopyResult::Own)
            outcomes[i].Result = OwnCopyResult::NotOwn;
    if (firstRefused < n || stop.Requested())
        return outcomes;
    for (const Equal& e : equal) {
        if (full())
            letGo();
        const Reached t = targetFolders.Reach(targets[e.index]);
        outcomes[e.index] = t.ok ? SetSourceTime(t.folder->get(), t.name, e.target, e.source)
                                 : OwnCopyOutcome{OwnCopyResult::Unreadable, _(err_changed_while_read)};
    }
    return outcomes;
}

std::string OwnCopiesText(std::size_t count, bool lookOnly)
{
    return FormatText(TextForCount(lookOnly ? frm_own_found : frm_own_mended, count),
                      GroupedCount(count, LocaleSeparators::Current()));
}
