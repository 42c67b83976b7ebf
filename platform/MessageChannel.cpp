#include "platform/MessageChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Intl.h"

namespace {

const char* const err_channel_open = N_("Fehler beim Öffnen des Nachrichtenkanals:");
const char* const err_channel_foreign = N_("keine benannte Pipe dieses Benutzers");

// Read at most this much per poll, so a flooding writer cannot keep the window from working.
constexpr std::size_t kReadLimit = kChannelHeaderSize + kChannelMaxPayload + 4096;

bool IsOwnFifo(const struct stat& st)
{
    return S_ISFIFO(st.st_mode) && st.st_uid == geteuid();
}

void PutLe32(std::string& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int32_t GetLe32(const std::string& in, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

[[noreturn]] void ThrowOpenError(const std::string& path, const std::string& detail)
{
    throw std::runtime_error(std::string(_(err_channel_open)) + "\n" + path + ": " + detail);
}

// Writes everything, without dying of SIGPIPE when the reader went away meanwhile.
void WriteAll(int fd, const std::string& data)
{
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

} // namespace

std::string ChannelTempFolder()
{
    std::string dir;
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            dir = value;
            break;
        }
    }
    if (dir.empty())
        dir = "/tmp/";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::string ChannelEndpoint(const std::string& serverId)
{
    return ChannelTempFolder() + serverId;
}

std::string EncodeChannelMessage(int32_t type, const std::string& payload)
{
    std::string out;
    out.reserve(kChannelHeaderSize + payload.size());
    out.push_back(static_cast<char>(kChannelVersion));
    PutLe32(out, type);
    PutLe32(out, static_cast<int32_t>(payload.size()));
    out += payload;
    return out;
}

bool InstanceRunning(const std::string& serverId, const std::string& text)
{
    const std::string path = ChannelEndpoint(serverId);
    struct stat before {};
    if (lstat(path.c_str(), &before) != 0)
        return false;
    // Something else at the path (a file, a link, someone else's pipe) is none of ours: no
    // server of ours can be listening there, and it is not ours to remove.
    if (!IsOwnFifo(before))
        return false;

    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // No reader: left behind by an instance that did not end normally.
        struct stat now {};
        if (errno == ENXIO && lstat(path.c_str(), &now) == 0 && IsOwnFifo(now) &&
            now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            unlink(path.c_str());
        return false;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !IsOwnFifo(opened) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        close(fd);
        return false;
    }
    WriteAll(fd, EncodeChannelMessage(kChannelTextMessage, text));
    close(fd);
    return true;
}

MessageServer::MessageServer(std::string serverId) : serverId_(std::move(serverId)) {}

MessageServer::~MessageServer()
{
    Stop();
}

void MessageServer::Start()
{
    if (fd_ >= 0)
        return;
    endpoint_ = ChannelEndpoint(serverId_);
    const char* path = endpoint_.c_str();
    if (mkfifo(path, 0600) != 0 && errno != EEXIST)
        ThrowOpenError(endpoint_, std::strerror(errno));

    // Look before opening: opening a device or someone else's file may have effects of its own.
    struct stat before {};
    if (lstat(path, &before) != 0)
        ThrowOpenError(endpoint_, std::strerror(errno));
    if (!IsOwnFifo(before))
        ThrowOpenError(endpoint_, _(err_channel_foreign));

    // Read and write, so the pipe never reports end of file while no client is connected.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ThrowOpenError(endpoint_, std::strerror(errno));
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !IsOwnFifo(opened) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        close(fd);
        ThrowOpenError(endpoint_, _(err_channel_foreign));
    }
    fd_ = fd;
    dev_ = opened.st_dev;
    ino_ = opened.st_ino;
    buffer_.clear();
}

void MessageServer::Stop()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
    buffer_.clear();
    // Remove the endpoint only if it is still the pipe this server opened.
    struct stat now {};
    if (lstat(endpoint_.c_str(), &now) == 0 && IsOwnFifo(now) && now.st_dev == dev_ &&
        now.st_ino == ino_)
        unlink(endpoint_.c_str());
}

bool MessageServer::TakeBuffered(ChannelMessage& message)
{
    if (buffer_.size() < kChannelHeaderSize)
        return false;
    const auto version = static_cast<uint8_t>(buffer_[0]);
    const int32_t type = GetLe32(buffer_, 1);
    const int32_t length = GetLe32(buffer_, 5);
    if (version != kChannelVersion || length < 0 || length > kChannelMaxPayload) {
        // No way to tell where the next message would start: drop all that is waiting.
        buffer_.clear();
        Drain();
        return false;
    }
    const std::size_t total = kChannelHeaderSize + static_cast<std::size_t>(length);
    if (buffer_.size() < total)
        return false;
    message.type = type;
    message.payload = buffer_.substr(kChannelHeaderSize, static_cast<std::size_t>(length));
    buffer_.erase(0, total);
    return true;
}

void MessageServer::Drain()
{
    char chunk[4096];
    std::size_t dropped = 0;
    while (dropped < kReadLimit) {
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        dropped += static_cast<std::size_t>(n);
    }
}

bool MessageServer::Read(int timeoutMs, ChannelMessage& message)
{
    if (fd_ < 0)
        throw std::logic_error("This operation is illegal when the server is inactive.");
    if (TakeBuffered(message))
        return true;

    std::size_t got = 0;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready > 0 && (p.revents & POLLIN)) {
        char chunk[4096];
        while (buffer_.size() < kReadLimit) {
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
    }
    if (TakeBuffered(message))
        return true;
    // A writer puts a whole message in at once; one that stays incomplete through a poll
    // without new bytes was cut off and would block every later message.
    if (got == 0 && !buffer_.empty())
        buffer_.clear();
    return false;
}
