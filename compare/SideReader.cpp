#include "compare/SideReader.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Paths.h"

namespace {

// Whether path is below (or is) folder.
bool AtOrBelow(const std::string& path, const std::string& folder)
{
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || (!folder.empty() && folder.back() == '/') || path[folder.size()] == '/');
}

// The name of path in folder where path lies directly in it, else empty.
std::string_view NameIn(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return {};
    std::string_view rest(path);
    rest.remove_prefix(folder.size());
    if (folder.back() != '/') {
        if (rest.front() != '/')
            return {};
        rest.remove_prefix(1);
    }
    return rest.find('/') == std::string_view::npos ? rest : std::string_view();
}

std::shared_ptr<const int> SharedFd(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* p) {
        close(*p);
        delete p;
    });
}

} // namespace

TSideReader::TSideReader(const ScanSettings& Settings, const std::string& Filter, bool Walk, std::size_t HeldEntries,
                         ReadOn Where)
    : settings_(Settings),
      separators_(Settings.Separators ? *Settings.Separators : LocaleSeparators::Current()),
      filter_(Filter),
      walk_(Walk),
      heldMost_(HeldEntries)
{
    settings_.Separators = &separators_;
    settings_.Filter = &filter_;
    // With one processor to run on, a thread would only add waits for its turn: Take reads.
    static const bool oneProcessor = [] {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2;
    }();
    if (oneProcessor || Where == ReadOn::Caller)
        return;
    // Without a thread to be had, Take reads each folder on the caller's thread.
    thread_ = JobThread::Start();
    if (thread_)
        thread_->Post([this] { Loop(); });
}

TSideReader::~TSideReader()
{
    if (!thread_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.reset();
}

void TSideReader::Ask(const std::string& Path)
{
    if (!thread_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (reading_ == Path) {
        dropReading_ = false;
        return;
    }
    if (done_.count(Path) || std::any_of(pending_.begin(), pending_.end(), [&](const Job& j) { return j.Path == Path; }))
        return;
    pending_.push_back(Job{Path, nullptr, std::string()});
    if (readerIdle_)
        work_.notify_one();
}

TSideReader::Level TSideReader::Take(const std::string& Path)
{
    if (!thread_)
        return ReadOnCaller(Path);
    std::unique_lock<std::mutex> lock(mutex_);
    bool asked = false;
    for (;;) {
        if (const auto it = done_.find(Path); it != done_.end()) {
            Level level = std::move(it->second);
            done_.erase(it);
            held_ -= static_cast<std::size_t>(level.Entries.Count());
            wanted_.clear();
            wantedReady_ = false;
            // A walk held back by the bound goes on once half of what it held is taken.
            if (readerIdle_ && held_ < heldMost_ / 2)
                work_.notify_one();
            return level;
        }
        if (!asked) {
            asked = true;
            wanted_ = Path;
            if (reading_ == Path)
                dropReading_ = false;
            else if (std::none_of(pending_.begin(), pending_.end(), [&](const Job& j) { return j.Path == Path; }))
                pending_.push_front(Job{Path, nullptr, std::string()});
            if (readerIdle_)
                work_.notify_one();
        }
        taken_.wait(lock);
    }
}

bool TSideReader::Ready(const std::string& Path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_.count(Path) != 0;
}

void TSideReader::Skip(const std::string& Path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = done_.begin(); it != done_.end();) {
        if (AtOrBelow(it->first, Path)) {
            held_ -= static_cast<std::size_t>(it->second.Entries.Count());
            it = done_.erase(it);
        } else {
            ++it;
        }
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const Job& j) { return AtOrBelow(j.Path, Path); }),
                   pending_.end());
    if (!reading_.empty() && AtOrBelow(reading_, Path))
        dropReading_ = true;
    if (readerIdle_ && held_ < heldMost_ / 2)
        work_.notify_one();
}

