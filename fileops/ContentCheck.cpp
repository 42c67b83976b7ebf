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
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "compare/EntryTexts.h"
#include "fileops/DirectReads.h"
#include "platform/DirListing.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Jobs.h"
#include "platform/TextFormat.h"

namespace {

const char* const err_not_regular = N_("keine gewöhnliche Datei");
const PluralText frm_pairs_checked = NP_("%s Dateipaar geprüft, %s verschieden, %s nicht lesbar.",
                                        "%s Dateipaare geprüft, %s verschieden, %s nicht lesbar.");
const char* const rs_check_stopped = N_("Die Prüfung wurde abgebrochen.");
const char* const frm_problem_differs = N_("verschieden: %s");
const char* const frm_problem_unreadable = N_("nicht lesbar: %s (%s)");
const char* const frm_more_problems = N_("… und %s weitere");
// After a pair that differs: what the user can do next, since the window cannot tell.
const char* const rs_differs_guidance =
    N_("Welche Datei eines Paares die gute ist, kann die Zeit nicht sagen: beide tragen dieselbe Zeit. "
       "Vergleichen Sie die beiden: öffnen Sie beide, oder sehen Sie unter „Frühere Versionen …“ im Menü "
       "der Datei nach. Die gute Datei wählen Sie auf ihrer Seite aus und kopieren sie mit „kopieren“ "
       "oder mit „Kopieren“ im Menü der Datei, nachdem Sie „neuere Dateien mit älteren überschreiben“ "
       "eingeschaltet haben.");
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

// The pairs that are read, in list order: all but those whose sizes differ. A position here is
// the readers' own; ListIndex gives the pair's place in the caller's list.
class ReadList {
public:
    explicit ReadList(const std::vector<ContentPair>& all) : all_(all)
    {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].SizeDiffers) {
                whole_ = false;
                break;
            }
        if (whole_)
            return;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!all[i].SizeDiffers)
                index_.push_back(i);
    }
    std::size_t size() const { return whole_ ? all_.size() : index_.size(); }
    const ContentPair& operator[](std::size_t i) const { return all_[ListIndex(i)]; }
    std::size_t ListIndex(std::size_t i) const { return whole_ ? i : index_[i]; }

private:
    const std::vector<ContentPair>& all_;
    bool whole_ = true; // every pair is read: no positions to keep
    std::vector<std::size_t> index_;
};

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};

// One side's reader thread, its free buffers and the blocks it has read that the comparison
// has not taken yet.
class SideReader {
public:
    SideReader(const ReadList& pairs, bool right, const ContentCheckSettings& settings,
               const std::atomic<std::size_t>& skipBelow)
        : pairs_(pairs), right_(right), settings_(settings), skipBelow_(skipBelow), direct_(kSlots)
    {
        // Aligned to pages: what the kernel copies into is then whole pages.
        for (std::size_t i = 0; i < settings_.BlocksAhead + 2; ++i) {
            char* p = static_cast<char*>(std::aligned_alloc(4096, RoundedBlock()));
            if (!p)
                throw std::bad_alloc();
            buffers_.emplace_back(p);
            free_.push_back(p);
        }
        if (direct_.Usable()) {
            slotArea_.reset(static_cast<char*>(std::aligned_alloc(4096, kSlots * kSlotSize)));
            if (!slotArea_)
                throw std::bad_alloc();
            for (std::size_t i = 0; i < kSlots; ++i)
                freeSlots_.push_back(slotArea_.get() + i * kSlotSize);
        }
        thread_ = JobThread::Start();
        if (!thread_)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        thread_->Post([this] { Run(); });
    }
    ~SideReader()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.reset();
    }
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    Item Pop()
    {
        std::unique_lock lock(mutex_);
        if (queue_.empty()) {
            takerWaits_ = true;
            pushedSinceWait_ = 0;
            cv_.wait(lock, [this] { return !queue_.empty(); });
            takerWaits_ = false;
        }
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
            (IsSlot(buffer) ? freeSlots_ : free_).push_back(buffer);
        }
        cv_.notify_all();
    }
    // Wakes the reader when it waits for a buffer while the comparison has stopped wanting
    // the pair it reads.
    void Nudge() { cv_.notify_all(); }

