// The single-instance channel's decoder: any bytes arriving at the running instance's pipe.
// Every message taken must be one that a client could have sent, and the server must
// still take a well-formed message afterwards.
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "platform/MessageChannel.h"

namespace {

struct Channel {
    MessageServer server{"QELServer"};
    int writer = -1;
    Channel()
    {
        fuzz::Folder();
        server.Start();
        writer = open(server.Endpoint().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::abort();
    }
    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t n = write(writer, bytes.data(), bytes.size());
            if (n <= 0)
                return; // the pipe is full: the rest is lost, as for a client
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Channel channel;
    channel.Send(std::string_view(reinterpret_cast<const char*>(data), size));
    ChannelMessage message;
    for (int quiet = 0; quiet < 2;) {
        if (channel.server.Read(0, message)) {
            FUZZ_CHECK(message.payload.size() <= static_cast<std::size_t>(kChannelMaxPayload));
            quiet = 0;
        } else {
            ++quiet; // a second empty read drops a message cut short
        }
    }
    const std::string hello = EncodeChannelMessage(kChannelTextMessage, "Kelvaron");
    channel.Send(hello);
    FUZZ_CHECK(channel.server.Read(0, message));
    FUZZ_CHECK(message.type == kChannelTextMessage && message.payload == "Kelvaron");
    return 0;
}
