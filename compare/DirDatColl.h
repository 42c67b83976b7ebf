// One folder level of one side: the entries found there (plus the placeholders that the
// comparison inserts), their order, the scan that fills a collection and the merge that
// aligns the two sides and gives every file its colour code.
//
// Names and paths are kept as the bytes the system returned; nothing here converts them.
//
// What the program runs, and what is interface only:
// - The scan (ScanFolderInto and ScanOpenedFolder, also behind the readers of a side,
//   TSideReader, which ScanFolderPair and the walks use) decides with TakeListedEntry and
//   FilterMatches; TddCollection::MatchesFilter is the latter with FilterExpr.
// - The comparison is CompareSides, which runs FillMissingSide, CompareFolderRow,
//   CompareFileRow and CompareFileTimes. Sort and the comparison read the settings each
//   collection holds (TddCollection::Settings); the program keeps the constructor's,
//   CompareEntries with both time tolerances on.
// - Documented interface, not called by the program: DateTimeToDays and DaysToDateTime;
//   TddCollection::Add (the scan places its entries itself, the comparison inserts);
//   TddCollection::SetSettings; the setters of the fields that the scan fills
//   (SetddDatName, SetddDatum, SetddDatForm, SetddGroesse, SetddSizeForm, SetddAllPath,
//   SetddRelPath); FormatDateText and LocalDateTime, which wrap what the scan calls
//   (AppendDateText, the thread's LocalTimeConverter).
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compare/InlineText.h"

class Regex;
struct LocaleSeparators;

// Kind of entry. The sort compares the numbers, so the order is fixed.
enum TddItemTyp : uint32_t {
    TVerzeichnis = 0, // folder, or placeholder for a folder that exists only on the other side
    TDatei = 1,       // file, or placeholder for a file that exists only on the other side
    THidden = 2,      // file equal on both sides (name, time and size; two links: name and
                      // target text); kept but never shown
};

// Colour code of a file entry; folders keep TGruen.
enum TddFarbcode : uint32_t {
    TGruen = 0, // the newer file of a pair (and every entry before the comparison)
    TRot = 1,   // the older file of a pair; both files of a pair whose times are equal but
                // whose sizes differ, or whose link targets, or where a link faces a file
    TBlau = 2,  // the file exists only on this side
    TGrau = 3,  // placeholder: the file exists only on the other side
};

// Image indexes of the trees' image list.
enum : int32_t {
    imgFolderClosed = 0,
    imgFolderOpen = 1,
    imgFileGreen = 2,
    imgFileRed = 3,
    imgFileBlue = 4,
    imgFileGrey = 5,
    // A link's row shows its file picture with a link's arrow: never stored in an entry.
    imgLinkGreen = 6,
    imgLinkRed = 7,
    imgLinkBlue = 8,
};

// The picture of a link row whose entry has the file picture fileImage.
constexpr int32_t LinkImage(int32_t fileImage)
{
    return fileImage >= imgFileGreen && fileImage <= imgFileBlue ? fileImage - imgFileGreen + imgLinkGreen : fileImage;
}

// Local date-time with whole seconds: seconds since 1970-01-01 00:00:00 of the local wall
// clock (not UTC), so the difference of two values is the difference the user sees.
using TDateTime = int64_t;

// The same value as days since 1899-12-30 with the time of day as fraction, for code that
// wants the classic representation.
double DateTimeToDays(TDateTime value);
TDateTime DaysToDateTime(double days);

class TddCollection;

// One entry. Setters store a value only when it differs from the current one.
class TddItem {
public:
    TddItem() = default;

