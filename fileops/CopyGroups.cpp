#include "fileops/CopyGroups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "fileops/ProgressFigures.h"
#include "fileops/RunRecord.h"
#include "platform/Paths.h"

namespace {

// Whether syncfs brings a file's bytes onto the medium. A FUSE driver or a network file system
// keeps them in buffers syncfs does not reach; there each file is flushed by itself.
bool SyncfsReachesMedium(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
        return false;
    default:
        return true;
    }
}

} // namespace

namespace {
constexpr std::size_t kReleaseThreads = 8;
} // namespace

void ReleasePool::Closes(std::vector<Fd>& files, std::size_t share, std::size_t shares)
{
    for (std::size_t i = share; i < files.size(); i += shares)
        files[i] = Fd();
}

void ReleasePool::Release(std::vector<Fd>& files)
{
    if (files.size() < 2 * kReleaseThreads) {
        files.clear();
        return;
    }
    if (!tried_) {
        tried_ = true;
        // Where no more threads are to be had, the ones started share the work with this one.
        for (std::size_t t = 1; t < kReleaseThreads; ++t) {
            std::unique_ptr<JobThread> thread = JobThread::Start();
            if (!thread)
                break;
            threads_.push_back(std::move(thread));
        }
    }
    const std::size_t shares = threads_.size() + 1;
    for (std::size_t t = 0; t < threads_.size(); ++t)
        threads_[t]->Post([&files, t, shares] { Closes(files, t + 1, shares); });
    Closes(files, 0, shares);
    for (const std::unique_ptr<JobThread>& thread : threads_)
        thread->Wait();
    files.clear();
}

CopyGroups::CopyGroups(std::size_t maxFiles, std::uint64_t maxBytes, std::chrono::steady_clock::duration maxTime,
                       NamedHandler named, Disk& disk)
    : maxFiles_(std::max<std::size_t>(maxFiles, 1)), maxBytes_(maxBytes), maxTime_(maxTime), named_(std::move(named)),
      disk_(disk)
{
}

CopyGroups::~CopyGroups()
{
    if (flying_)
        flusher_->Wait();
    DiscardAll(inFlight_);
    DiscardAll(writing_);
}

void CopyGroups::Add(PendingCopy copy, std::size_t index)
{
    if (writing_.empty())
        writingStart_ = std::chrono::steady_clock::now();
    writingBytes_ += copy.bytes;
    writing_.push_back({std::move(copy), index});
}

bool CopyGroups::Full() const
{
    return writing_.size() >= maxFiles_ || writingBytes_ >= maxBytes_ ||
           (!writing_.empty() && std::chrono::steady_clock::now() - writingStart_ >= maxTime_);
}

void CopyGroups::RecordAdded(RunRecord* record, const std::string& root)
{
    if (record_.load() == nullptr)
        recordRoot_ = root; // before the pointer: the worker reads the root only through it
    record_.store(record);
}

int CopyGroups::RecordGroup(const std::vector<Waiting>& group)
{
    RunRecord* record = record_.load();
    if (!record)
        return 0;
    for (const Waiting& w : group)
        if (!w.copy.replaces)
            record->Added(PathBelow(w.copy.target, recordRoot_));
    return record->Write();
}

CopyGroups::Named CopyGroups::FlushAndName(std::vector<Waiting>& group)
{
    Named result;
    if ((result.error = RecordGroup(group)) != 0)
        return result;
    std::vector<std::pair<dev_t, bool>> devices; // device, synced as a whole
    const auto flush = [&](Disk& disk, int fd, dev_t device) {
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.first == device; });
        if (it == devices.end()) {
            const bool whole = SyncfsReachesMedium(fd);
            if (whole && disk.SyncFs(fd) != 0)
                return errno;
            devices.emplace_back(device, whole);
            it = devices.end() - 1;
        }
        return !it->second && disk.DataSync(fd) != 0 ? errno : 0;
    };
    for (const Waiting& w : group)
        if ((result.error = flush(*w.copy.disk, w.copy.file.get(), w.copy.device)) != 0)
            return result;
    if (const RunRecord* record = record_.load(); record && record->Descriptor() >= 0)
        if ((result.error = flush(disk_, record->Descriptor(), record->Device())) != 0)
            return result;
    // A file replaced by a rename is held open until a batch of them is let go of together;
    // each one held stands for a copy already closed, so no more files are open than before.
    constexpr std::size_t kReleaseBatch = 256;
    std::vector<Fd> replaced;
    for (Waiting& w : group) {
        Fd old(w.copy.replaces && w.copy.folder
                   ? w.copy.disk->OpenAt(w.copy.folder->get(), w.copy.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                   : -1);
        result.error = PutInPlace(w.copy);
        if (result.error != 0)
            break;
        w.copy.file.close(); // the lock goes with it; the name is no temporary one any more
        KeepTimeAfterRename(w.copy);
        ++result.named;
        if (old.get() >= 0)
            replaced.push_back(std::move(old));
        if (replaced.size() >= kReleaseBatch)
            release_.Release(replaced);
    }
    release_.Release(replaced);
    return result;
}

