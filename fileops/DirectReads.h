// Reads of whole small files straight from the medium, many in flight at once: the kernel's
// asynchronous reads on files opened for direct access. The disk has the next files' reads in
// hand while one is compared, and no page of them passes through the cache, so a check of a
// whole backup neither evicts the user's files nor reads what the cache still holds in place of
// what the medium holds. Where the kernel offers no such reads, Usable() is false.
#pragma once
#include <linux/aio_abi.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class DirectReads {
public:
    // Room for Depth reads in flight.
    explicit DirectReads(unsigned Depth);
    // Waits for the reads still in flight: their buffers must outlive this. Where every read
    // started has been waited for, the kernel's context is kept for the next reader of this
    // process instead: ending one waits for the kernel's grace period (tens of milliseconds),
    // which a check of a few files would otherwise pay for each side.
    ~DirectReads();
    DirectReads(const DirectReads&) = delete;
    DirectReads& operator=(const DirectReads&) = delete;

    bool Usable() const { return ctx_ != 0; }
    // Starts reading Length bytes at Offset of Fd (opened with O_DIRECT) into Buffer (aligned
    // to 4096, Length and Offset multiples of it); false with errno where it did not start.
    bool Start(int Fd, char* Buffer, std::size_t Length, std::uint64_t Offset, std::uint64_t Tag);
    // Waits for the read started with Tag: the bytes read, or -errno; -ECANCELED where it
    // could not be waited for (its buffer is free again all the same: read it another way).
    long Finish(std::uint64_t Tag);

private:
    aio_context_t ctx_ = 0;
    unsigned depth_ = 0;
    // Reads started, and their ends taken from the kernel (into ended_ or to a caller).
    std::uint64_t started_ = 0, reaped_ = 0;
    // Reads that ended before anybody asked for them.
    std::unordered_map<std::uint64_t, long> ended_;
};
