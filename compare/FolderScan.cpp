#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <stdexcept>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "platform/Regex.h"
#include "settings/OptionClass.h"

Regex* FilterExpr = nullptr;

namespace {

const char* const err_filter = N_("Fehler im Filterausdruck");
const char* const err_no_filter = N_("Kein Filterausdruck eingerichtet");

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool Matches(Regex* filter, std::string_view name)
{
    if (!filter)
        throw std::logic_error(_(err_no_filter));
    try {
        return filter->Matches(name);
    } catch (const RegexError& e) {
        throw std::runtime_error(std::string(_(err_filter)) + "\n" + filter->Pattern() + ": " + e.what());
    }
}

// The names of one listing, copied out so that the entries can be counted (and their
// storage reserved) before any is created. Reused from folder to folder.
struct Listing {
    std::string names;                  // each name followed by a NUL
    std::vector<uint32_t> offsets;      // start of each name in names
    std::vector<unsigned char> types;   // d_type of each name

    void Reset()
    {
        names.clear();
        offsets.clear();
        types.clear();
    }
};

class DirHandle {
public:
    explicit DirHandle(const char* path) : dir_(opendir(path)) {}
    ~DirHandle()
    {
        if (dir_)
            closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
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

std::string SideRoot(const std::string& Root)
{
    std::size_t n = Root.size();
    while (n > 0 && Root[n - 1] == '/')
        --n;
    return Root.substr(0, n);
}

bool ScanFolderInto(TddCollection& Entries, const std::string& Path, const ScanSettings& Settings)
{
    std::shared_ptr<const std::string> rel;
    if (std::string r = TOptionClass::RelativePath(Path, SideRoot(Settings.Root)); !r.empty())
        rel = std::make_shared<const std::string>(std::move(r));

    DirHandle dir(Path.c_str());
    if (dir.get()) {
        thread_local Listing listing;
        listing.Reset();
        while (const dirent* de = readdir(dir.get())) {
            if (IsDotOrDotDot(de->d_name))
                continue;
            listing.offsets.push_back(static_cast<uint32_t>(listing.names.size()));
            listing.names.append(de->d_name, std::strlen(de->d_name) + 1);
            listing.types.push_back(de->d_type);
        }
        Entries.Reserve(listing.offsets.size());

        const LocaleSeparators seps = LocaleSeparators::Current();
        LocalTimeConverter& clock = ThreadLocalTime();
        clock.Refresh();
        const int dfd = dirfd(dir.get());
        std::string filePrefix = Path;
        if (filePrefix.empty() || filePrefix.back() != '/')
            filePrefix += '/';
        // Texts of the last date seen: files of one folder often share their minute.
        int64_t lastMinute = INT64_MIN;
        std::string lastDate;

        for (std::size_t i = 0; i < listing.offsets.size(); ++i) {
            const char* name = listing.names.data() + listing.offsets[i];
            const unsigned char type = listing.types[i];
            // Special files (sockets, devices, pipes) are never listed.
            if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK)
                continue;
            if (name[0] == '.' && !Settings.AllowHidden)
                continue;
            const std::string_view nameView(name);
            // A plain file is known from the listing: test the filter before asking for
            // its attributes, so files the filter leaves out cost no stat.
            bool filtered = false;
            if (type == DT_REG) {
                if (!Matches(Settings.Filter, nameView))
                    continue;
                filtered = true;
            }
            struct stat st;
            if (fstatat(dfd, name, &st, 0) != 0) {
                // A dangling link is still an entry; anything that vanished is not.
                if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
            }
            bool folder;
            if (S_ISDIR(st.st_mode))
                folder = true;
            else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
                folder = false;
            else
                continue; // special file
            if (!folder && !filtered && !Matches(Settings.Filter, nameView))
                continue;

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
                allPath = Path;
            } else {
                AppendSizeText(sizeText, static_cast<int64_t>(st.st_size), seps);
                allPath.reserve(filePrefix.size() + nameView.size());
                allPath = filePrefix;
                allPath.append(nameView);
            }
            TddItem& item = ScanWriter::NewItem(Entries);
            ScanWriter::Fill(item, folder, nameView, local, static_cast<int64_t>(st.st_size), lastDate,
                             std::move(sizeText), std::move(allPath), rel);
            ScanWriter::Append(Entries, item);
        }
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

bool TddCollection::TakeEntry(const std::string& Name, int Attributes) const
{
    if (Name == "." || Name == "..")
        return false;
    if (Attributes & faSysFile)
        return false;
    if (!Name.empty() && Name[0] == '.' && !(Options && Options->AllowHidden))
        return false;
    return true;
}

bool TddCollection::MatchesFilter(const std::string& Name) const
{
    return Matches(FilterExpr, Name);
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
        Entries.ScanFolder(IsLeft ? Options->aktLinks() : Options->aktRechts(), IsLeft);
        Entries.Sort();
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
}
