#include "fileops/ContentCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "compare/EntryTexts.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const err_not_regular = N_("keine gewöhnliche Datei");
const PluralText frm_pairs_checked = NP_("%s Dateipaar geprüft, %s verschieden, %s nicht lesbar.",
                                        "%s Dateipaare geprüft, %s verschieden, %s nicht lesbar.");
const char* const rs_check_stopped = N_("Die Prüfung wurde abgebrochen.");
const char* const frm_problem_differs = N_("verschieden: %s");
const char* const frm_problem_unreadable = N_("nicht lesbar: %s (%s)");
const char* const frm_more_problems = N_("… und %s weitere");
const char* const err_changed_while_read = N_("Die Datei wurde geändert, während sie gelesen wurde.");

// What a reader hands the comparison: a block of a file, or the end of a file, well read or
// not. Every pair ends with exactly one End or Error.
struct Item {
    enum Kind { Data, End, Error } kind = Data;
    std::size_t pair = 0;
    char* data = nullptr;
    std::size_t len = 0;
    int error = 0;        // Error: the errno, or 0 when the file changed while it was read
    bool notFile = false; // Error: not a regular file
};

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};

// One side's reader thread, its free buffers and the blocks it has read that the comparison
// has not taken yet.
class SideReader {
public:
    SideReader(const std::vector<ContentPair>& pairs, bool right, const ContentCheckSettings& settings,
               const std::atomic<std::size_t>& skipBelow)
        : pairs_(pairs), right_(right), settings_(settings), skipBelow_(skipBelow)
    {
        // Aligned to pages: what the kernel copies into is then whole pages.
        for (std::size_t i = 0; i < settings_.BlocksAhead + 2; ++i) {
            char* p = static_cast<char*>(std::aligned_alloc(4096, RoundedBlock()));
            if (!p)
                throw std::bad_alloc();
            buffers_.emplace_back(p);
            free_.push_back(p);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~SideReader()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    Item Pop()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        Item item = queue_.front();
        queue_.pop_front();
        return item;
    }
    void Release(char* buffer)
    {
        if (!buffer)
            return;
        {
            std::lock_guard lock(mutex_);
            free_.push_back(buffer);
        }
        cv_.notify_all();
    }
    // Wakes the reader when it waits for a buffer while the comparison has stopped wanting
    // the pair it reads.
    void Nudge() { cv_.notify_all(); }

private:
    std::size_t RoundedBlock() const { return (settings_.BlockSize + 4095) / 4096 * 4096; }

    void Push(const Item& item)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(item);
        }
        cv_.notify_all();
    }
    // A free buffer, or nullptr once the run stops.
    char* TakeFree()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stop_ || !free_.empty(); });
        if (stop_)
            return nullptr;
        char* p = free_.back();
        free_.pop_back();
        return p;
    }
    bool Stopped()
    {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    // A file opened ahead of its turn, or why it could not be.
    struct Opened {
        Fd fd;
        struct stat before {};
        int error = 0;
        bool notFile = false;
    };

    Opened Open(std::size_t pair) const
    {
        const std::string& path = right_ ? pairs_[pair].Right : pairs_[pair].Left;
        Opened o;
        // A link put in the file's place since it was listed is not followed.
        o.fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
        if (o.fd.get() < 0 || ::fstat(o.fd.get(), &o.before) != 0) {
            o.error = errno;
            return o;
        }
        if (!S_ISREG(o.before.st_mode)) {
            o.notFile = true;
            return o;
        }
        ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (right_ && settings_.DropRightCacheFirst)
            ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
        // A small file's data is asked for now, so that the disk has the next files' reads in
        // hand while this one is compared: one read at a time would wait for each in turn.
        if (static_cast<std::uint64_t>(o.before.st_size) <= settings_.BlockSize)
            ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_WILLNEED);
        return o;
    }

    void Run()
    {
        std::deque<Opened> ahead;
        std::size_t nextOpen = 0;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            while (nextOpen < pairs_.size() && nextOpen <= i + kFilesAhead)
                ahead.push_back(Open(nextOpen++));
            Opened file = std::move(ahead.front());
            ahead.pop_front();
            if (Stopped() || !ReadFile(i, file))
                return;
        }
    }

    // Files a reader opens ahead of the one it reads.
    static constexpr std::size_t kFilesAhead = 32;

    static bool SameState(const struct stat& a, const struct stat& b)
    {
        return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    // Reads one file into the queue, ending with End or Error; false once the run stops.
    bool ReadFile(std::size_t pair, Opened& file)
    {
        Item fail{Item::Error, pair};
        if (file.error != 0 || file.notFile) {
            fail.error = file.error;
            fail.notFile = file.notFile;
            Push(fail);
            return true;
        }
        const Fd& fd = file.fd;
        const struct stat& before = file.before;
        const std::uint64_t size = static_cast<std::uint64_t>(before.st_size);
        std::uint64_t offset = 0;
        bool end = false;
        while (!end && pair >= skipBelow_.load()) {
            char* buffer = TakeFree();
            if (!buffer)
                return false;
            std::size_t len = 0;
            while (len < settings_.BlockSize) {
                const ssize_t r = ::read(fd.get(), buffer + len, settings_.BlockSize - len);
                if (r < 0) {
                    if (errno == EINTR)
                        continue;
                    fail.error = errno;
                    Release(buffer);
                    Push(fail);
                    return true;
                }
                if (r == 0) {
                    end = true;
                    break;
                }
                len += static_cast<std::size_t>(r);
                // The length seen at the start is reached: no further read only to meet the
                // end. A file that grew meanwhile is caught by the look afterwards.
                if (offset + len == size && len < settings_.BlockSize) {
                    end = true;
                    break;
                }
            }
            // The pages are in the buffer now; the cache need not keep them.
            if (len > 0)
                ::posix_fadvise(fd.get(), static_cast<off_t>(offset), static_cast<off_t>(len), POSIX_FADV_DONTNEED);
            if (settings_.AfterBlockRead)
                settings_.AfterBlockRead(pair, right_, offset);
            if (len == 0) {
                Release(buffer);
                break;
            }
            Push({Item::Data, pair, buffer, len});
            offset += len;
        }
        struct stat after {};
        if (::fstat(fd.get(), &after) != 0) {
            fail.error = errno;
            Push(fail);
        } else if (!SameState(before, after)) {
            Push(fail); // error 0: changed while read
        } else {
            Push({Item::End, pair});
        }
        return true;
    }

    const std::vector<ContentPair>& pairs_;
    const bool right_;
    const ContentCheckSettings& settings_;
    const std::atomic<std::size_t>& skipBelow_;
    std::vector<std::unique_ptr<char, FreeBuffer>> buffers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    std::vector<char*> free_;
    bool stop_ = false;
    std::thread thread_;
};

