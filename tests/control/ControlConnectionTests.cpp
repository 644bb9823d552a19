/*
 * Tests a single control connection over a socket pair, with the test itself acting as the daemon
 * on the other end. The kernel buffers what is sent, so most tests queue the daemon's bytes first
 * and then make the client call on the same thread. Extra threads appear only where a call has to
 * block or where more is sent than the buffers hold. The cases cover splitting lines, the byte
 * limit, handing over unread bytes, the version check, and what close does to calls that are
 * blocked or come later.
 */
#include "zendrova/control/ControlConnection.hpp"
#include "zendrova/control/ControlError.hpp"
#include "support/CloseWhileReading.hpp"
#include "support/ExpectError.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

// A connection on one end of a socket pair; the test plays the daemon on the other end.
struct ConnectedPair {
    // Empty until the socket pair exists, since a connection is built from a descriptor it then
    // owns.
    std::optional<ControlConnection> connection;
    UniqueFd daemon;

    ConnectedPair() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            // GoogleTest's ASSERT macros cannot be used in a constructor, so the failure is
            // recorded and the connection stays empty.
            ADD_FAILURE() << "socketpair failed";
            return;
        }
        connection.emplace(UniqueFd(pair[0]));
        daemon = UniqueFd(pair[1]);
    }

    void daemonSends(std::string_view bytes) const {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
        // whole test process.
        ASSERT_EQ(::send(daemon.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
};

// Sends `size` bytes without a newline from a thread of its own until they are out or the
// connection is gone.
class EndlessSender {
public:
    EndlessSender(int descriptor, std::size_t size)
        : thread_([descriptor, size] {
              const std::string chunk(64 * 1024, 'x');
              // send may take fewer bytes than offered, so progress is counted by its result. The
              // std::min shortens the last chunk so that exactly size bytes go out.
              for (std::size_t sent = 0; sent < size;) {
                  const ssize_t n = ::send(descriptor, chunk.data(), std::min(chunk.size(), size - sent), MSG_NOSIGNAL);
                  if (n <= 0) {
                      return;
                  }
                  sent += static_cast<std::size_t>(n);
              }
          }) {}
    // Waits for the thread, which may be blocked in send. The other end must be drained or closed
    // first, or this never returns.
    ~EndlessSender() { thread_.join(); }
    EndlessSender(const EndlessSender&) = delete;
    EndlessSender& operator=(const EndlessSender&) = delete;

private:
    std::thread thread_;
};

TEST(ControlConnection, ReadsLinesAsTheyArrive) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        // A std::string so that NUL bytes count: the s suffix keeps all five bytes of the first
        // case, where a plain literal would be cut to "a".
        std::string sent;
        std::string expected;
    } cases[] = {
        {"NUL bytes stay in the line", "a\0b\0\n"s, "a\0b\0"s},
        {"a carriage return stays", "ok\r\n", "ok\r"},
        {"an empty line", "\n", ""},
        {"ill-formed UTF-8 is replaced", "\xff\n", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        ConnectedPair pair;
        pair.daemonSends(c.sent);
        EXPECT_EQ(pair.connection->readLine(), c.expected) << c.name;
    }
}

TEST(ControlConnection, EndOfStreamInsideALineIsAClosedConnection) {
    ConnectedPair pair;
    pair.daemonSends(R"({"kind":"ok")");
    // Bytes already sent can still be read after this close. The client first gets the partial
    // line and then the end of the stream, and must not return the part as a line.
    pair.daemon.reset();
    test::expectError([&] { pair.connection->readLine(); }, ControlError::connectionClosed());
}

// A daemon that never ends its line cannot make the client hold more than the connection's limit.
TEST(ControlConnection, ALineWithoutEndStopsAtTheConnectionLimit) {
    ConnectedPair pair;
    {
        // 20 MiB is 80 times the limit of 262,144 bytes, so the limit is reached long before the
        // sender runs out.
        const EndlessSender sender(pair.daemon.get(), 20 * 1024 * 1024);
        test::expectError([&] { pair.connection->readLine(); },
                          ControlError::transport("response exceeds 262144 bytes"));
        pair.connection->close();  // the sender's next send fails, and it ends
    }
}

TEST(ControlConnection, UnreadBytesAreHandedOverOnce) {
    ConnectedPair pair;
    // Sent in one piece, so reading the first line also brings in the bytes behind it.
    pair.daemonSends("first\nsecond\n\x01\x02");
    EXPECT_EQ(pair.connection->readLine(), "first");
    // Unread bytes come back raw, with the newline still in them, and leave the buffer empty: the
    // second call returns nothing, and the next readLine starts at "third".
    EXPECT_EQ(pair.connection->takeUnread(), "second\n\x01\x02");
    EXPECT_EQ(pair.connection->takeUnread(), "");
    pair.daemonSends("third\n");
    EXPECT_EQ(pair.connection->readLine(), "third");
}

TEST(ControlConnection, HandshakeChecksTheDaemonsVersion) {
    const struct {
        const char* name;
        std::string reply;
        // Empty means that the handshake must succeed.
        std::optional<ControlError> expected;
    } cases[] = {
        {"version 5", R"({"kind":"hello","protocol_version":5})", std::nullopt},
        {"version 4", R"({"kind":"hello","protocol_version":4})", ControlError::protocolMismatch(4)},
        {"another reply", R"({"kind":"ok","message":"done"})", ControlError::malformedResponse("the answer to hello is of kind \"ok\"")},
    };
    for (const auto& c : cases) {
        ConnectedPair pair;
        // The reply is queued before the client has said hello, so the handshake needs no second
        // thread.
        pair.daemonSends(c.reply + "\n");
        if (c.expected) {
            test::expectError([&] { pair.connection->handshake(); }, *c.expected);
        } else {
            EXPECT_NO_THROW(pair.connection->handshake()) << c.name;
        }
        std::string request(64, '\0');
        const auto n = ::recv(pair.daemon.get(), request.data(), request.size(), MSG_DONTWAIT);
        // The hello line must have gone out even when the reply is then refused. It is 19 bytes
        // with its newline, so the 64-byte buffer holds it; if nothing arrived, recv gives -1 and
        // the comparison is made with an empty string.
        EXPECT_EQ(request.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), "{\"method\":\"hello\"}\n") << c.name;
    }
}

