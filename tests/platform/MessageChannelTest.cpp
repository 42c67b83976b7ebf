/*
 * Runs a MessageServer and its clients against each other over a FIFO in a temporary folder.
 * InstanceRunning plays the second start: its result tells whether a server is listening, and a
 * successful call also leaves its text for the server to Read. The fixture redirects TEMP before
 * each test, so both sides derive the same endpoint path inside a folder of the test's own. Other
 * tests put foreign objects at that path or write raw bytes into the pipe, then check what the
 * server refuses and what is left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/MessageChannel.h"

namespace {

const char* const kId = "QELServer";
const char* const kText = "Nur einmal starten möglich!";

// Points TEMP at a folder of its own for one test and restores the variables afterwards.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The values are copied into strings because a later setenv may invalidate the pointer
        // getenv returned.
        for (const char* v : {"TEMP", "TMP", "TMPDIR"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? old : "");
        }
        // TEMP takes precedence over TMP and TMPDIR, so setting it alone redirects the channel.
        setenv("TEMP", dir_.path().c_str(), 1);
        endpoint_ = dir_.path() + "/" + kId;
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

    // Writes raw bytes into the server's pipe as a foreign client would.
    void WriteRaw(const std::string& bytes)
    {
        // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging the
        // test, so the server must be started first.
        int fd = open(endpoint_.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }

    // Type and length go out low byte first: a length of 100 becomes 64 00 00 00 in hex, and -5
    // becomes FB FF FF FF. The cast to unsigned keeps the sign out of the shifts.
    static std::string Header(uint8_t version, int32_t type, int32_t length)
    {
        std::string h(1, static_cast<char>(version));
        for (int32_t v : {type, length})
            for (int i = 0; i < 4; ++i)
                h.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return h;
    }

    TempDir dir_;
    std::string endpoint_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ChannelTest, TemporaryFolderComesFromTempTmpTmpdirOrTmp)
{
    // The first non-empty variable wins, and the result ends in exactly one slash: "/a" gains one,
    // "/b/" keeps its own.
    struct Case {
        const char* temp;
        const char* tmp;
        const char* tmpdir;
        const char* expected;
    } cases[] = {
        {"/a", "/b", "/c", "/a/"},
        {"", "/b/", "/c", "/b/"},
        {"", "", "/c", "/c/"},
        {"", "", "", "/tmp/"},
    };
    for (const Case& c : cases) {
        setenv("TEMP", c.temp, 1);
        setenv("TMP", c.tmp, 1);
        setenv("TMPDIR", c.tmpdir, 1);
        EXPECT_EQ(ChannelTempFolder(), c.expected) << c.temp << "|" << c.tmp << "|" << c.tmpdir;
    }
    setenv("TEMP", "/x", 1);
    EXPECT_EQ(ChannelEndpoint(kId), "/x/QELServer");
}

TEST_F(ChannelTest, MessageLayoutIsNineByteHeaderAndPayload)
{
    const std::string m = EncodeChannelMessage(1, "ab");
    // The explicit length of 11 (9 header bytes plus 2) keeps the zero bytes from ending the
    // string. "ab" is a separate literal because \x00 would otherwise absorb both letters as hex
    // digits.
    EXPECT_EQ(m, std::string("\x01\x01\x00\x00\x00\x02\x00\x00\x00" "ab", 11));
}

TEST_F(ChannelTest, SecondStartReachesTheRunningServerAndMessagesComeOneAtATime)
{
    EXPECT_FALSE(InstanceRunning(kId, kText)); // nobody there yet

    MessageServer server(kId);
    server.Start();
    struct stat st {};
    ASSERT_EQ(lstat(endpoint_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ChannelMessage m;
    EXPECT_FALSE(server.Read(1, m));
    // Both texts are sent before the first Read, so the reads below prove that messages queue in
    // order and are not merged.
    ASSERT_TRUE(InstanceRunning(kId, kText));
    ASSERT_TRUE(InstanceRunning(kId, "zwei"));
    ASSERT_TRUE(server.Read(1, m));
    EXPECT_EQ(m.type, kChannelTextMessage);
    EXPECT_EQ(m.payload, kText);
    ASSERT_TRUE(server.Read(1, m));
    EXPECT_EQ(m.payload, "zwei");
    EXPECT_FALSE(server.Read(1, m));

    server.Stop();
    EXPECT_NE(lstat(endpoint_.c_str(), &st), 0) << "the endpoint goes with the server";
    EXPECT_FALSE(InstanceRunning(kId, kText));
    EXPECT_THROW(server.Read(1, m), std::logic_error);
}

TEST_F(ChannelTest, StaleEndpointIsRemovedAndReplaced)
{
    ASSERT_EQ(mkfifo(endpoint_.c_str(), 0600), 0); // left behind, no reader
    EXPECT_FALSE(InstanceRunning(kId, kText));
    struct stat st {};
    EXPECT_NE(lstat(endpoint_.c_str(), &st), 0);

    // A leftover that is still there when the server starts is reused.
    ASSERT_EQ(mkfifo(endpoint_.c_str(), 0600), 0);
    MessageServer server(kId);
    server.Start();
    ASSERT_TRUE(InstanceRunning(kId, kText));
    ChannelMessage m;
    EXPECT_TRUE(server.Read(1, m));
}

TEST_F(ChannelTest, ForeignEndpointIsNeitherUsedNorRemoved)
{
    const std::string target = dir_.File("target", "keep");
    ASSERT_EQ(mkfifo((dir_.path() + "/fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        // Creation is deferred to the loop because all cases occupy the same path, which is
        // cleared after each one.
        std::function<void()> make;
    } cases[] = {
        {"regular file", [&] { dir_.File(kId, "data"); }},
        {"link to a file", [&] { ASSERT_EQ(symlink(target.c_str(), endpoint_.c_str()), 0); }},
        {"link to a fifo", [&] { ASSERT_EQ(symlink((dir_.path() + "/fifo").c_str(), endpoint_.c_str()), 0); }},
        {"folder", [&] { dir_.Dir(kId); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before {};
        // lstat looks at a link itself, so the inode comparison below also notices a replaced
        // link.
        ASSERT_EQ(lstat(endpoint_.c_str(), &before), 0);

        EXPECT_FALSE(InstanceRunning(kId, kText));
        MessageServer server(kId);
        try {
            server.Start();
            ADD_FAILURE() << "the server must not take a foreign endpoint";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            // rfind from position 0 is a prefix test, leaving the rest of the message open.
            EXPECT_EQ(text.rfind("Fehler beim Öffnen des Nachrichtenkanals:\n" + endpoint_, 0), 0u) << text;
        }
        EXPECT_FALSE(server.Active());

        struct stat after {};
        ASSERT_EQ(lstat(endpoint_.c_str(), &after), 0) << "left in place";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadFile(target), "keep");
        // For a link this removes only the link, so the target and the FIFO survive for later
        // cases.
        std::filesystem::remove_all(endpoint_);
    }
}

TEST_F(ChannelTest, MalformedMessagesAreDroppedWithoutEffect)
{
    MessageServer server(kId);
    server.Start();
    // Only 4000 bytes of this are sent; the announced length alone exceeds the limit.
    const std::string big(kChannelMaxPayload + 1, 'x');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"other version", Header(2, 1, 3) + "abc"},
        {"negative length", Header(1, 1, -5) + "abc"},
        {"payload over 64 KiB", Header(1, 1, kChannelMaxPayload + 1) + big.substr(0, 4000)},
        {"cut-off header", std::string("\x01\x01\x00", 3)},
        {"cut-off payload", Header(1, 1, 100) + "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(c.bytes);
        ChannelMessage m;
        EXPECT_FALSE(server.Read(1, m));
        // The second Read shows that no remains of the dropped message are taken for a new one.
        EXPECT_FALSE(server.Read(1, m));
        // The channel still works afterwards.
        ASSERT_TRUE(InstanceRunning(kId, kText));
        ASSERT_TRUE(server.Read(1, m));
        EXPECT_EQ(m.payload, kText);
    }
}

} // namespace
