/*
 * Moves entries of the target side into a run's versions folder by renaming, not copying.
 * RetireEntries takes the paths in sorted order, writes each to the run's record, flushes that and
 * then renames; where the medium does not move folders whole, MoveFolderByEntries goes through
 * their contents with the same RenameNoReplaceAt. Entries that cannot be moved are collected in
 * the report and thrown as one error after the loop, while an error that ends the run is held back
 * until the finished renames are flushed. The remaining functions build texts for the user.
 */
#include "fileops/RetireEntries.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "compare/EntryTexts.h"
#include "fileops/ProgressFigures.h"
#include "fileops/RunRecord.h"
#include "fileops/TargetMedium.h"
#include "fileops/Versions.h"
#include "platform/Beneath.h"
#include "platform/FileOpError.h"
#include "platform/Intl.h"
#include "platform/Medium.h"
#include "platform/Paths.h"
#include "platform/RoundedSize.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

const PluralText frm_retired =
    NP_("%s Datei ins Versionsarchiv verschoben.", "%s Dateien ins Versionsarchiv verschoben.");
const PluralText frm_copy_count = NP_("%s Datei kopieren", "%s Dateien kopieren");
const PluralText frm_copy_bytes = NP_("%s Datei kopieren (%s)", "%s Dateien kopieren (%s)");
const PluralText frm_retire_count =
    NP_("%s Datei ins Versionsarchiv verschieben", "%s Dateien ins Versionsarchiv verschieben");
const PluralText frm_move_count =
    NP_("%s Datei auf dem Ziel verschieben statt kopieren", "%s Dateien auf dem Ziel verschieben statt kopieren");

} // namespace

namespace {

const char* const msg_retiring = N_("Verschieben ins Versionsarchiv");
const char* const msg_not_retired = N_("Diese Einträge wurden nicht ins Versionsarchiv verschoben:");
const char* const msg_name_taken = N_("Im Versionsarchiv dieses Laufs steht schon ein Eintrag dieses Namens.");
// How many passed-over entries the error text names; with 12 of them, ten are listed and the last
// line speaks of 2 more.
constexpr std::size_t kListedEntries = 10;

std::string Trimmed(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// Whether `path` lies below one of `folders` (paths without a trailing '/').
bool BelowOneOf(const std::string& path, const std::unordered_set<std::string>& folders)
{
    // Tries each parent from the nearest up: for "a/b/c" first "a/b", then "a". The path itself is
    // not tried. The test for slash > 0 also keeps slash - 1 from wrapping round.
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1))
        if (folders.count(path.substr(0, slash)))
            return true;
    return false;
}

