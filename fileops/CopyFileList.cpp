#include "fileops/CopyFileList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <exception>
#include <random>
#include <stdexcept>

#include "platform/FileUtil.h"
#include "settings/OptionClass.h"

namespace {

bool MayWrite(const std::string& path)
{
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A new, empty file in `folder` under a hidden name that no file of the user has; created
// with 0666 so that the umask (and a default ACL of the folder) apply as to any new file.
int CreateTemporary(const std::string& folder, std::string& name)
{
    static std::mt19937 gen{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix += letters[gen() % (sizeof letters - 1)];
        name = folder + "/.kelvaron-" + suffix + ".tmp";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The file systems the targets lie on, each synced once when the list ends.
class TargetSync {
public:
    TargetSync() = default;
    TargetSync(const TargetSync&) = delete;
    TargetSync& operator=(const TargetSync&) = delete;
    ~TargetSync()
    {
        for (Point& p : points_)
            ::close(p.fd);
    }

    void Note(const std::string& folder)
    {
        // A list runs through one folder after another: look at each only once in a row.
        if (folder == lastFolder_)
            return;
        lastFolder_ = folder;
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0)
            return; // the copy into it fails and says so
        if (fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        for (const Point& p : points_)
            if (p.dev == st.st_dev) {
                ::close(fd);
                return;
            }
        points_.push_back({st.st_dev, folder, fd});
    }

    // The folder of the first file system whose sync failed; empty when all went well.
    std::string Run()
    {
        std::string failed;
        for (const Point& p : points_)
            if (syncfs(p.fd) != 0 && failed.empty())
                failed = p.folder;
        return failed;
    }

private:
    struct Point {
        dev_t dev;
        std::string folder;
        int fd;
    };
    std::vector<Point> points_;
    std::string lastFolder_;
};

} // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to,
                       const std::function<void()>& betweenBlocks)
{
    // O_NONBLOCK: a source that has become a pipe must not wait for a writer; the type test
    // below refuses it.
    Fd in(open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    struct stat src;
    if (fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode))
        return false;
    const int flags = fcntl(in.get(), F_GETFL);
    if (flags >= 0)
        fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);

    // A link at the target stands for the file it points to, as when writing through it.
    std::string target = to;
    struct stat old;
    bool replacing = lstat(to.c_str(), &old) == 0;
    if (replacing && S_ISLNK(old.st_mode)) {
        if (char* real = realpath(to.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        replacing = lstat(target.c_str(), &old) == 0;
    }
    if (replacing && (S_ISDIR(old.st_mode) || !MayWrite(target)))
        return false; // the rename would pass what writing into the target would not

    std::string tmp;
    Fd out(CreateTemporary(FolderOf(target), tmp));
    if (out.get() < 0)
        return false;
    bool ok = true;
    try {
        CopyFileBytes(in.get(), from, out.get(), tmp, betweenBlocks);
    } catch (const std::system_error&) {
        ok = false;
    }
    if (ok && replacing) {
        // Root may keep a file's owner; for anyone else this fails and the copy is theirs.
        if (old.st_uid != geteuid() || old.st_gid != getegid())
            (void)fchown(out.get(), old.st_uid, old.st_gid);
        ok = fchmod(out.get(), old.st_mode & 07777) == 0;
    }
    if (ok) {
        const struct timespec times[2] = {{src.st_mtim.tv_sec, 0}, {src.st_mtim.tv_sec, 0}};
        ok = futimens(out.get(), times) == 0;
    }
    if (ok && replacing)
        ok = fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (ok)
        ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view)
{
    using Clock = std::chrono::steady_clock;
    bool result = false;
    const size_t n = sources.size();
    ProgressCancelled = false;
    TargetSync sync;
    std::exception_ptr failure;

    Clock::time_point lastEvents;
    const auto betweenBlocks = [&] {
        const Clock::time_point now = Clock::now();
        if (now - lastEvents >= std::chrono::milliseconds(50)) {
            view.ProcessEvents();
            lastEvents = Clock::now();
        }
    };

    try {
        view.StartOperation(Options->MesgCopy());
        for (size_t i = 0; i < n && !ProgressCancelled; ++i) {
            const std::string& source = sources[i];
            const std::string& target = i < targets.size() ? targets[i] : std::string();
            view.ShowPath(source);
            view.ProcessEvents();
            lastEvents = Clock::now();

            const size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
            try {
                MakeFolderPath(folder.empty() ? std::string(".") : folder);
            } catch (const std::system_error&) {
                throw std::runtime_error(Options->ErrMakeDir() + "\n" + folder);
            }
            sync.Note(folder.empty() ? std::string(".") : folder);

            if (Options->AllowOverwriteWP && !MayWrite(target)) {
                struct stat st;
                if (stat(target.c_str(), &st) == 0)
                    (void)chmod(target.c_str(), (st.st_mode & 07777) | S_IWUSR);
            }
            if (!CopyFileReplacing(source, target, betweenBlocks))
                throw std::runtime_error(Options->errT4Copy() + "\n" + source);
        }
        result = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Data on the medium before the dialog goes away: the user may pull the stick then.
    const std::string syncFailed = sync.Run();
    if (!ProgressCancelled)
        view.EndOperation();
    if (failure)
        std::rethrow_exception(failure);
    if (!syncFailed.empty())
        throw std::runtime_error(Options->errT4Copy() + "\n" + syncFailed);
    return result;
}