    TddItemTyp ddItemTyp() const { return FddItemTyp; }
    void SetddItemTyp(TddItemTyp value) { if (FddItemTyp != value) FddItemTyp = value; }
    int32_t ddImageIdx() const { return FddImageIdx; }
    void SetddImageIdx(int32_t value) { if (FddImageIdx != value) FddImageIdx = value; }
    // The name as listed, without a path; empty for placeholders.
    const std::string& ddDatName() const { return FddDatName; }
    void SetddDatName(std::string_view value) { if (FddDatName != value) FddDatName = value; }
    // Modification time, local.
    TDateTime ddDatum() const { return FddDatum; }
    void SetddDatum(TDateTime value) { if (FddDatum != value) FddDatum = value; }
    // Modification time as "dd.mm.yyyy hh:mm"; a copy, the text is kept inside the entry.
    std::string ddDatForm() const { return std::string(FddDatForm.View()); }
    void SetddDatForm(std::string_view value) { if (FddDatForm.View() != value) FddDatForm.Assign(value); }
    // Size in bytes; 0 for folders.
    int64_t ddGroesse() const { return FddGroesse; }
    void SetddGroesse(int64_t value) { if (FddGroesse != value) FddGroesse = value; }
    // Size as grouped digits; "0" for folders.
    const std::string& ddSizeForm() const { return FddSizeForm; }
    void SetddSizeForm(std::string_view value) { if (FddSizeForm != value) FddSizeForm = value; }
    // File: its full path. Folder: the scanned folder that contains it, in side-root form
    // (EntryPath of the two is the folder itself). Placeholder: empty.
    const std::string& ddAllPath() const { return FddAllPath; }
    void SetddAllPath(std::string_view value) { if (FddAllPath != value) FddAllPath = value; }
    // The containing folder relative to the side's root with a trailing "/"; empty at the top.
    const std::string& ddRelPath() const { return FddRelPath ? *FddRelPath : EmptyText(); }
    void SetddRelPath(std::string_view value)
    {
        if (ddRelPath() != value)
            FddRelPath = value.empty() ? nullptr : std::make_shared<const std::string>(value);
    }
    // Set by the comparison on both entries of a pair it marks different or completes.
    bool ddChecked() const { return FddChecked; }
    void SetddChecked(bool value) { if (FddChecked != value) FddChecked = value; }
    TddFarbcode ddFarbcode() const { return FddFarbcode; }
    void SetddFarbcode(TddFarbcode value) { if (FddFarbcode != value) FddFarbcode = value; }
    // A symbolic link, listed as a file (TDatei) of its own: never followed, whatever it
    // leads to. Its date is the link's own, its size the length of its target text.
    bool ddIsLink() const { return FddIsLink; }
    void SetddIsLink(bool value) { if (FddIsLink != value) FddIsLink = value; }
    // A link's target text as the system returned it (bytes); empty for anything else.
    const std::string& ddLinkTarget() const { return FddLinkTarget; }
    void SetddLinkTarget(std::string_view value) { if (FddLinkTarget != value) FddLinkTarget = value; }

    // A placeholder has no name (a scanned entry always has one).
    bool IsPlaceholder() const { return FddDatName.empty(); }

private:
    friend class TddCollection;
    friend struct ScanWriter;

    TddItemTyp FddItemTyp = TVerzeichnis;
    int32_t FddImageIdx = 0;
    TddFarbcode FddFarbcode = TGruen;
    bool FddChecked = false;
    bool FddIsLink = false;
    TDateTime FddDatum = 0;
    int64_t FddGroesse = 0;
    std::string FddDatName;
    InlineText FddDatForm;
    std::string FddSizeForm;
    std::string FddAllPath;
    std::string FddLinkTarget;
    // Every entry of one level has the same relative path: they share one copy.
    std::shared_ptr<const std::string> FddRelPath;

    static const std::string& EmptyText();
};

// Negative, zero or positive, like the sort comparisons of the collection.
using TCollectionSortCompare = int (*)(const TddItem& Item1, const TddItem& Item2);

// Kind first (as unsigned numbers), then the names with ASCII letters lower-cased and every
// other byte as it is, byte by byte, a prefix before the longer name; names equal so, by their
// bytes. Returns -1, 0 or +1. Names that differ only in case so come in the same order on
// every file system, whatever order its listing gives them in: the comparison relies on it.
int CompareEntries(const TddItem& Item1, const TddItem& Item2);
// The names with ASCII letters lower-cased: -1, 0 or +1. Two entries are the same name for
// the comparison when this gives 0.
int CompareNames(std::string_view Name1, std::string_view Name2);
// The names' bytes as they are (unsigned), a prefix first: -1, 0 or +1.
int CompareNameBytes(std::string_view Name1, std::string_view Name2);

// How a collection is sorted and how the comparison judges two files' times. Each collection
// holds its own, so that the readers' threads, which make collections while the comparison
// works on others, share nothing.
struct CompareSettings {
    // The comparison passed to every sort of the collection.
    TCollectionSortCompare SortCompare = CompareEntries;
    // Times 3599 or 3600 s apart are the same time (a shift of one hour).
    bool IgnoreHourShift = true;
    // Times 0 to 2 s apart are the same time.
    bool IgnoreSmallDiff = true;
};

// Attribute bits of a listed entry, as TakeEntry sees them.
enum : int {
    faHidden = 0x02,    // name begins with "."
    faSysFile = 0x04,   // socket, device or pipe
    faDirectory = 0x10, // folder
    faSymLink = 0x400,  // the entry itself is a symbolic link
};

