#include "compare/DirDatColl.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kEpochDays = 25569;

struct LowerTable {
    unsigned char map[256];
    constexpr LowerTable() : map()
    {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr LowerTable kLower;

} // namespace

const std::string& TddItem::EmptyText()
{
    static const std::string empty;
    return empty;
}

double DateTimeToDays(TDateTime value)
{
    return static_cast<double>(value) / kSecondsPerDay + kEpochDays;
}

TDateTime DaysToDateTime(double days)
{
    return static_cast<TDateTime>(std::llround((days - kEpochDays) * kSecondsPerDay));
}

int CompareNames(std::string_view Name1, std::string_view Name2)
{
    const std::size_t n = std::min(Name1.size(), Name2.size());
    const auto* a = reinterpret_cast<const unsigned char*>(Name1.data());
    const auto* b = reinterpret_cast<const unsigned char*>(Name2.data());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = kLower.map[a[i]];
        const unsigned char cb = kLower.map[b[i]];
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (Name1.size() == Name2.size())
        return 0;
    return Name1.size() < Name2.size() ? -1 : 1;
}

int CompareNameBytes(std::string_view Name1, std::string_view Name2)
{
    const int c = Name1.compare(Name2); // byte by byte, as unsigned
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareEntries(const TddItem& Item1, const TddItem& Item2)
{
    const auto k1 = static_cast<uint32_t>(Item1.ddItemTyp());
    const auto k2 = static_cast<uint32_t>(Item2.ddItemTyp());
    if (k1 != k2)
        return k1 < k2 ? -1 : 1;
    if (const int c = CompareNames(Item1.ddDatName(), Item2.ddDatName()))
        return c;
    return CompareNameBytes(Item1.ddDatName(), Item2.ddDatName());
}

// Entries are kept in chunks so that they never move: references handed out stay valid
// while the order (a vector of pointers) is rebuilt by sorting and merging.
struct TddCollection::Chunk {
    TddItem* data;
    std::size_t used;
    std::size_t cap;
};

TddCollection::TddCollection() = default;

TddCollection::~TddCollection() { ReleaseStorage(); }

TddCollection::TddCollection(TddCollection&& other) noexcept
    : FOrder(std::move(other.FOrder)), FChunks(std::move(other.FChunks)), FAllocated(other.FAllocated),
      FInserted(other.FInserted), FSettings(other.FSettings)
{
    other.FOrder.clear();
    other.FChunks.clear();
    other.FAllocated = 0;
    other.FInserted = 0;
}

TddCollection& TddCollection::operator=(TddCollection&& other) noexcept
{
    if (this != &other) {
        ReleaseStorage();
        FOrder = std::move(other.FOrder);
        FChunks = std::move(other.FChunks);
        FAllocated = other.FAllocated;
        FInserted = other.FInserted;
        FSettings = other.FSettings;
        other.FOrder.clear();
        other.FChunks.clear();
        other.FAllocated = 0;
        other.FInserted = 0;
    }
    return *this;
}

void TddCollection::Reserve(std::size_t n)
{
    ReserveItems(n);
    FOrder.reserve(FOrder.size() + n);
}

void TddCollection::ReserveItems(std::size_t n)
{
    if (!FChunks.empty()) {
        const Chunk& last = FChunks.back();
        if (last.cap - last.used >= n)
            return;
    }
    if (n == 0)
        return;
    std::allocator<TddItem> alloc;
    if (!FChunks.empty() && FChunks.back().used == 0) {
        // A kept chunk that is too small for this level: replace it.
        alloc.deallocate(FChunks.back().data, FChunks.back().cap);
        FChunks.pop_back();
    }
    FChunks.push_back(Chunk{alloc.allocate(n), 0, n});
}

TddItem& TddCollection::NewItem()
{
    // Grow with the collection, so that a large level needs few chunks and a small one
    // wastes little.
    return NewItem(std::clamp<std::size_t>(FAllocated / 2, 8, 4096));
}

TddItem& TddCollection::NewItem(std::size_t chunkCap)
{
    if (FChunks.empty() || FChunks.back().used == FChunks.back().cap) {
        const std::size_t cap = chunkCap;
        std::allocator<TddItem> alloc;
        FChunks.push_back(Chunk{alloc.allocate(cap), 0, cap});
    }
    Chunk& c = FChunks.back();
    // Default-initialised: every field has its creation value from its initialiser, so the
    // storage needs no zero-filling first.
    TddItem* item = new (c.data + c.used) TddItem;
    ++c.used;
    ++FAllocated;
    return *item;
}

TddItem& TddCollection::Add()
{
    TddItem& item = NewItem();
    FOrder.push_back(&item);
    return item;
}

TddItem& TddCollection::Insert(int Index)
{
    // Placeholders come one at a time and are few beside the entries of a scan: their
    // chunks start at one entry and double, so that a level with one missing file keeps
    // no room for dozens.
    TddItem& item = NewItem(std::clamp<std::size_t>(FInserted, 1, 4096));
    ++FInserted;
    FOrder.insert(FOrder.begin() + Index, &item);
    return item;
}

void TddCollection::Clear()
{
    // The largest chunk is kept for the next level: the main window refills the same two
    // collections for every folder that is opened.
    std::allocator<TddItem> alloc;
    std::size_t keep = FChunks.size();
    for (std::size_t i = 0; i < FChunks.size(); ++i) {
        Chunk& c = FChunks[i];
        std::destroy_n(c.data, c.used);
        c.used = 0;
        if (keep == FChunks.size() || c.cap > FChunks[keep].cap)
            keep = i;
    }
    for (std::size_t i = 0; i < FChunks.size(); ++i)
        if (i != keep)
            alloc.deallocate(FChunks[i].data, FChunks[i].cap);
    if (keep < FChunks.size()) {
        const Chunk kept = FChunks[keep];
        FChunks.assign(1, kept);
    }
    FOrder.clear();
    FAllocated = 0;
    FInserted = 0;
}

void TddCollection::ReleaseStorage()
{
    Clear();
    std::allocator<TddItem> alloc;
    for (Chunk& c : FChunks)
        alloc.deallocate(c.data, c.cap);
    FChunks.clear();
    FOrder.shrink_to_fit();
}

namespace {

// Eight bytes of a name from position at, lower-cased as CompareNames does, as one number
// that orders like the bytes (names hold no NUL, so padding with 0 puts a prefix first).
uint64_t NameHead(const std::string& name, std::size_t at)
{
    uint64_t head = 0;
    const std::size_t end = std::min<std::size_t>(name.size(), at + 8);
    for (std::size_t i = at; i < end; ++i)
        head |= static_cast<uint64_t>(kLower.map[static_cast<unsigned char>(name[i])]) << (56 - 8 * (i - at));
    return head;
}

} // namespace

void TddCollection::Sort()
{
    const TCollectionSortCompare cmp = FSettings.SortCompare;
    if (cmp != CompareEntries) {
        std::sort(FOrder.begin(), FOrder.end(),
                  [cmp](const TddItem* a, const TddItem* b) { return cmp(*a, *b) < 0; });
        return;
    }
    // The usual order: most comparisons are settled by the kind and the first 16 bytes of
    // the names, lower-cased, taken once per entry instead of once per comparison.
    struct Key {
        uint32_t kind;
        uint64_t head, head2;
        TddItem* item;
    };
    thread_local std::vector<Key> keys;
    keys.clear();
    keys.reserve(FOrder.size());
    for (TddItem* item : FOrder)
        keys.push_back(Key{static_cast<uint32_t>(item->ddItemTyp()), NameHead(item->ddDatName(), 0),
                           NameHead(item->ddDatName(), 8), item});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.head != b.head)
            return a.head < b.head;
        if (a.head2 != b.head2)
            return a.head2 < b.head2;
        const std::string& na = a.item->ddDatName();
        const std::string& nb = b.item->ddDatName();
        if (const int c = CompareNames(na, nb))
            return c < 0;
        return CompareNameBytes(na, nb) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        FOrder[i] = keys[i].item;
}