// Moves the folder `name` of the folder open as `fromFd` to the same name in `toFd` by its
// entries: the folder is made there, each file and link renamed into it, each folder below
// moved alike, and the emptied folder removed. 0 or the errno of the first entry that could
// not be moved (what was moved stays moved; the rest stays in place).
int MoveFolderByEntries(int fromFd, const std::string& name, int toFd)
{
    // Fails with EEXIST where the name is taken, so two folders are never merged; RetireEntries
    // has a text of its own for that.
    if (mkdirat(toFd, name.c_str(), 0777) != 0)
        return errno;
    const Fd from(openat(fromFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Fd to(openat(toFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0 || to.get() < 0)
        return errno;
    std::vector<std::string> names;
    try {
        // The names are read in full before the first rename, so the listing does not run over a
        // folder that is changing.
        names = FolderNamesAt(from.get(), name);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    for (const std::string& n : names) {
        struct stat st;
        if (fstatat(from.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (const int error = S_ISDIR(st.st_mode) ? MoveFolderByEntries(from.get(), n, to.get())
                                                  : RenameNoReplaceAt(from.get(), n, to.get()))
            return error;
    }
    // Removes only an empty folder: an entry that came in after the listing makes this fail and
    // stays where it is.
    return unlinkat(fromFd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace

std::string RetireFailedText()
{
    return _("Fehler beim Verschieben ins Versionsarchiv von");
}

int RenameNoReplaceAt(int fromFd, const std::string& name, int toFd)
{
    // A version keeps the time the file had, also where the medium stamps a renamed file anew.
    struct stat before;
    // Only regular files get their time put back; links and folders keep what the rename leaves. A
    // failure to set it is ignored, as the move itself is done.
    const bool file = fstatat(fromFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(before.st_mode);
    const auto keepTime = [&] {
        if (file)
            (void)KeepTimeAfterRename(toFd, name, before.st_mtim);
        return 0;
    };
    if (renameat2(fromFd, name.c_str(), toFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return keepTime();
    // EINVAL and ENOSYS mean that the file system or the kernel does not know RENAME_NOREPLACE.
    // Any other errno, EEXIST among them, is the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    // A plain renameat would replace a file of that name, so the name is looked up first and only
    // ENOENT lets the rename go on.
    if (fstatat(toFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(fromFd, name.c_str(), toFd, name.c_str()) == 0 ? keepTime() : errno;
}

// Adds to `report` without clearing it, so entries it already holds under PassedOver count towards
// the error thrown at the end. A path ending in "/" names a folder. The report is filled also when
// this throws.
void RetireEntries(const std::vector<std::string>& paths, VersionRun& versions, const OperationContext& context,
                   RetireReport& report)
{
    TProgressView& view = context.Progress;
    const TargetMedium root(SideRoot(context.Settings.TargetRoot));
    const std::size_t n = paths.size();
    std::size_t done = 0;
    bool mediumGone = false;
    // Every error from here carries how far the run came; `done` is read at the moment of the
    // call.
    const auto failed = [&](const std::string& heading, const std::string& path, const std::string& reason,
                            int error = 0) {
        FileOpError e(heading, path, reason, error);
        e.Done = done;
        e.Total = n;
        return e;
    };
    const auto gone = [&] {
        mediumGone = true;
        FileOpError e = failed(MediumGoneText(root.Path()), std::string(), std::string());
        e.MediumGone = true;
        return e;
    };
    // An entry that cannot be moved stays, unless what stopped it stops every other one too.
    const auto passOver = [&](const std::string& rel, int error, const std::string& reason) {
        // A lost medium is asked about first, as it has its own message without a path. Both
        // throws end in the catch below the loop, not at the caller.
        if (root.Gone(error))
            throw gone();
        if (EndsTheRun(error))
            throw failed(RetireFailedText(), JoinPath(root.Path(), rel), reason, error);
        report.PassedOver.emplace_back(rel, reason);
    };

    // Parents before what lies below them, so that a folder moves whole.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::vector<std::string> rels(n);
    for (std::size_t i = 0; i < n; ++i)
        rels[i] = Trimmed(paths[i]);
    // The trimmed paths are compared, and a prefix sorts before anything longer: "a" comes before
    // "a/b". The lookups in `moved` and `stayed` depend on a folder being handled before its
    // contents.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rels[a] < rels[b]; });
    std::unordered_set<std::string> moved, stayed; // folders of the list, by what became of them

    // Ends the view's operation on every way out, also when one of the throws at the end leaves
    // the function, and so after the flush.
    struct HideAtEnd {
        TProgressView& view;
        ~HideAtEnd() { view.EndOperation(); }
    } hide{view};
    view.StartOperation(_(msg_retiring));
    // Kept instead of thrown at once, so that the flush and the list of passed-over entries still
    // happen.
    std::exception_ptr failure;
    try {
        if (root.Path().empty() || root.Handle() < 0)
            throw failed(RetireFailedText(), root.Path(), std::strerror(root.Path().empty() ? EINVAL : errno));
        const bool wholeFolders = FoldersMoveWhole(root.Path(), root.Handle());
        // A Cancel takes effect between two entries and is no error by itself; what was moved
        // until then is flushed and reported as usual.
        for (std::size_t k = 0; k < n && !context.Cancel.Requested(); ++k) {
            const std::string& rel = rels[order[k]];
            const bool folderNamed = !paths[order[k]].empty() && paths[order[k]].back() == '/';
            const std::string full = JoinPath(root.Path(), rel);
            view.ShowPath(full);
            view.ProcessEvents();
            const auto next = [&] {
                ++done;
                view.ShowFigures(done, n, done, n);
            };
            // The "/" is added for the prefix test so that a neighbour whose name only begins like
            // the versions folder is still retired.
            if (rel.empty() || rel == kVersionsFolder || rel.rfind(std::string(kVersionsFolder) + "/", 0) == 0) {
                next(); // the side itself and its versions are never retired
                continue;
            }
            // For "a/", "a/b.txt" and "a/c/" the first moves everything: Folders is 1, Files is 1,
            // and Retired holds just "a/". Folders below a moved one are not counted.
            if (BelowOneOf(rel, moved)) {
                if (!folderNamed)
                    ++report.Files; // gone with its folder
                next();
                continue;
            }
            if (BelowOneOf(rel, stayed)) {
                next(); // its folder was named as staying
                continue;
            }
            // Asked before each entry, because on a lost medium the lookup below could fail with
            // ENOENT and pass for an entry that is merely gone.
            if (root.Gone())
                throw gone();
            std::string name;
            // `name` receives the last part of the path; the lookup and the rename then both work
            // from this one open parent folder.
            const Fd parent(OpenParentBeneath(root.Handle(), rel, name));
            struct stat st;
            if (parent.get() < 0 || fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                if (error != ENOENT)
                    passOver(rel, error, std::strerror(error));
                next(); // gone meanwhile: nothing to retire
                continue;
            }
            const bool isFolder = S_ISDIR(st.st_mode);
            int error = 0;
            const std::shared_ptr<const Fd> keep = versions.FolderFor(ParentFolder(full), error);
            if (!keep) {
                // Entries of the list below this folder are skipped from now on, so the message
                // names the folder once and not all its contents. This must come before passOver,
                // which may throw.
                if (isFolder)
                    stayed.insert(rel);
                passOver(rel, error, FillText("%s %s", {TOptionClass::ErrMakeDir(), std::strerror(error)}));
                next();
                continue;
            }
            // The run's record tells of the entry before it leaves, so that a power cut after the
            // rename still finds it there; without a record nothing leaves.
            RunRecord* record = versions.Record(error);
            if (record) {
                record->Retired(rel);
                error = record->Flush();
            }
            if (error != 0) {
                if (isFolder)
                    stayed.insert(rel);
                passOver(rel, error, std::strerror(error));
                next();
                continue;
            }
            // A folder moved by its entries may stop halfway. It then counts as staying, though
            // part of its contents already lies in the versions folder.
            error = isFolder && !wholeFolders ? MoveFolderByEntries(parent.get(), name, keep->get())
                                              : RenameNoReplaceAt(parent.get(), name, keep->get());
            if (error != 0) {
                if (isFolder)
                    stayed.insert(rel);
                passOver(rel, error, error == EEXIST ? std::string(_(msg_name_taken)) : std::strerror(error));
                next();
                continue;
            }
            if (isFolder) {
                moved.insert(rel);
                ++report.Folders;
                report.Retired.push_back(rel + "/");
            } else {
                ++report.Files;
                report.Retired.push_back(rel);
            }
            next();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The renames on the medium before the dialog goes away: the user may pull the stick then.
    int syncError = 0;
    // Without a finished rename there is nothing to flush, and a medium that is gone cannot take
    // it.
    if (!mediumGone && root.Handle() >= 0 && !report.Retired.empty()) {
        const auto flush = [&] {
            // The folder is opened anew for reading, as syncfs does not work on an O_PATH
            // descriptor.
            const Fd at(openat(root.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            syncError = at.get() >= 0 && syncfs(at.get()) == 0 ? 0 : errno;
        };
        try {
            view.RunBlocking(FlushText(), flush);
        } catch (const std::system_error&) {
            flush(); // no thread for the view to wait on: here then
        }
    }
    std::string passed;
    if (!report.PassedOver.empty()) {
        passed = _(msg_not_retired);
        for (std::size_t k = 0; k < report.PassedOver.size() && k < kListedEntries; ++k)
            passed += "\n" + report.PassedOver[k].first + ": " + report.PassedOver[k].second;
        if (report.PassedOver.size() > kListedEntries)
            passed += "\n" + AndMoreText(report.PassedOver.size() - kListedEntries);
    }
    // One error is thrown at most, in this order: what ended the run, a failed flush, the entries
    // passed over. The first two take the passed-over list along in their reason.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (FileOpError& e) {
            // A lost medium is reported alone, without the list. An exception of another type is
            // not caught here and leaves unchanged.
            if (e.MediumGone || passed.empty())
                throw;
            throw failed(e.Heading, e.Path, e.Reason.empty() ? passed : e.Reason + "\n\n" + passed, e.Error);
        }
    }
    if (syncError != 0)
        throw failed(RetireFailedText(), root.Path(),
                     std::string(std::strerror(syncError)) + (passed.empty() ? "" : "\n\n" + passed), syncError);
    if (!passed.empty()) {
        // The first line becomes the heading and the lines with the entries take the place of the
        // path. The break is there whenever `passed` is not empty, since at least one entry
        // follows the heading.
        const std::size_t firstBreak = passed.find('\n');
        throw failed(passed.substr(0, firstBreak), passed.substr(firstBreak + 1), std::string());
    }
}

std::string RetiredText(std::size_t files)
{
    return FormatText(TextForCount(frm_retired, files), std::to_string(files));
}

// A `moved` of 0 is left out, but a `retired` of 0 is still named: only an empty optional drops
// that part. With copied 3, moved 0 and retired 1, the text has two parts joined by a comma.
std::string CopyCountsText(std::size_t copied, std::size_t moved, std::optional<std::size_t> retired,
                           std::optional<std::uint64_t> bytes)
{
    std::string text = bytes ? FillText(TextForCount(frm_copy_bytes, copied), {std::to_string(copied), RoundedSizeText(*bytes)})
                             : FormatText(TextForCount(frm_copy_count, copied), std::to_string(copied));
    if (moved > 0)
        text += ", " + FormatText(TextForCount(frm_move_count, moved), std::to_string(moved));
    if (retired)
        text += ", " + FormatText(TextForCount(frm_retire_count, *retired), std::to_string(*retired));
    return text;
}