private:
    std::size_t RoundedBlock() const { return (settings_.BlockSize + 4095) / 4096 * 4096; }
    bool IsSlot(const char* p) const
    {
        return slotArea_ && p >= slotArea_.get() && p < slotArea_.get() + kSlots * kSlotSize;
    }

    // The comparison, quicker than a reader, would wait for every item, and each wait costs
    // two switches between the threads: it is woken once a few items are there, or when the
    // reader is about to wait itself, or is done.
    void Push(const Item& item)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(item);
            wake = takerWaits_ && ++pushedSinceWait_ >= kWakeAfter;
        }
        if (wake)
            cv_.notify_all();
    }
    void Flush()
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = takerWaits_ && !queue_.empty();
        }
        if (wake)
            cv_.notify_all();
    }
    static constexpr std::size_t kWakeAfter = 16;
    // A free buffer, or nullptr once the run stops.
    char* TakeFree() { return Take(free_); }
    // A free slot for a direct read, waiting for one, or nullptr once the run stops.
    char* TakeSlot() { return Take(freeSlots_); }
    // A free slot, or buffer, if there is one now.
    char* TrySlot() { return TryTake(freeSlots_); }
    char* TryFree() { return TryTake(free_); }
    char* TryTake(std::vector<char*>& from)
    {
        std::lock_guard lock(mutex_);
        if (from.empty())
            return nullptr;
        char* p = from.back();
        from.pop_back();
        return p;
    }
    char* Take(std::vector<char*>& from)
    {
        std::unique_lock lock(mutex_);
        if (from.empty() && takerWaits_ && !queue_.empty())
            cv_.notify_all();
        cv_.wait(lock, [&] { return stop_ || !from.empty(); });
        if (stop_)
            return nullptr;
        char* p = from.back();
        from.pop_back();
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
        // Opened for direct access: read whole in one direct read (into slot once it has
        // started), or block by block.
        bool direct = false;
        bool whole = false;
        char* slot = nullptr;
    };

    // Tags of direct reads: the pair and the block.
    static std::uint64_t Tag(std::size_t pair, std::uint64_t block)
    {
        return (static_cast<std::uint64_t>(pair) << 24) | (block & 0xffffff);
    }

    // Bytes a direct read asks for: the length seen, in the whole blocks direct reads take.
    static std::size_t DirectLength(const struct stat& st)
    {
        return (static_cast<std::size_t>(st.st_size) + 4095) / 4096 * 4096;
    }

    // Starts the direct read of file into a free slot; false where none is free now.
    bool TryStart(std::size_t pair, Opened& file)
    {
        char* slot = TrySlot();
        if (!slot)
            return false;
        Start(pair, file, slot);
        return true;
    }
    // Starts the direct read of file into slot; one that does not start is read the usual way.
    void Start(std::size_t pair, Opened& file, char* slot)
    {
        if (direct_.Start(file.fd.get(), slot, DirectLength(file.before), 0, Tag(pair, 0))) {
            file.slot = slot;
        } else {
            Release(slot);
            ReadBuffered(file);
        }
    }
    // Turns a file meant for a direct read into one read through the cache.
    void ReadBuffered(Opened& file)
    {
        file.direct = false;
        ::fcntl(file.fd.get(), F_SETFL, 0);
        Announce(file);
    }
    // Tells the kernel how a file read through the cache will be read.
    void Announce(const Opened& o) const
    {
        const auto size = static_cast<std::uint64_t>(o.before.st_size);
        if (size > settings_.BlockSize)
            ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (right_ && settings_.DropRightCacheFirst)
            ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
        // A small file's data is asked for now, so that the disk has the next files' reads in
        // hand while this one is compared: one read at a time would wait for each in turn.
        if (size <= settings_.BlockSize)
            ::posix_fadvise(o.fd.get(), 0, 0, POSIX_FADV_WILLNEED);
    }

    Opened Open(std::size_t pair)
    {
        const std::string& path = right_ ? pairs_[pair].Right : pairs_[pair].Left;
        Opened o;
        // A link put in the file's place since it was listed is not followed.
        constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
        // Files are read by direct access where the file system takes it (a write still cached
        // is written out first): no page passes through the cache, and what is read on the
        // right after a copy is what the medium holds, not what the cache kept of writing it.
        // A file system that refuses it is asked no more.
        bool direct = DirectUsable();
        if (direct) {
            o.fd = Fd(::open(path.c_str(), flags | O_DIRECT));
            if (o.fd.get() < 0 && errno == EINVAL) {
                directRefused_ = true;
                direct = false;
            }
        }
        if (!direct)
            o.fd = Fd(::open(path.c_str(), flags));
        if (o.fd.get() < 0 || ::fstat(o.fd.get(), &o.before) != 0) {
            o.error = errno;
            return o;
        }
        if (!S_ISREG(o.before.st_mode)) {
            o.notFile = true;
            return o;
        }
        if (direct) {
            // A file that fits one block is read whole by one read started now.
            const auto size = static_cast<std::uint64_t>(o.before.st_size);
            o.direct = true;
            o.whole = size <= settings_.BlockSize && size <= kSlotSize;
            return o;
        }
        Announce(o);
        return o;
    }

    bool DirectUsable() const
    {
        return direct_.Usable() && !directRefused_ && settings_.BlockSize % 4096 == 0;
    }

    // Out of memory, it ends the program as any thread would: the comparison waiting for a
    // block would otherwise wait for ever.
    void Run() noexcept
    {
        std::deque<Opened> ahead;
        std::size_t nextOpen = 0;
        std::size_t nextStart = 0; // files before it have their direct read started, or need none
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            while (nextOpen < pairs_.size() && nextOpen <= i + kFilesAhead)
                ahead.push_back(Open(nextOpen++));
            // The direct reads of the files ahead start in their order while slots are free.
            for (nextStart = std::max(nextStart, i); nextStart < nextOpen; ++nextStart) {
                Opened& f = ahead[nextStart - i];
                if (f.direct && f.whole && !f.slot && !TryStart(nextStart, f))
                    break;
            }
            Opened file = std::move(ahead.front());
            ahead.pop_front();
            if (Stopped() || !ReadFile(i, file))
                return;
        }
        Flush();
    }

    // Files a reader opens ahead of the one it reads, and slots for their direct reads (those
    // in flight and those read that the comparison has not taken yet).
    static constexpr std::size_t kFilesAhead = 64;
    static constexpr std::size_t kSlots = kFilesAhead + 32;
    static constexpr std::size_t kSlotSize = 64 * 1024;

    // Reads file's direct read to its end; false once the run stops.
    bool FinishDirect(std::size_t pair, Opened& file)
    {
        if (!file.slot) {
            char* slot = TakeSlot();
            if (!slot)
                return false;
            Start(pair, file, slot);
            if (!file.direct)
                return true;
        }
        const long r = TakeDirect(pair, 0, file.slot);
        file.slot = nullptr;
        if (Refused(r)) {
            FallBack(file);
        } else if (r < 0) {
            Item fail{Item::Error, pair};
            fail.error = static_cast<int>(-r);
            Push(fail);
        } else {
            PushEnd(pair, file);
        }
        return true;
    }

    // Waits for the direct read of block k of pair into buffer and hands its bytes on (the
    // buffer goes back where there are none, where the pair is no longer wanted, or where the
    // read failed). The bytes read, or -errno.
    long TakeDirect(std::size_t pair, std::uint64_t k, char* buffer)
    {
        const long r = direct_.Finish(Tag(pair, k));
        if (r < 0) {
            Release(buffer);
            return r;
        }
        if (settings_.AfterBlockRead)
            settings_.AfterBlockRead(pairs_.ListIndex(pair), right_, k * settings_.BlockSize);
        if (r > 0 && pair >= skipBelow_.load())
            Push({Item::Data, pair, buffer, static_cast<std::size_t>(r)});
        else
            Release(buffer);
        return r;
    }
    // The medium refused a direct read after all, or it could not be waited for.
    static bool Refused(long r) { return r == -EINVAL || r == -ECANCELED; }
    // The side's files are read through the cache from this one on.
    void FallBack(Opened& file)
    {
        directRefused_ = true;
        ReadBuffered(file);
    }

    // The End of a file read to its end, or the Error of one that changed meanwhile.
    void PushEnd(std::size_t pair, const Opened& file)
    {
        Item fail{Item::Error, pair};
        struct stat after {};
        if (::fstat(file.fd.get(), &after) != 0) {
            fail.error = errno;
            Push(fail);
        } else if (!SameState(file.before, after)) {
            Push(fail); // error 0: changed while read
        } else {
            Push({Item::End, pair});
        }
    }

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
        if (file.direct) {
            if (!(file.whole ? FinishDirect(pair, file) : ReadDirectBlocks(pair, file)))
                return false;
            if (file.direct)
                return true;
            // Read through the cache below.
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
                settings_.AfterBlockRead(pairs_.ListIndex(pair), right_, offset);
            if (len == 0) {
                Release(buffer);
                break;
            }
            Push({Item::Data, pair, buffer, len});
            offset += len;
        }
        PushEnd(pair, file);
        return true;
    }

    // Reads a file opened for direct access block by block, a few blocks in flight; a file
    // whose first block the medium refuses is left to be read through the cache. False once
    // the run stops.
    bool ReadDirectBlocks(std::size_t pair, Opened& file)
    {
        const std::size_t block = settings_.BlockSize;
        const auto size = static_cast<std::uint64_t>(file.before.st_size);
        const std::uint64_t blocks = (size + block - 1) / block;
        std::deque<std::pair<std::uint64_t, char*>> inFlight; // block number, buffer
        std::uint64_t next = 0;
        Item fail{Item::Error, pair};
        bool done = false;
        while (!done) {
            // The first block waits for a buffer; more start while buffers are free.
            while (next < blocks && pair >= skipBelow_.load() && inFlight.size() < kBlocksInFlight) {
                char* b = inFlight.empty() ? TakeFree() : TryFree();
                if (!b) {
                    if (inFlight.empty())
                        return false; // the run stops
                    break;
                }
                if (!direct_.Start(file.fd.get(), b, block, next * block, Tag(pair, next))) {
                    Release(b);
                    if (next == 0 && inFlight.empty()) {
                        FallBack(file);
                        return true;
                    }
                    fail.error = errno;
                    done = true;
                    break;
                }
                inFlight.emplace_back(next++, b);
            }
            if (inFlight.empty())
                break;
            const auto [k, buffer] = inFlight.front();
            inFlight.pop_front();
            const long r = TakeDirect(pair, k, buffer);
            if (r < 0) {
                if (k == 0 && inFlight.empty() && Refused(r)) {
                    FallBack(file);
                    return true;
                }
                fail.error = static_cast<int>(-r);
                break;
            }
            // A short block is the end, where the file ends or has shrunk (the look
            // afterwards tells).
            if (static_cast<std::size_t>(r) < block)
                break;
        }
        // Reads still in flight end before their buffers go back.
        for (const auto& [k, buffer] : inFlight) {
            direct_.Finish(Tag(pair, k));
            Release(buffer);
        }
        if (fail.error != 0) {
            Push(fail);
            return true;
        }
        PushEnd(pair, file);
        return true;
    }
    static constexpr std::size_t kBlocksInFlight = 6;

    const ReadList& pairs_;
    const bool right_;
    const ContentCheckSettings& settings_;
    const std::atomic<std::size_t>& skipBelow_;
    std::vector<std::unique_ptr<char, FreeBuffer>> buffers_;
    std::unique_ptr<char, FreeBuffer> slotArea_;
    std::vector<char*> freeSlots_;
    // After the slots: its end waits for the reads in flight into them.
    DirectReads direct_;
    bool directRefused_ = false; // the side's file system takes no direct reads
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    std::vector<char*> free_;
    bool stop_ = false;
    bool takerWaits_ = false;          // the comparison waits for an item
    std::size_t pushedSinceWait_ = 0; // items pushed since
    std::unique_ptr<JobThread> thread_;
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
    PairComparison(const ReadList& pairs, SideReader& left, SideReader& right,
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

    const ReadList& pairs_;
    SideReader& left_;
    SideReader& right_;
    std::atomic<std::size_t>& skipBelow_;
};

} // namespace