TEST(ControlConnection, EveryUseAfterCloseFailsWithoutTouchingTheNumber) {
    ConnectedPair pair;
    pair.connection->close();
    // Created after close so that it can take the freed number. It holds a valid hello reply,
    // which a handshake on the stale number would accept.
    const test::ReusedNumber number(R"({"kind":"hello","protocol_version":5})" "\n");
    const struct {
        const char* name;
        std::function<void()> use;
    } cases[] = {
        {"readLine", [&] { pair.connection->readLine(); }},
        {"readResponse", [&] { pair.connection->readResponse(); }},
        {"writeLine", [&] { pair.connection->writeLine("{}"); }},
        {"handshake", [&] { pair.connection->handshake(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectError(c.use, ControlError::connectionClosed());
    }
    // These two report a closed connection by returning false, where the calls above throw.
    EXPECT_FALSE(pair.connection->use());
    EXPECT_FALSE(pair.connection->shutdown());
    char first = 0;
    EXPECT_EQ(::recv(number.reused.get(), &first, 1, MSG_DONTWAIT), 1);  // the line was left where it was
}

// close from another thread wakes a blocked read at once.
TEST(ControlConnection, CloseWakesABlockedReader) {
    ConnectedPair pair;
    // The last callback closes the daemon's end, the other way to end a blocked read; wokeByClose
    // must show that this was not what woke it.
    const auto outcome = test::closeWhileReading<ControlError>(
        [&] { pair.connection->readLine(); }, [&] { pair.connection->close(); }, [&] { pair.daemon.reset(); });
    EXPECT_TRUE(outcome.wokeByClose);
    EXPECT_EQ(outcome.thrown, ControlError::connectionClosed());
}

// And a blocked write: the daemon reads nothing, so a long line fills the socket's buffers.
TEST(ControlConnection, CloseWakesABlockedWriter) {
    ConnectedPair pair;
    const std::string line(20 * 1024 * 1024, 'x');
    std::optional<ControlError> thrown;
    std::thread writer([&] {
        try {
            pair.connection->writeLine(line);
        } catch (const ControlError& error) {
            thrown = error;
        }
    });
    // Once bytes arrive the write is under way (a close before it would make it fail otherwise).
    pollfd arrival{pair.daemon.get(), POLLIN, 0};
    // Gives up after 10 seconds. The result is checked only after the join, because leaving the
    // test early with a running std::thread would terminate the process.
    const bool underWay = ::poll(&arrival, 1, 10'000) == 1;
    // Time for the writer to fill the buffers and block.
    std::this_thread::sleep_for(50ms);
    pair.connection->close();
    writer.join();
    EXPECT_TRUE(underWay);
    // A write caught in progress reports the system's own error; connectionClosed is for calls
    // that start after close.
    EXPECT_EQ(thrown, ControlError::transport("write: Broken pipe"));
}

}  // namespace
}  // namespace zendrova