void CopyGroups::KeepTimeAfterRename(const PendingCopy& c)
{
    // The first file named on each medium shows whether a rename changes a file's time there;
    // on one where it does, each file gets its time again at once, so a copy stopped at any
    // point has set the times of all it named.
    if (c.link || c.timesError != 0 || !c.folder)
        return;
    auto it = std::find_if(renameTakesTime_.begin(), renameTakesTime_.end(),
                           [&](const auto& d) { return d.first == c.device; });
    if (it != renameTakesTime_.end() && !it->second)
        return;
    const bool changed = ::KeepTimeAfterRename(c.folder->get(), c.name, {c.mtime, 0});
    if (it == renameTakesTime_.end())
        renameTakesTime_.emplace_back(c.device, changed);
}

CopyGroups::Outcome CopyGroups::Report(std::vector<Waiting>& group, const Named& result)
{
    Outcome outcome;
    for (std::size_t i = 0; i < result.named && i < group.size(); ++i)
        named_(group[i].copy, group[i].index);
    if (result.error != 0) {
        outcome.error = result.error;
        outcome.failedIndex = result.named < group.size() ? group[result.named].index : 0;
    }
    group.erase(group.begin(), group.begin() + std::min(result.named, group.size()));
    DiscardAll(group);
    return outcome;
}

void CopyGroups::DiscardAll(std::vector<Waiting>& group)
{
    for (Waiting& w : group)
        Discard(w.copy);
    group.clear();
}

CopyGroups::Outcome CopyGroups::Settle(TProgressView& view)
{
    if (!flying_)
        return {};
    flying_ = false;
    if (!flusher_->DoneWithin(std::chrono::seconds(0)))
        view.RunBlocking(FlushText(), [this] { flusher_->Wait(); });
    Named result = flightResult_;
    if (const std::exception_ptr failure = flusher_->Wait()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception&) {
            result = {};
            result.error = ENOMEM; // the worker's bookkeeping ran out of memory
        }
    }
    const Outcome outcome = Report(inFlight_, result);
    // A later copy never gets its name before an earlier one: after a failure the group being
    // written goes too.
    if (outcome.error != 0) {
        DiscardAll(writing_);
        writingBytes_ = 0;
    }
    return outcome;
}

CopyGroups::Outcome CopyGroups::PassOn(TProgressView& view)
{
    const Outcome settled = Settle(view);
    if (settled.error != 0 || writing_.empty())
        return settled;
    inFlight_ = std::move(writing_);
    writing_.clear();
    writingBytes_ = 0;
    if (!flusher_)
        flusher_ = JobThread::Start();
    if (flusher_ && flusher_->Post([this] { flightResult_ = FlushAndName(inFlight_); })) {
        flying_ = true;
        return {};
    }
    // No thread to spare: the group is flushed and named here.
    Named result;
    view.RunBlocking(FlushText(), [&] { result = FlushAndName(inFlight_); });
    return Report(inFlight_, result);
}

CopyGroups::Outcome CopyGroups::Finish(TProgressView& view)
{
    const Outcome settled = Settle(view);
    if (settled.error != 0 || writing_.empty())
        return settled;
    Named result;
    view.RunBlocking(FlushText(), [&] { result = FlushAndName(writing_); });
    writingBytes_ = 0;
    return Report(writing_, result);
}
