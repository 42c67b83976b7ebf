// The single-instance channel: a named pipe in the temporary folder through which a second
// start tells the running instance to come to the front.
//
// One message is a 9-byte header and its payload, integers little-endian:
//   offset 0, 1 byte   version (1)
//   offset 1, 4 bytes  message type, signed (1 = text)
//   offset 5, 4 bytes  payload length in bytes, signed
//   offset 9           payload (UTF-8, no terminator)
//
// The endpoint's path is machine-wide (no user or process in its name), so whatever lies at
// that path is trusted only when it is a FIFO owned by the current user; anything else is
// neither written to nor removed.
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint8_t kChannelVersion = 1;
inline constexpr int32_t kChannelTextMessage = 1;
inline constexpr int32_t kChannelMaxPayload = 64 * 1024;
inline constexpr std::size_t kChannelHeaderSize = 9;

// The first non-empty of TEMP, TMP and TMPDIR, else "/tmp/", always ending in "/".
std::string ChannelTempFolder();
// The endpoint of a server: the temporary folder followed by its identifier.
std::string ChannelEndpoint(const std::string& serverId);

// Header and payload of one message.
std::string EncodeChannelMessage(int32_t type, const std::string& payload);

// True when a server with this identifier runs; the text has then been sent to it as one
// text message. A FIFO of ours without a reader is a leftover of an instance that did not
// end normally and is removed.
bool InstanceRunning(const std::string& serverId, const std::string& text);

struct ChannelMessage {
    int32_t type = 0;
    std::string payload;
};

// The server end, owned by the running instance. Not threaded: messages wait in the pipe
// until Read is called.
class MessageServer {
public:
    explicit MessageServer(std::string serverId);
    ~MessageServer(); // Stop()
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    // Creates the endpoint (mode 0600) or reuses a FIFO of ours, and opens it for reading.
    // Throws std::runtime_error with the full user text when the endpoint cannot be used.
    void Start();
    // Closes the pipe and removes the endpoint (only if it is still the one opened).
    void Stop();
    bool Active() const { return fd_ >= 0; }
    const std::string& Endpoint() const { return endpoint_; }

    // Waits up to timeoutMs for data and takes at most one message out of the channel:
    // true with the message filled in when a complete, valid one was there. A message whose
    // header is not of this version, gives a negative length or a payload over 64 KiB is
    // dropped together with whatever else was waiting. Throws std::logic_error when inactive.
    bool Read(int timeoutMs, ChannelMessage& message);

private:
    bool TakeBuffered(ChannelMessage& message);
    void Drain();

    std::string serverId_;
    std::string endpoint_;
    int fd_ = -1;
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
    std::string buffer_; // bytes read but not yet taken as a message
};