// The entries of one folder level of one side. Items live until Clear or destruction:
// references returned by Items, Add and Insert stay valid across later Add, Insert, Sort
// and CompareSides (only the order changes).
class TddCollection {
public:
    TddCollection();
    ~TddCollection();
    TddCollection(const TddCollection&) = delete;
    TddCollection& operator=(const TddCollection&) = delete;
    TddCollection(TddCollection&&) noexcept;
    TddCollection& operator=(TddCollection&&) noexcept;

    int Count() const { return static_cast<int>(FOrder.size()); }
    // The entry at Index (0-based); Index must be in range.
    TddItem& Items(int Index) const { return *FOrder[static_cast<std::size_t>(Index)]; }
    TddItem& operator[](int Index) const { return Items(Index); }
    // A new entry with the creation values, appended.
    TddItem& Add();
    // A new entry with the creation values at Index (0..Count); later entries move back.
    TddItem& Insert(int Index);
    void Clear();
    // In place, with Settings().SortCompare.
    void Sort();

    // A new collection has the default CompareSettings; a move takes them along with the
    // entries.
    const CompareSettings& Settings() const { return FSettings; }
    void SetSettings(const CompareSettings& value) { FSettings = value; }

    // FilterMatches with FilterExpr.
    bool MatchesFilter(const std::string& Name) const;

    // Makes room for n more entries without further allocations (optional).
    void Reserve(std::size_t n);

private:
    friend struct ScanWriter;
    friend struct SideMerge;

    struct Chunk;
    // Frees the entries and all storage.
    void ReleaseStorage();
    // Makes room for n more entries without touching the order.
    void ReserveItems(std::size_t n);
    // Allocates an entry with the creation values without placing it in the order; a new
    // chunk, when one is needed, holds chunkCap entries.
    TddItem& NewItem();
    TddItem& NewItem(std::size_t chunkCap);

    std::vector<TddItem*> FOrder;
    std::vector<Chunk> FChunks;
    std::size_t FAllocated = 0;
    std::size_t FInserted = 0; // entries added by Insert since the last Clear
    CompareSettings FSettings;
};

// ---- Scanning ----------------------------------------------------------------------------

// The filter of the scan that is running, set up by whoever starts a scan (use
// FilterExprScope) and used by every MatchesFilter of that scan.
extern Regex* FilterExpr;

// Creates FilterExpr with the given expression and releases it again at the end of the
// scope, also when the scan fails. The expression is compiled at the first file tested.
class FilterExprScope {
public:
    explicit FilterExprScope(const std::string& Expression);
    ~FilterExprScope();
    FilterExprScope(const FilterExprScope&) = delete;
    FilterExprScope& operator=(const FilterExprScope&) = delete;

private:
    std::unique_ptr<Regex> FOwn;
    Regex* FPrevious;
};

// Whether the scan takes a listed entry at all: not "." or "..", no special file (faSysFile),
// no name beginning with "." unless AllowHidden, and never a file of the program's own
// temporary names (IsOwnTemporaryName), which a copy may have left half-written.
bool TakeListedEntry(std::string_view Name, int Attributes, bool AllowHidden);
// Whether Filter matches anywhere in Name (case-sensitive). Throws std::runtime_error (full
// user text) on a bad filter, std::logic_error when there is no filter.
bool FilterMatches(Regex* Filter, std::string_view Name);

// Everything one scan needs; the window fills it from its options and FilterExpr, the command
// line from its profile.
struct ScanSettings {
    std::string Root;         // the side's root; trailing "/" are ignored
    Regex* Filter = nullptr;  // file filter; must be set when a file is met
    bool AllowHidden = false; // take names that begin with "."
    // The locale's separators; read by the scan itself when not given.
    const LocaleSeparators* Separators = nullptr;
};

// Adds the entries of the folder Path (one level; trailing "/" ignored) to Entries, without
// clearing it first, then sorts. What is taken is TakeListedEntry's decision. A folder that is
// missing adds nothing. Throws (std::runtime_error, full user text) on a bad filter at the
// first file tested, FolderUnreadableError on a folder that is there but cannot be read,
// either keeping the entries added before it unsorted. A symbolic link is an entry of its own (a
// file with ddIsLink), never followed: below the root not even as the folder Path itself, so
// a folder replaced by a link since its row was shown is not read through it.
bool ScanFolderInto(TddCollection& Entries, const std::string& Path, const ScanSettings& Settings);
// Opens the folder Path of the side rooted at Root for reading, as the scan does: the root as
// given (links and all), a folder below it without a link at any level. -1 with errno set.
int OpenScanFolder(const std::string& Path, const std::string& Root);
// The same for a folder that the caller opened: Fd a descriptor of the folder Path open for
// reading (its listing is read from where it stands), or -1 with the open's errno in
// OpenError. A reader that walks a side opens each folder relative to the one it was listed in.
bool ScanOpenedFolder(TddCollection& Entries, const std::string& Path, int Fd, int OpenError,
                      const ScanSettings& Settings);

