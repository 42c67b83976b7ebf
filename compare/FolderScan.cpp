#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "settings/OptionClass.h"

Regex* FilterExpr = nullptr;

namespace {

const char* const err_filter = N_("Fehler im Filterausdruck");
const char* const err_no_filter = N_("Kein Filterausdruck eingerichtet");
const char* const err_read_folder = N_("Der Ordner kann nicht gelesen werden:");

// A folder that is there but cannot be read must not look empty: the other side's files
// would then all seem to exist only there.
[[noreturn]] void FolderUnreadable(const std::string& path, int err)
{
    throw std::runtime_error(std::string(_(err_read_folder)) + "\n" + path + ": " + std::strerror(err));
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

// The attribute bits of what an entry leads to (link followed where it leads anywhere).
int StatAttributes(const struct stat& st, bool link)
{
    int attributes = link ? faSymLink : 0;
    if (S_ISDIR(st.st_mode))
        attributes |= faDirectory;
    else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        attributes |= faSysFile; // also a special file behind a link
    return attributes;
}

// The raw records of one whole listing, read before any entry is created so that the
// entries can be counted and their storage reserved at once. Reused from folder to folder.
struct Listing {
    std::vector<char> buffer;
    std::size_t used = 0;

    // Reads every record of the open folder fd; false with errno set when reading fails.
    bool Read(int fd)
    {
        used = 0;
        // Give back what a very large folder needed once.
        if (buffer.size() > 4 * 1024 * 1024)
            std::vector<char>().swap(buffer);
        if (buffer.size() < 64 * 1024)
            buffer.resize(64 * 1024);
        for (;;) {
            if (buffer.size() - used < 32 * 1024)
                buffer.resize(buffer.size() * 2);
            const ssize_t n = getdents64(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            used += static_cast<std::size_t>(n);
        }
    }
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t at = 0; at < used;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            f(d->d_name, d->d_type);
        }
    }
};

class FolderHandle {
public:
    explicit FolderHandle(const char* path)
        : fd_(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)), err_(fd_ < 0 ? errno : 0)
    {
    }
    ~FolderHandle()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int get() const { return fd_; }
    int error() const { return err_; } // errno of a failed open

private:
    int fd_;
    int err_;
};

} // namespace

// Fills entries straight from a listing, without the change checks of the setters.
struct ScanWriter {
    static void Fill(TddItem& item, bool folder, std::string_view name, TDateTime local, int64_t size,
                     std::string_view dateText, std::string&& sizeText, std::string&& allPath, const std::shared_ptr<const std::string>& rel)
    {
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
    std::shared_ptr<const std::string> rel;
    if (std::string r = RelFolder(folderPath, Settings.Root); !r.empty())
        rel = std::make_shared<const std::string>(std::move(r));

    const FolderHandle dir(folderPath.c_str());
    // A folder that is not there (any more), or a path that names no folder, has no entries.
    if (dir.get() < 0 && dir.error() != ENOENT && dir.error() != ENOTDIR)
        FolderUnreadable(folderPath, dir.error());
    if (dir.get() >= 0) {
        thread_local Listing listing;
        if (!listing.Read(dir.get()))
            FolderUnreadable(folderPath, errno);
        std::size_t count = 0;
        listing.ForEach([&count](const char*, unsigned char) { ++count; });
        Entries.Reserve(count);

        const LocaleSeparators seps = Settings.Separators ? *Settings.Separators : LocaleSeparators::Current();
        LocalTimeConverter& clock = ThreadLocalTime();
        clock.Refresh();
        const int dfd = dir.get();
        // Texts of the last date seen: files of one folder often share their minute.
        int64_t lastMinute = INT64_MIN;
        std::string lastDate;

        listing.ForEach([&](const char* name, unsigned char type) {
            const std::string_view nameView(name);
            // Most listings tell the kind: decide before asking for attributes, so entries
            // left out cost no stat. A link or an unknown kind is decided after the stat.
            const bool kindKnown = type != DT_LNK && type != DT_UNKNOWN;
            if (kindKnown && !TakeListedEntry(nameView, ListedAttributes(type), Settings.AllowHidden))
                return;
            bool filtered = false;
            if (type == DT_REG) {
                if (!FilterMatches(Settings.Filter, nameView))
                    return;
                filtered = true;
            }
            struct stat st;
            bool link = type == DT_LNK;
            if (fstatat(dfd, name, &st, 0) != 0) {
                // A dangling link is still an entry; anything that vanished is not.
                if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT)
                        return;
                    FolderUnreadable(folderPath, errno);
                }
                link = true;
            }
            // Again with what the stat found: the entry may have changed since the listing.
            const int attributes = StatAttributes(st, link);
            if (!TakeListedEntry(nameView, attributes, Settings.AllowHidden))
                return;
            const bool folder = (attributes & faDirectory) != 0;
            if (!folder && !filtered && !FilterMatches(Settings.Filter, nameView))
                return;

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
                AppendSizeText(sizeText, static_cast<int64_t>(st.st_size), seps);
                allPath = EntryPath(folderPath, nameView);
            }
            TddItem& item = ScanWriter::NewItem(Entries);
            ScanWriter::Fill(item, folder, nameView, local, static_cast<int64_t>(st.st_size), lastDate,
                             std::move(sizeText), std::move(allPath), rel);
            ScanWriter::Append(Entries, item);
        });
    }
    Entries.Sort();
    return true;
}

bool TddCollection::ScanFolder(const std::string& Path, bool IsLeft)
{
    ScanSettings settings;
    if (Options) {
        settings.Root = IsLeft ? Options->aktLinks() : Options->aktRechts();
        settings.AllowHidden = Options->AllowHidden;
    }
    settings.Filter = FilterExpr;
    return ScanFolderInto(*this, Path, settings);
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

bool TddCollection::TakeEntry(const std::string& Name, int Attributes) const
{
    return TakeListedEntry(Name, Attributes, Options && Options->AllowHidden);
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

void ReadSideTopLevel(TddCollection& Entries, bool IsLeft)
{
    FilterExprScope filter(Options->aktFilter());
    try {
        Entries.Clear();
        // ScanFolder sorts what it read.
        Entries.ScanFolder(IsLeft ? Options->aktLinks() : Options->aktRechts(), IsLeft);
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
}