ContentSummary CompareContents(const std::vector<ContentPair>& Pairs, const OperationContext& Context,
                               const ContentCheckSettings& Settings,
                               const std::function<void(std::size_t Index, const ContentOutcome& Outcome)>& OnResult)
{
    ContentSummary summary;
    if (Pairs.empty())
        return summary;
    const std::size_t n = Pairs.size();
    std::uint64_t totalBytes = 0;
    for (const ContentPair& p : Pairs)
        totalBytes += p.Size;
    TProgressView& view = Context.Progress;
    const auto showPath = [&](std::size_t i) {
        view.ShowPath(Pairs[i].Shown.empty() ? Pairs[i].Left : Pairs[i].Shown);
    };
    std::size_t shownPair = 0;
    const auto progress = [&](std::size_t done, std::uint64_t bytes) {
        if (done != shownPair && done < n) {
            shownPair = done;
            showPath(done);
        }
        view.ShowFigures(done, n, bytes + kCopyWorkPerFile * done, totalBytes + kCopyWorkPerFile * n);
        view.ProcessEvents();
    };
    showPath(0);
    ContentCheckSettings settings = Settings;
    settings.BlockSize = std::max<std::size_t>(settings.BlockSize, 1);
    std::atomic<std::size_t> skipBelow{0};
    const ReadList toRead(Pairs);
    // No readers, nor their buffers, where nothing is to be read.
    std::optional<SideReader> left, right;
    std::optional<PairComparison> compare;
    if (toRead.size() > 0) {
        left.emplace(toRead, false, settings, skipBelow);
        right.emplace(toRead, true, settings, skipBelow);
        compare.emplace(toRead, *left, *right, skipBelow);
    }
    std::uint64_t bytesBefore = 0;
    std::size_t read = 0; // pairs handed to the readers
    for (std::size_t i = 0; i < Pairs.size(); ++i) {
        if (Context.Cancel.Requested()) {
            summary.Cancelled = true;
            break;
        }
        const std::uint64_t size = Pairs[i].Size;
        ContentOutcome o;
        if (Pairs[i].SizeDiffers)
            o.Result = ContentResult::Differ;
        else
            o = compare->Run(read++, [&](std::uint64_t compared) {
                if (compared < size)
                    progress(i, bytesBefore + compared);
            });
        ++summary.Checked;
        if (o.Result == ContentResult::Differ)
            ++summary.Differ;
        else if (o.Result == ContentResult::Unreadable)
            ++summary.Unreadable;
        if (OnResult)
            OnResult(i, o);
        bytesBefore += size;
        progress(i + 1, bytesBefore);
    }
    return summary;
}

