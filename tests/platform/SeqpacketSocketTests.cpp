#include "platform/SeqpacketSocket.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(Seqpacket::receive(server.get())->bytes, Bytes{9});
}

}  // namespace
}  // namespace zendrova