// A folder that is there but cannot be read: the message names it, with the system's reason.
class FolderUnreadableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one folder level of both sides, as ScanFolderInto would with each side's settings,
// each side through a reader of its own (TSideReader): the right side's reads on its thread
// while the left one's reads here, since the time goes into the file system's stat calls and
// the two sides are independent. Each side's reader compiles the side's Filter for itself, so
// the two may share one. The two readers are kept from pair to pair and made anew when a
// side's root, hidden switch, filter or separators change. Each side's collection is replaced
// by the entries read; an empty path leaves its side untouched. Returns when both are done; a
// failure is raised as ScanFolderInto raises it, the left side's before the right side's.
void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                    TddCollection& Right, const std::string& RightPath, const ScanSettings& RightSettings);

// The failures of the two sides of a folder pair read together; none for a side that was read.
struct PairScanErrors {
    std::exception_ptr Left;
    std::exception_ptr Right;
};
// ScanFolderPair with each side's settings, handing each side's failure back instead of
// raising it; a side whose read failed is left empty.
PairScanErrors ScanFolderPairSides(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                                   TddCollection& Right, const std::string& RightPath,
                                   const ScanSettings& RightSettings);
// Where one side of a pair could not be read (FolderUnreadableError) and the other side was:
// clears the failed side's entries and path, so that the other side's entries face
// placeholders, and returns the failure's message; empty where both sides were read. Any
// other failure is raised, the left side's first, and so is an unreadable side whose partner
// was not read (a placeholder's) or could not be read either (then naming both folders).
std::string KeepReadableSide(const PairScanErrors& Errors, TddCollection& Left, std::string& LeftPath,
                             TddCollection& Right, std::string& RightPath);
// The trees' read of a folder pair (ScanFolderPairSides), keeping the side that can be read
// where the other cannot: KeepReadableSide's message, or empty.
std::string ScanReadableSides(TddCollection& Left, std::string& LeftPath, const ScanSettings& LeftSettings,
                              TddCollection& Right, std::string& RightPath, const ScanSettings& RightSettings);

// The top-level read of one side (the window's ReadLeftSide / ReadRightSide): clears Entries
// and scans the side's root with Settings and the filter expression Filter in place of
// theirs. Returns the text of what failed, keeping what was read; empty where nothing did.
std::string ReadSideTopLevel(TddCollection& Entries, const ScanSettings& Settings, const std::string& Filter);

// Display texts, formatted with the current locale (LC_NUMERIC / LC_MONETARY thousands
// separator, LC_TIME time separator).
std::string FormatDateText(TDateTime LocalTime); // "dd.mm.yyyy hh:mm"
std::string FormatSizeText(int64_t Size);        // "1.234.567" in a German locale
// The local date-time of a moment given in seconds since the epoch (UTC).
TDateTime LocalDateTime(int64_t UnixSeconds);

// ---- Comparison --------------------------------------------------------------------------

// Aligns two sorted collections in place: afterwards both have the same count, position i
// of each stands for the same name (one side may be a placeholder), files are coloured and
// equal files (time within the tolerances that both collections' settings switch on and the
// same size; two links with the same target text, whatever their times) become THidden. A link is a file: facing a file of its name it
// is coloured by time, facing a folder it is a file only on its side. Names are the
// same when they differ at most in the case of ASCII letters; of several such names, each
// pairs with its same-byte partner where the other side has one, and the others pair in turn
// or stand alone.
void CompareSides(TddCollection& Left, TddCollection& Right);
// The case in which one side is empty: the other side's entries face placeholders.
void FillMissingSide(TddCollection& Left, TddCollection& Right);
// One step for a folder facing a folder at Index (may insert one placeholder); the entries
// after Index are the ones not reached yet.
void CompareFolderRow(int Index, TddCollection& Left, TddCollection& Right);
// One step for a file facing a file at Index (may insert one placeholder), likewise.
void CompareFileRow(int Index, TddCollection& Left, TddCollection& Right);
// -1 when A is earlier, +1 when later, 0 when equal within the tolerances that Tolerances
// switches on (0-2 s, and a shift of 3599 or 3600 s; both by default).
int CompareFileTimes(TDateTime A, TDateTime B, const CompareSettings& Tolerances = CompareSettings());
