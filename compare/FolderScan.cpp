#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Beneath.h"
#include "platform/DirListing.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/Regex.h"

Regex* FilterExpr = nullptr;

namespace {

const char* const err_filter = N_("Fehler im Filterausdruck");
const char* const err_no_filter = N_("Kein Filterausdruck eingerichtet");
const char* const err_read_folder = N_("Der Ordner kann nicht gelesen werden:");

// A folder that is there but cannot be read must not look empty: the other side's files
// would then all seem to exist only there.
[[noreturn]] void FolderUnreadable(const std::string& path, int err)
{
    throw FolderUnreadableError(std::string(_(err_read_folder)) + "\n" + path + ": " + std::strerror(err));
}

// The attribute bits that a listing's entry type tells.
int ListedAttributes(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return faDirectory;
    case DT_LNK:
        return faSymLink;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return faSysFile;
    default:
        return 0;
    }
}

// The attribute bits of an entry as lstat found it.
int StatAttributes(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return faDirectory;
    if (S_ISLNK(st.st_mode))
        return faSymLink;
    return S_ISREG(st.st_mode) ? 0 : faSysFile;
}

// The target text of the link name in the folder dfd; false where it is no link (any more).
bool ReadLinkTarget(int dfd, const char* name, std::size_t sizeHint, std::string& target)
{
    target.resize(std::max<std::size_t>(sizeHint, 63) + 1);
    for (;;) {
        const ssize_t n = readlinkat(dfd, name, target.data(), target.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return true;
        }
        target.resize(target.size() * 2); // the link grew since its lstat
    }
}

class ListedFolder {
public:
    ListedFolder(const std::string& path, const std::string& root)
        : fd_(OpenScanFolder(path, root)), err_(fd_ < 0 ? errno : 0)
    {
    }
    ~ListedFolder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    int get() const { return fd_; }
    int error() const { return err_; } // errno of a failed open

private:
    int fd_;
    int err_;
};

} // namespace

int OpenScanFolder(const std::string& Path, const std::string& Root)
{
    // The root may be reached through links (as the user chose it); a folder below it is
    // reached without a link at any level, so that a folder replaced by a link since its row
    // was shown is not read through it.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const std::string rel = Root.empty() ? std::string() : PathBelow(Path, Root);
    if (rel.empty())
        return open(Path.c_str(), flags); // the root itself, or a folder not below it
    return OpenBelowPath(SideRoot(Root), rel, flags);
}

// Fills entries straight from a listing, without the change checks of the setters.
struct ScanWriter {
    static void Fill(TddItem& item, bool folder, std::string_view name, TDateTime local, int64_t size,
                     std::string_view dateText, std::string&& sizeText, std::string&& allPath,
                     const std::shared_ptr<const std::string>& rel, bool link, std::string&& linkTarget)
    {
        item.FddIsLink = link;
        item.FddLinkTarget = std::move(linkTarget);
        item.FddItemTyp = folder ? TVerzeichnis : TDatei;
        item.FddImageIdx = folder ? imgFolderClosed : imgFileGreen;
        item.FddDatName.assign(name);
        item.FddDatum = local;
        item.FddDatForm.Assign(dateText);
        item.FddGroesse = folder ? 0 : size;
        item.FddSizeForm = std::move(sizeText);
        item.FddAllPath = std::move(allPath);
        item.FddRelPath = rel;
    }
    static TddItem& NewItem(TddCollection& c) { return c.NewItem(); }
    static void Append(TddCollection& c, TddItem& item) { c.FOrder.push_back(&item); }
};

bool ScanFolderInto(TddCollection& Entries, const std::string& Path, const ScanSettings& Settings)
{
    // The folder as the program works with it: a root typed with trailing separators gives
    // the same paths as without them.
    const std::string folderPath = SideRoot(Path);
    const ListedFolder dir(folderPath, Settings.Root);
    return ScanOpenedFolder(Entries, folderPath, dir.get(), dir.error(), Settings);
}