ContentOutcome Unreadable(const std::string& path, const Item& item)
{
    ContentOutcome o;
    o.Result = ContentResult::Unreadable;
    o.Path = path;
    if (item.notFile)
        o.Reason = _(err_not_regular);
    else if (item.error == 0)
        o.Reason = _(err_changed_while_read);
    else
        o.Reason = std::strerror(item.error);
    return o;
}

// The comparison's side of one pair: takes both sides' items until each has ended.
class PairComparison {
public:
    PairComparison(const std::vector<ContentPair>& pairs, SideReader& left, SideReader& right,
                   std::atomic<std::size_t>& skipBelow)
        : pairs_(pairs), left_(left), right_(right), skipBelow_(skipBelow)
    {
    }

    ContentOutcome Run(std::size_t i, const std::function<void(std::uint64_t)>& onBytes)
    {
        const ContentPair& p = pairs_[i];
        std::uint64_t compared = 0;
        Item a = left_.Pop();
        Item b = right_.Pop();
        for (;;) {
            if (a.kind == Item::Error || b.kind == Item::Error) {
                ContentOutcome o = a.kind == Item::Error ? Unreadable(p.Left, a) : Unreadable(p.Right, b);
                Finish(i, a, b);
                return o;
            }
            if (a.kind == Item::End && b.kind == Item::End)
                return {};
            if (a.kind != b.kind || a.len != b.len || std::memcmp(a.data, b.data, a.len) != 0)
                break;
            compared += a.len;
            left_.Release(a.data);
            right_.Release(b.data);
            if (onBytes)
                onBytes(compared);
            a = left_.Pop();
            b = right_.Pop();
        }
        // The first block that differs decides; a side that changed while it was read may
        // differ for that alone.
        ContentOutcome o;
        o.Result = ContentResult::Differ;
        const auto [endA, endB] = Finish(i, a, b);
        if (endA.kind == Item::Error && endA.error == 0)
            o = Unreadable(p.Left, endA);
        else if (endB.kind == Item::Error && endB.error == 0)
            o = Unreadable(p.Right, endB);
        return o;
    }

private:
    // Tells the readers to stop reading pair i and takes what they still hand over of it,
    // up to each side's end.
    std::pair<Item, Item> Finish(std::size_t i, Item a, Item b)
    {
        skipBelow_.store(i + 1);
        left_.Nudge();
        right_.Nudge();
        return {Drain(left_, a), Drain(right_, b)};
    }
    static Item Drain(SideReader& side, Item item)
    {
        while (item.kind == Item::Data) {
            side.Release(item.data);
            item = side.Pop();
        }
        return item;
    }

