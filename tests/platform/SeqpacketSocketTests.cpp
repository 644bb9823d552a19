#include "zendrova/platform/SeqpacketSocket.hpp"
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace zendrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SeqpacketTest, CarriesOneDescriptorWithTheMessage) {
    auto [a, b] = Seqpacket::pair();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    UniqueFd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
    ASSERT_TRUE(Seqpacket::send(a.get(), Bytes{1, 2, 3}, writeEnd.get()));
    writeEnd.reset();
    auto received = Seqpacket::receive(b.get());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes, (Bytes{1, 2, 3}));
    EXPECT_FALSE(received->truncated);
    ASSERT_EQ(received->descriptors.size(), 1u);
    EXPECT_EQ(::write(received->descriptors[0].get(), "x", 1), 1);
    char c = 0;
    EXPECT_EQ(::read(readEnd.get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST(SeqpacketTest, OversizedMessageIsMarkedTruncated) {
    auto [a, b] = Seqpacket::pair();
    const int size = 200 * 1024;
    ASSERT_EQ(::setsockopt(a.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    ASSERT_TRUE(Seqpacket::send(a.get(), Bytes(100 * 1024, 7)));
    auto received = Seqpacket::receive(b.get());
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->truncated);
    EXPECT_EQ(received->bytes.size(), Seqpacket::maximumMessageSize);
}

TEST(SeqpacketTest, EmptyMessageIsNotTheEndOfTheConnection) {
    auto [a, b] = Seqpacket::pair();
    ASSERT_TRUE(Seqpacket::send(a.get(), Bytes{}));
    auto empty = Seqpacket::receive(b.get());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes.empty());
    a.reset();
    EXPECT_FALSE(Seqpacket::receive(b.get()).has_value());
    // A send to a peer that hung up fails, with or without a descriptor, and raises no SIGPIPE.
    EXPECT_FALSE(Seqpacket::send(b.get(), Bytes{1}));
    EXPECT_FALSE(Seqpacket::send(b.get(), Bytes{1}, STDIN_FILENO));
}

TEST(SeqpacketTest, ListenerReplacesStaleSocketAndSetsMode) {
    const test::TemporaryDirectory directory;
    const auto path = directory.path() / "listener.sock";
    { auto stale = Seqpacket::listen(path, 0600); }
    auto listener = Seqpacket::listen(path, 0666);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
    auto client = Seqpacket::connect(path);
    auto server = Seqpacket::accept(listener.get());
    ASSERT_TRUE(server);
    ASSERT_TRUE(Seqpacket::send(client.get(), Bytes{9}));
    EXPECT_EQ(Seqpacket::receive(server->get())->bytes, Bytes{9});
    // Nothing waiting on a non-blocking listener: the reason comes back with the failure.
    ASSERT_EQ(::fcntl(listener.get(), F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(Seqpacket::accept(listener.get()).error(), EAGAIN);
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Whoever may write the socket's directory renames a symbolic link over each fresh socket as
// soon as it appears: the file the link names must keep its mode, however often this is tried.
TEST(SeqpacketTest, ListenerNeverSetsTheModeOfWhatIsRenamedOverTheSocket) {
    const test::TemporaryDirectory directory;
    const auto path = directory.path() / "listener.sock";
    const auto target = directory.path() / "secret";
    test::writeFile(target, "x");
    std::filesystem::permissions(target, std::filesystem::perms(0600));
    std::atomic<bool> stop{false};
    std::thread attacker([&] {
        const auto link = directory.path() / "link";
        while (!stop) {
            struct stat status {};
            if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
                ::symlink(target.c_str(), link.c_str());
                ::rename(link.c_str(), path.c_str());
            }
        }
    });
    for (int attempt = 0; attempt < 3000 && modeOf(target) == 0600; ++attempt) {
        ::unlink(path.c_str());
        try {
            Seqpacket::listen(path, 0666);
        } catch (const std::system_error&) {
        }
    }
    stop = true;
    attacker.join();
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST(SeqpacketTest, ListenerTakesItsModeFromTheCallNotTheUmask) {
    const test::TemporaryDirectory directory;
    const mode_t previous = ::umask(0077);
    auto listener = Seqpacket::listen(directory.path() / "a.sock", 0666);
    EXPECT_EQ(::umask(previous), 0077u);  // restored
    EXPECT_EQ(modeOf(directory.path() / "a.sock"), 0666u);
    const UniqueFd opened(::open(directory.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_THROW(Seqpacket::listenIn(opened.get(), "x/y", 0666), std::system_error);
}

// The kernel reads a socket name up to a NUL byte: connecting or listening under such a name would
// reach, or replace, the socket at the shorter one.
TEST(SeqpacketTest, NamesWithANulByteAreRefused) {
    const test::TemporaryDirectory directory;
    const auto existing = directory.path() / "a.sock";
    auto listener = Seqpacket::listen(existing, 0666);
    const std::string withNul = existing.string() + std::string("\0b", 2);
    EXPECT_THROW(Seqpacket::connect(withNul), std::system_error);
    const UniqueFd opened(::open(directory.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_THROW(Seqpacket::listenIn(opened.get(), std::string("a.sock\0b", 8), 0666), std::system_error);
    EXPECT_NO_THROW(Seqpacket::connect(existing));  // still there, still the same listener
}

}  // namespace
}  // namespace zendrova