bool TSideReader::NextJob(Job& job)
{
    if (pending_.empty())
        return false;
    // The folder the caller waits for comes first, held entries or not.
    if (!wanted_.empty() && !wantedReady_) {
        const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Job& j) { return j.Path == wanted_; });
        if (it != pending_.end()) {
            job = std::move(*it);
            pending_.erase(it);
            return true;
        }
    }
    if (held_ >= heldMost_)
        return false;
    job = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

TSideReader::Level TSideReader::Read(const Job& job, std::shared_ptr<const int>& opened) const
{
    Level level;
    try {
        // A folder found by a walk is opened in the folder it was listed in, never through a
        // link (what the listing called a folder may have been replaced by one since); one
        // asked for by path as every scan opens it.
        const int fd = job.Parent ? openat(*job.Parent, job.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                  : OpenScanFolder(SideRoot(job.Path), settings_.Root);
        const int err = errno;
        if (fd >= 0)
            opened = SharedFd(fd);
        ScanOpenedFolder(level.Entries, job.Path, fd, err, settings_);
    } catch (...) {
        level.Error = std::current_exception();
    }
    return level;
}

TSideReader::Level TSideReader::ReadOnCaller(const std::string& Path)
{
    std::shared_ptr<const int> opened;
    if (!walk_)
        return Read(Job{Path, nullptr, std::string()}, opened);
    // Depth first, the folder asked for lies below one on the way to the last; what lies
    // aside is done with.
    while (!openWay_.empty() && !AtOrBelow(Path, openWay_.back().first))
        openWay_.pop_back();
    Job job{Path, nullptr, std::string()};
    if (!openWay_.empty()) {
        if (const std::string_view name = NameIn(Path, openWay_.back().first); !name.empty()) {
            job.Parent = openWay_.back().second;
            job.Name.assign(name);
        }
    }
    Level level = Read(job, opened);
    if (opened && !level.Error) {
        if (openWay_.size() >= kOpenWayMost)
            openWay_.erase(openWay_.begin()); // very deep: only the parent is needed
        openWay_.emplace_back(Path, std::move(opened));
    }
    return level;
}

void TSideReader::Loop() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Job job;
        if (stop_)
            return;
        if (!NextJob(job)) {
            // Nothing more comes soon: the caller gets what there is.
            if (wantedReady_)
                taken_.notify_one();
            readerIdle_ = true;
            work_.wait(lock);
            readerIdle_ = false;
            continue;
        }
        reading_ = job.Path;
        dropReading_ = false;
        lock.unlock();

        std::shared_ptr<const int> opened;
        Level level = Read(job, opened);
        std::vector<Job> below;
        if (walk_ && !level.Error) {
            for (int i = 0; i < level.Entries.Count(); ++i) {
                const TddItem& e = level.Entries[i];
                if (e.ddItemTyp() != TVerzeichnis)
                    break; // folders sort first
                below.push_back(Job{EntryPath(e.ddAllPath(), e.ddDatName()), nullptr, e.ddDatName()});
            }
            for (Job& b : below)
                b.Parent = opened; // there are entries only where the folder was open
        }

        lock.lock();
        const bool wanted = !dropReading_ && !wanted_.empty() && wanted_ == job.Path;
        if (!dropReading_) {
            held_ += static_cast<std::size_t>(level.Entries.Count());
            done_.insert_or_assign(job.Path, std::move(level));
            pending_.insert(pending_.begin(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        }
        reading_.clear();
        // The caller, quicker than the reader, would otherwise wait for every folder, and each
        // wait costs two switches between the threads: it is woken once a few folders more are
        // read (those it takes next, the walk going its way), or when the reader stops.
        if (wanted) {
            wantedReady_ = true;
            readSinceWanted_ = 0;
        } else if (wantedReady_) {
            ++readSinceWanted_;
        }
        if (wantedReady_ && (!walk_ || readSinceWanted_ >= kWakeAfter || held_ >= heldMost_))
            taken_.notify_one();
    }
}
