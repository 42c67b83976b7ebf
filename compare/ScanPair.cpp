#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "compare/SideReader.h"
#include "platform/Regex.h"

namespace {

// One side's reader for folder pairs read one at a time (a folder the window opens, the
// refresh that opens them again, the content check's pairs), kept while its settings stay:
// one folder after another comes with the same ones, and a reader's thread is worth keeping.
class KeptReader {
public:
    // The reader for these settings (Filter set), made anew where they differ from the last.
    TSideReader& For(const ScanSettings& Settings, const LocaleSeparators& Separators, TSideReader::ReadOn Where)
    {
        const std::string& filter = Settings.Filter->Pattern();
        if (!reader_ || Settings.Root != root_ || Settings.AllowHidden != hidden_ || filter != filter_ ||
            Separators.Time != separators_.Time || Separators.Thousands != separators_.Thousands) {
            reader_.reset(); // the old thread ends before a new one starts
            ScanSettings settings = Settings;
            settings.Separators = &Separators;
            reader_ = std::make_unique<TSideReader>(settings, filter, false, TSideReader::kHeldEntries, Where);
            root_ = Settings.Root;
            hidden_ = Settings.AllowHidden;
            filter_ = filter;
            separators_ = Separators;
        }
        return *reader_;
    }

private:
    std::string root_;
    bool hidden_ = false;
    std::string filter_;
    LocaleSeparators separators_;
    std::unique_ptr<TSideReader> reader_;
};

// The left side is read on the caller's thread while the right side's reader works: the
// caller would only wait otherwise. Callers on several threads take turns.
struct PairReaders {
    std::mutex Busy;
    KeptReader Left;
    KeptReader Right;
};

PairReaders& Readers()
{
    static PairReaders readers;
    return readers;
}

} // namespace

namespace {

void RaiseFirst(const PairScanErrors& errors)
{
    if (errors.Left)
        std::rethrow_exception(errors.Left);
    if (errors.Right)
        std::rethrow_exception(errors.Right);
}

// The message of a folder that cannot be read; empty for any other failure.
std::string UnreadableMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FolderUnreadableError& e) {
        return e.what();
    } catch (...) {
        return std::string();
    }
}

} // namespace

std::string ScanReadableSides(TddCollection& Left, std::string& LeftPath, const ScanSettings& LeftSettings,
                              TddCollection& Right, std::string& RightPath, const ScanSettings& RightSettings)
{
    const PairScanErrors errors = ScanFolderPairSides(Left, LeftPath, LeftSettings, Right, RightPath, RightSettings);
    return KeepReadableSide(errors, Left, LeftPath, Right, RightPath);
}

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                    TddCollection& Right, const std::string& RightPath, const ScanSettings& RightSettings)
{
    RaiseFirst(ScanFolderPairSides(Left, LeftPath, LeftSettings, Right, RightPath, RightSettings));
}

PairScanErrors ScanFolderPairSides(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                                   TddCollection& Right, const std::string& RightPath,
                                   const ScanSettings& RightSettings)
{
    struct Side {
        TddCollection& entries;
        const std::string& path;
        const ScanSettings& settings;
        std::exception_ptr& error;
        TSideReader* reader = nullptr;
        LocaleSeparators separators;
    };
    PairScanErrors errors;
    Side sides[2] = {{Left, LeftPath, LeftSettings, errors.Left, nullptr, {}},
                     {Right, RightPath, RightSettings, errors.Right, nullptr, {}}};
    PairReaders& readers = Readers();
    std::lock_guard<std::mutex> turn(readers.Busy);
    for (Side& s : sides) {
        if (s.path.empty())
            continue; // a placeholder's side
        if (!s.settings.Filter) {
            // What the scan raises at its first file.
            try {
                FilterMatches(nullptr, std::string_view());
            } catch (...) {
                s.error = std::current_exception();
            }
            continue;
        }
        // Everything a read takes from the shared state is taken here, on the caller's thread.
        s.separators = s.settings.Separators ? *s.settings.Separators : LocaleSeparators::Current();
        const bool left = &s == &sides[0];
        s.reader = &(left ? readers.Left : readers.Right)
                        .For(s.settings, s.separators, left ? TSideReader::ReadOn::Caller : TSideReader::ReadOn::OwnThread);
    }
    if (sides[1].reader)
        sides[1].reader->Ask(RightPath);
    // A read that is not taken (the left side's failing in a way that leaves here) is
    // forgotten: it would be handed out for a later pair of the same folder.
    struct Unasked {
        Side& right;
        ~Unasked()
        {
            if (right.reader)
                right.reader->Skip(right.path);
        }
    } unasked{sides[1]};
    for (Side& s : sides) {
        if (!s.reader)
            continue;
        TSideReader::Level level = s.reader->Take(s.path);
        s.reader = nullptr;
        if (level.Error) {
            s.error = level.Error;
            s.entries.Clear();
        } else {
            s.entries = std::move(level.Entries);
        }
    }
    return errors;
}

std::string KeepReadableSide(const PairScanErrors& Errors, TddCollection& Left, std::string& LeftPath,
                             TddCollection& Right, std::string& RightPath)
{
    if (!Errors.Left && !Errors.Right)
        return std::string();
    const std::string left = Errors.Left ? UnreadableMessage(Errors.Left) : std::string();
    const std::string right = Errors.Right ? UnreadableMessage(Errors.Right) : std::string();
    if ((Errors.Left && left.empty()) || (Errors.Right && right.empty()))
        RaiseFirst(Errors); // not a folder that cannot be read: a bad filter, say
    if (Errors.Left && Errors.Right) {
        // Nothing to show: one message naming both folders, under the heading they share.
        const std::size_t lf = right.find('\n');
        throw FolderUnreadableError(left + "\n" + (lf == std::string::npos ? right : right.substr(lf + 1)));
    }
    const bool leftFailed = static_cast<bool>(Errors.Left);
    if ((leftFailed ? RightPath : LeftPath).empty())
        RaiseFirst(Errors); // the other side was not read: nothing to show either
    (leftFailed ? Left : Right).Clear();
    (leftFailed ? LeftPath : RightPath).clear();
    return leftFailed ? left : right;
}