    const std::vector<ContentPair>& pairs_;
    SideReader& left_;
    SideReader& right_;
    std::atomic<std::size_t>& skipBelow_;
};

} // namespace

ContentSummary CompareContents(const std::vector<ContentPair>& Pairs, const ContentCheckSettings& Settings,
                               const std::function<void(std::size_t Index, const ContentOutcome& Outcome)>& OnResult)
{
    ContentSummary summary;
    if (Pairs.empty())
        return summary;
    ContentCheckSettings settings = Settings;
    settings.BlockSize = std::max<std::size_t>(settings.BlockSize, 1);
    std::atomic<std::size_t> skipBelow{0};
    SideReader left(Pairs, false, settings, skipBelow);
    SideReader right(Pairs, true, settings, skipBelow);
    PairComparison compare(Pairs, left, right, skipBelow);
    std::uint64_t bytesBefore = 0;
    for (std::size_t i = 0; i < Pairs.size(); ++i) {
        if (settings.Cancel && settings.Cancel->Requested()) {
            summary.Cancelled = true;
            break;
        }
        const std::uint64_t size = Pairs[i].Size;
        const ContentOutcome o = compare.Run(i, [&](std::uint64_t compared) {
            if (settings.OnProgress && compared < size)
                settings.OnProgress(i, bytesBefore + compared);
        });
        ++summary.Checked;
        if (o.Result == ContentResult::Differ)
            ++summary.Differ;
        else if (o.Result == ContentResult::Unreadable)
            ++summary.Unreadable;
        if (OnResult)
            OnResult(i, o);
        bytesBefore += size;
        if (settings.OnProgress)
            settings.OnProgress(i + 1, bytesBefore);
    }
    return summary;
}

ContentOutcome CompareFileContents(const std::string& Left, const std::string& Right,
                                   const ContentCheckSettings& Settings)
{
    ContentOutcome outcome;
    CompareContents({{Left, Right, 0}}, Settings, [&](std::size_t, const ContentOutcome& o) { outcome = o; });
    return outcome;
}

std::vector<std::size_t> SortForDisk(std::vector<ContentPair>& Pairs)
{
    struct Key {
        std::size_t folder;
        std::uint64_t inode;
        std::size_t index;
    };
    std::unordered_map<std::string, std::size_t> folders;
    std::vector<Key> keys;
    keys.reserve(Pairs.size());
    for (std::size_t i = 0; i < Pairs.size(); ++i) {
        const std::string& path = Pairs[i].Left;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::size_t f = folders.emplace(folder, folders.size()).first->second;
        struct stat st {};
        const std::uint64_t inode =
            ::lstat(Pairs[i].Right.c_str(), &st) == 0 ? st.st_ino : UINT64_MAX;
        keys.push_back({f, inode, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.folder != b.folder ? a.folder < b.folder : a.inode < b.inode;
    });
    std::vector<ContentPair> sorted;
    std::vector<std::size_t> from;
    sorted.reserve(Pairs.size());
    from.reserve(Pairs.size());
    for (const Key& k : keys) {
        sorted.push_back(std::move(Pairs[k.index]));
        from.push_back(k.index);
    }
    Pairs.swap(sorted);
    return from;
}

std::string ContentCountsText(const ContentSummary& Summary)
{
    const LocaleSeparators seps = LocaleSeparators::Current();
    return FillText(TextForCount(frm_pairs_checked, Summary.Checked),
                    {GroupedCount(Summary.Checked, seps), GroupedCount(Summary.Differ, seps),
                     GroupedCount(Summary.Unreadable, seps)});
}

std::string ContentCheckResultText(const ContentSummary& Summary, const std::vector<ContentProblem>& Problems)
{
    const LocaleSeparators seps = LocaleSeparators::Current();
    std::string text;
    if (Summary.Cancelled) {
        text += _(rs_check_stopped);
        text += '\n';
    }
    text += ContentCountsText(Summary);
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < Problems.size() && i < kShown; ++i) {
        const ContentProblem& p = Problems[i];
        text += i == 0 ? "\n\n" : "\n";
        text += p.Outcome.Result == ContentResult::Differ
                    ? FillText(_(frm_problem_differs), {p.Path})
                    : FillText(_(frm_problem_unreadable), {p.Path, p.Outcome.Reason});
    }
    if (Problems.size() > kShown)
        text += "\n" + FillText(_(frm_more_problems), {GroupedCount(Problems.size() - kShown, seps)});
    return text;
}
