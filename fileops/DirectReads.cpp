#include "fileops/DirectReads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Contexts with nothing in flight and no end left to take, for the next reader. A child
// process has none of its parent's: each is kept with the process that made it.
struct Idle {
    aio_context_t ctx;
    unsigned depth;
    pid_t owner;
};
std::mutex idleMutex;
// Never destroyed: a reader may end while the program ends.
std::vector<Idle>& idle = *new std::vector<Idle>;
// As many as readers run at once (two a check); more are ended.
constexpr std::size_t kIdleKept = 8;

} // namespace

DirectReads::DirectReads(unsigned Depth) : depth_(Depth)
{
    {
        const std::lock_guard lock(idleMutex);
        const pid_t self = ::getpid();
        const auto it = std::find_if(idle.begin(), idle.end(),
                                     [&](const Idle& i) { return i.depth >= Depth && i.owner == self; });
        if (it != idle.end()) {
            ctx_ = it->ctx;
            depth_ = it->depth;
            idle.erase(it);
            return;
        }
    }
    if (::syscall(SYS_io_setup, Depth, &ctx_) != 0)
        ctx_ = 0;
}

DirectReads::~DirectReads()
{
    if (ctx_ == 0)
        return;
    if (started_ == reaped_) {
        const std::lock_guard lock(idleMutex);
        if (idle.size() < kIdleKept) {
            idle.push_back({ctx_, depth_, ::getpid()});
            return;
        }
    }
    // Returns once every read in flight has ended.
    ::syscall(SYS_io_destroy, ctx_);
}

bool DirectReads::Start(int Fd, char* Buffer, std::size_t Length, std::uint64_t Offset, std::uint64_t Tag)
{
    iocb cb;
    std::memset(&cb, 0, sizeof cb);
    cb.aio_data = Tag;
    cb.aio_lio_opcode = IOCB_CMD_PREAD;
    cb.aio_fildes = static_cast<std::uint32_t>(Fd);
    cb.aio_buf = reinterpret_cast<std::uint64_t>(Buffer);
    cb.aio_nbytes = Length;
    cb.aio_offset = static_cast<std::int64_t>(Offset);
    iocb* list[1] = {&cb};
    for (;;) {
        const long n = ::syscall(SYS_io_submit, ctx_, 1L, list);
        if (n == 1) {
            ++started_;
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EAGAIN;
        return false;
    }
}

long DirectReads::Finish(std::uint64_t Tag)
{
    io_event events[64];
    for (;;) {
        if (const auto it = ended_.find(Tag); it != ended_.end()) {
            const long result = it->second;
            ended_.erase(it);
            return result;
        }
        if (ctx_ == 0)
            return -ECANCELED;
        const long n = ::syscall(SYS_io_getevents, ctx_, 1L, 64L, events, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Cannot happen with a valid context; should it, nothing may still write into a
            // buffer that is given back: wait for all, and read on without this.
            ::syscall(SYS_io_destroy, ctx_);
            ctx_ = 0;
            return -ECANCELED;
        }
        reaped_ += static_cast<std::uint64_t>(n);
        for (long i = 0; i < n; ++i)
            ended_[events[i].data] = static_cast<long>(events[i].res);
    }
}