bool ScanOpenedFolder(TddCollection& Entries, const std::string& Path, int Fd, int OpenError,
                      const ScanSettings& Settings)
{
    const std::string folderPath = SideRoot(Path);
    std::shared_ptr<const std::string> rel;
    if (std::string r = RelFolder(folderPath, Settings.Root); !r.empty())
        rel = std::make_shared<const std::string>(std::move(r));

    // A folder that is not there (any more), or a path that names no folder (a file, or a
    // link below the root), has no entries.
    if (Fd < 0 && OpenError != ENOENT && OpenError != ENOTDIR && OpenError != ELOOP)
        FolderUnreadable(folderPath, OpenError);
    if (Fd >= 0) {
        thread_local DirListing listing;
        if (!listing.Read(Fd))
            FolderUnreadable(folderPath, errno);
        std::size_t count = 0;
        listing.ForEach([&count](const char*, unsigned char, ino_t) { ++count; });
        Entries.Reserve(count);

        const LocaleSeparators seps = Settings.Separators ? *Settings.Separators : LocaleSeparators::Current();
        LocalTimeConverter& clock = ThreadLocalTime();
        clock.Refresh();
        const int dfd = Fd;
        // The side's own versions folder is no part of what is compared.
        const bool sideTop = !rel && !Settings.Root.empty() && folderPath == SideRoot(Settings.Root);
        // Texts of the last date seen: files of one folder often share their minute.
        int64_t lastMinute = INT64_MIN;
        std::string lastDate;

        listing.ForEach([&](const char* name, unsigned char type, ino_t) {
            const std::string_view nameView(name);
            // Most listings tell the kind: decide before asking for attributes, so entries
            // left out cost no stat. An unknown kind is decided after the stat.
            const bool kindKnown = type != DT_UNKNOWN;
            if (sideTop && nameView == kVersionsFolder)
                return;
            if (kindKnown && !TakeListedEntry(nameView, ListedAttributes(type), Settings.AllowHidden))
                return;
            bool filtered = false;
            if (type == DT_REG || type == DT_LNK) {
                if (!FilterMatches(Settings.Filter, nameView))
                    return;
                filtered = true;
            }
            // The entry itself, never what a link leads to: no loops, nothing outside the
            // side, and a dangling link is an entry like any other.
            struct stat st;
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    return; // vanished since the listing
                FolderUnreadable(folderPath, errno);
            }
            // Again with what the stat found: the entry may have changed since the listing.
            const int attributes = StatAttributes(st);
            if (!TakeListedEntry(nameView, attributes, Settings.AllowHidden))
                return;
            const bool folder = (attributes & faDirectory) != 0;
            const bool link = (attributes & faSymLink) != 0;
            if (!folder && !filtered && !FilterMatches(Settings.Filter, nameView))
                return;
            std::string linkTarget;
            if (link && !ReadLinkTarget(dfd, name, static_cast<std::size_t>(st.st_size), linkTarget)) {
                if (errno == ENOENT || errno == EINVAL)
                    return; // gone, or no link any more, since the stat
                FolderUnreadable(folderPath, errno);
            }

            const TDateTime local = clock.Local(static_cast<int64_t>(st.st_mtim.tv_sec));
            const int64_t minute = local >= 0 ? local / 60 : -((-local + 59) / 60);
            if (minute != lastMinute) {
                lastDate.clear();
                AppendDateText(lastDate, local, seps);
                lastMinute = minute;
            }
            std::string sizeText;
            std::string allPath;
            if (folder) {
                sizeText = "0";
                allPath = folderPath;
            } else {
                if (link)
                    sizeText = LinkSizeText(linkTarget);
                else
                    AppendSizeText(sizeText, static_cast<int64_t>(st.st_size), seps);
                allPath = EntryPath(folderPath, nameView);
            }
            TddItem& item = ScanWriter::NewItem(Entries);
            ScanWriter::Fill(item, folder, nameView, local, static_cast<int64_t>(st.st_size), lastDate,
                             std::move(sizeText), std::move(allPath), rel, link, std::move(linkTarget));
            ScanWriter::Append(Entries, item);
        });
    }
    Entries.Sort();
    return true;
}

bool TakeListedEntry(std::string_view Name, int Attributes, bool AllowHidden)
{
    if (Name == "." || Name == "..")
        return false;
    if (Attributes & faSysFile)
        return false;
    if (!Name.empty() && Name[0] == '.') {
        if (!AllowHidden)
            return false;
        // A half-written copy of this program's, whoever wrote it.
        if (!(Attributes & faDirectory) && IsOwnTemporaryName(Name))
            return false;
    }
    return true;
}

bool FilterMatches(Regex* Filter, std::string_view Name)
{
    if (!Filter)
        throw std::logic_error(_(err_no_filter));
    try {
        return Filter->Matches(Name);
    } catch (const RegexError& e) {
        throw std::runtime_error(std::string(_(err_filter)) + "\n" + Filter->Pattern() + ": " + e.what());
    }
}

bool TddCollection::MatchesFilter(const std::string& Name) const
{
    return FilterMatches(FilterExpr, Name);
}

FilterExprScope::FilterExprScope(const std::string& Expression)
    : FOwn(std::make_unique<Regex>(Expression)), FPrevious(FilterExpr)
{
    FilterExpr = FOwn.get();
}

FilterExprScope::~FilterExprScope() { FilterExpr = FPrevious; }

std::string ReadSideTopLevel(TddCollection& Entries, const ScanSettings& Settings, const std::string& Filter)
{
    Regex filter(Filter);
    ScanSettings settings = Settings;
    settings.Filter = &filter;
    try {
        Entries.Clear();
        // ScanFolderInto sorts what it read.
        ScanFolderInto(Entries, settings.Root, settings);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}