ContentOutcome CompareFileContents(const std::string& Left, const std::string& Right,
                                   const ContentCheckSettings& Settings)
{
    struct : MessageSink {
        void Error(const std::string&) override {}
    } quiet;
    CancelToken never;
    TProgressView unseen;
    ContentOutcome outcome;
    CompareContents({{Left, Right, 0}}, OperationContext{never, unseen, quiet, {}}, Settings,
                    [&](std::size_t, const ContentOutcome& o) { outcome = o; });
    return outcome;
}

std::vector<std::size_t> SortForDisk(std::vector<ContentPair>& Pairs)
{
    struct Key {
        std::size_t folder;
        std::uint64_t inode;
        std::size_t index;
    };
    // The right side's inode numbers come from its folders' listings, one read a folder, not
    // from a look at every file.
    // The pairs come folder by folder: the listing of the last folder is enough.
    DirListing listing;
    std::string listed; // never empty once a folder is listed
    std::unordered_map<std::string_view, std::uint64_t> inodes;
    const auto inodeOf = [&](const std::string& path) -> std::uint64_t {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
        if (folder != listed) {
            listed = folder;
            inodes.clear();
            const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (fd.get() >= 0 && listing.Read(fd.get()))
                listing.ForEach([&](const char* name, unsigned char, ino_t ino) { inodes.emplace(name, ino); });
        }
        const auto found = inodes.find(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
        return found == inodes.end() ? UINT64_MAX : found->second;
    };
    std::unordered_map<std::string, std::size_t> folders;
    std::vector<Key> keys;
    keys.reserve(Pairs.size());
    for (std::size_t i = 0; i < Pairs.size(); ++i) {
        const std::string& path = Pairs[i].Left;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::size_t f = folders.emplace(folder, folders.size()).first->second;
        keys.push_back({f, inodeOf(Pairs[i].Right), i});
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
    if (std::any_of(Problems.begin(), Problems.end(),
                    [](const ContentProblem& p) { return p.Outcome.Result == ContentResult::Differ; })) {
        text += "\n\n";
        text += _(rs_differs_guidance);
    }
    return text;
}
