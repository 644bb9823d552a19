/*
 * Runs the blocking control client against a scripted daemon on a real Unix socket in a temporary
 * directory, and compares replies and errors by value. The tests enter at three depths: a one-shot
 * exchange, a long-lived channel, and the raw connect, handshake, write and read steps. A hello
 * handshake comes before the request, so a script normally answers hello first and the daemon's
 * record of received lines starts with it. Client and daemon share this process, which is why peer
 * process ids equal the test's own and why both ends of a connection appear among its open
 * sockets. Several tests compare those sockets before and after to show that failures close what
 * they opened.
 */
#include "zendrova/control/ControlChannel.hpp"
#include "zendrova/control/ControlClient.hpp"
#include "zendrova/common/JsonError.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "support/CloseWhileReading.hpp"
#include "support/ExpectError.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using test::DaemonScript;
using test::StandInDaemon;

// Has no newline of its own; the test that puts it on a raw socket appends one.
const std::string okLine = R"({"kind":"ok","message":"done"})";

// The sockets this process holds open, by kernel identity. Counting every descriptor would
// also count the files sanitizer runtimes open and close on their own threads.
std::set<std::string> openSockets() {
    // Holds link targets, not descriptor numbers, so a leaked socket shows up even when its number
    // was taken over from one that has since closed.
    std::set<std::string> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can vanish between the listing and the readlink. With the error_code
        // overload such an entry is skipped instead of throwing out of the test.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:")) {
            sockets.insert(target);
        }
    }
    return sockets;
}

// A daemon's behaviour and the failure it must cause.
struct ScriptCase {
    // Given to SCOPED_TRACE, so a failure inside the loop tells which row it came from.
    const char* name;
    DaemonScript script;
    ControlError expected;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// with nobody listening at the socket path.
class ControlChannelTest : public ::testing::Test {
protected:
    std::filesystem::path socketPath() const { return directory.path() / "control.sock"; }
    // Tests that have to run into the time-out pass a shorter one, so the two-second default is
    // not waited out.
    ControlClient::Exchange exchange(const ControlRequest& request, double timeout = 2.0) {
        return ControlClient::exchange(socketPath().string(), timeout, request);
    }
    // A connected socket that has been through the handshake, and its reader.
    LineReader connectAndHandshake(UniqueFd& descriptor) {
        // The descriptor is handed to the caller because the reader keeps only its number: the
        // UniqueFd must stay alive for as long as the reader is used.
        descriptor = ControlSocket::connect(socketPath().string(), 2.0);
        LineReader reader{descriptor.get(), {}, 0};
        // The handshake reads through the same reader, so the bytes of the hello reply count
        // towards totalRead, and anything received beyond that line stays in its buffer for the
        // next read.
        ControlSocket::handshake(reader);
        // Scripts used with this helper have a readLine step after the handshake. Without a
        // request they would wait there and never write the bytes under test.
        ControlSocket::writeLine(descriptor.get(), R"({"method":"list_peers"})");
        return reader;
    }

    test::TemporaryDirectory directory;
};

TEST_F(ControlChannelTest, ExchangeReturnsReplyAndPeerProcess) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(okLine));
    const ControlRequest request = ControlRequest::ForgetPeer{"p/1"};
    const auto result = exchange(request);
    EXPECT_EQ(result.response, (ControlResponse{ControlResponse::Ok{"done"}}));
    EXPECT_EQ(result.processID, ::getpid());
    // Proves that exchange closes its connection after one reply, and makes sure the daemon is
    // done recording before its requests are compared.
    ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
    EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"method":"hello"})", request.wireLine()}));
}

TEST_F(ControlChannelTest, SocketPathLengthLimit) {
    const auto base = directory.path().string() + "/";
    // Keeps the unsigned subtraction below from wrapping: with a base of at most 89 bytes, at
    // least 14 are left to fill up to 103.
    ASSERT_LT(base.size(), 90u);
    const std::string longest = base + std::string(103 - base.size(), 's');
    ASSERT_EQ(longest.size(), 103u);
    {
        StandInDaemon daemon(longest, DaemonScript().handshake().reply(okLine));
        EXPECT_EQ(ControlClient::exchange(longest, 2.0, ControlRequest::Status{}).response,
                  (ControlResponse{ControlResponse::Ok{"done"}}));
    }
    // One byte more fails before any connect, even with a daemon listening there.
    const std::string tooLong = longest + "s";
    // Linux has room for 108 bytes in sun_path, so a daemon can still bind this 104-byte name. The
    // refusal therefore comes from the client's own limit and not from a missing listener.
    StandInDaemon daemon(tooLong, DaemonScript().handshake().reply(okLine));
    test::expectError([&] { ControlSocket::connect(tooLong, 1.0); }, ControlError::transport("socket path too long"));
    EXPECT_EQ(daemon.connectionsAccepted(), 0u);
}

// The kernel reads a socket name up to a NUL byte, and an empty one names an abstract socket: a
// daemon listening at the shorter name must not be reached through them.
TEST_F(ControlChannelTest, NamesWithANulByteOrNoneReachNoDaemon) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(okLine));
    // The explicit length 6 covers the NUL and the five letters after it; without it the string
    // would end at the NUL and be empty. Cut at that NUL, the first path is exactly the daemon's,
    // so a client that passed it on unchecked would connect.
    for (const std::string& path : {socketPath().string() + std::string("\0other", 6), std::string()}) {
        SCOPED_TRACE(path);
        test::expectError([&] { ControlSocket::connect(path, 1.0); }, ControlError::notResponding());
    }
    EXPECT_EQ(daemon.connectionsAccepted(), 0u);
}

TEST_F(ControlChannelTest, NobodyListeningIsNotResponding) {
    const auto before = openSockets();
    // No file at all.
    test::expectError([&] { exchange(ControlRequest::Status{}); }, ControlError::notResponding());
    // A socket file that nobody listens on any more.
    {
        // bind creates the socket file, and closing the descriptor at the end of this block does
        // not remove it. The second exchange thus finds a path that exists but refuses
        // connections.
        UniqueFd bound(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        ASSERT_EQ(::bind(bound.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    test::expectError([&] { exchange(ControlRequest::Status{}); }, ControlError::notResponding());
    EXPECT_EQ(ControlError::notResponding().summary(), "daemon not responding");
    // Both failed exchanges must have closed the sockets they created.
    EXPECT_EQ(openSockets(), before);
}

TEST_F(ControlChannelTest, HandshakeFailures) {
    // A hello without a version is treated as version 0. The bare status reply fails while it is
    // being decoded, before its kind can be compared with hello, so its error names the missing
    // key; the error reply decodes properly and is refused for its kind.
    const ScriptCase cases[] = {
        {"older daemon", DaemonScript().handshake(4), ControlError::protocolMismatch(4)},
        {"hello without version", DaemonScript().reply(R"({"kind":"hello"})"), ControlError::protocolMismatch(0)},
        {"status instead of hello", DaemonScript().reply(R"({"kind":"status"})"),
         ControlError::malformedResponse(R"(key "peer_id" is missing)")},
        {"error instead of hello", DaemonScript().reply(R"({"kind":"error","message":"x"})"),
         ControlError::malformedResponse(R"(the answer to hello is of kind "error")")},
        {"hangs up", DaemonScript().readLine(), ControlError::connectionClosed()},
    };
    const auto before = openSockets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each row gets a new daemon at the same path.
        StandInDaemon daemon(socketPath(), c.script);
        test::expectError([&] { exchange(ControlRequest::Status{}); }, c.expected);
        // Connecting a channel includes the handshake, so the same failure surfaces here and no
        // channel is handed out.
        test::expectError([&] { ControlChannel::connect(socketPath().string(), 1.0, 1.0); }, c.expected);
        // The request is never sent when the handshake fails.
        EXPECT_EQ(daemon.requests().size(), 2u);
    }
    EXPECT_EQ(ControlError::protocolMismatch(4).summary(), "protocol mismatch (daemon v4)");
    EXPECT_EQ(openSockets(), before);
}

TEST_F(ControlChannelTest, ExchangeFailures) {
    // Any line that ends too early, too late or not at all has its own error: a hang-up inside a
    // line is a closed connection, silence is a time-out, and 300,000 bytes without a newline pass
    // the limit of 262,144.
    const ScriptCase cases[] = {
        {"daemon error reply", DaemonScript().handshake().reply(R"({"kind":"error","message":"no such peer","code":4})"),
         ControlError::daemon("no such peer", 4)},
        {"closed mid-line", DaemonScript().handshake().readLine().write(R"({"kind":"ok")"),
         ControlError::connectionClosed()},
        {"never answers", DaemonScript().handshake().readLine().silence(), ControlError::timedOut()},
        {"missing required key", DaemonScript().handshake().reply(R"({"kind":"members","members":[]})"),
         ControlError::malformedResponse(R"(key "mesh_id" is missing)")},
        {"oversized line", DaemonScript().handshake().readLine().write(std::string(300'000, 'x')),
         ControlError::transport("response exceeds 262144 bytes")},
    };
    const auto before = openSockets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInDaemon daemon(socketPath(), c.script);
        // Only the silent daemon should use up the 0.3 seconds; the other rows fail as soon as
        // their bytes or the hang-up arrive.
        test::expectError([&] { exchange(ControlRequest::Status{}, 0.3); }, c.expected);
    }
    // The summary is the daemon's message alone, without the code.
    EXPECT_EQ(ControlError::daemon("no such peer", 4).summary(), "no such peer");
    {
        // Broken JSON and well-formed JSON with a wrong type leave exchange as the json exceptions
        // they are, not wrapped in a ControlError.
        StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply("not json"));
        EXPECT_THROW(exchange(ControlRequest::Status{}), json::ParseError);
    }
    {
        StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(R"({"kind":"ok","message":3})"));
        EXPECT_THROW(exchange(ControlRequest::Status{}), json::DecodeError);
    }
    EXPECT_EQ(openSockets(), before);
}

TEST_F(ControlChannelTest, LinesJoinedAndSplitAcrossWrites) {
    // The first line arrives in two pieces. The second piece also carries the whole second line
    // and the start of a third, so the reader has to join across reads and keep what is left over.
    // The raw carriage return checks that only a newline ends a line.
    StandInDaemon daemon(socketPath(), DaemonScript()
                                           .handshake()
                                           .readLine()
                                           .write(R"({"kind":"o)")
                                           .pause(30ms)
                                           .write("k\",\"message\":\"a\r\"}\n{\"kind\":\"ok\"}\nthird\xFF")
                                           .pause(30ms)
                                           .write("\n")
                                           .silence());
    UniqueFd descriptor;
    LineReader reader = connectAndHandshake(descriptor);
    EXPECT_EQ(reader.readLine(), "{\"kind\":\"ok\",\"message\":\"a\r\"}");
    // The second line is already buffered: it comes back with the socket shut.
    ::shutdown(descriptor.get(), SHUT_RD);
    EXPECT_EQ(reader.readLine(), R"({"kind":"ok"})");
    // The third line had no newline when the receiving side was shut, so its bytes are not
    // returned as a line.
    test::expectError([&] { reader.readLine(); }, ControlError::connectionClosed());
}

TEST_F(ControlChannelTest, IllFormedUtf8IsReplaced) {
    // Expects one replacement character (EF BF BD) for each broken sequence, not for each byte: FF
    // gives one, C3 cut short by the z gives one, and the pair E2 82 cut short by the newline
    // gives one together. The z itself survives.
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().readLine().write("a\xFF\xC3z\xE2\x82\n"));
    UniqueFd descriptor;
    LineReader reader = connectAndHandshake(descriptor);
    EXPECT_EQ(reader.readLine(), "a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST_F(ControlChannelTest, LifetimeByteLimit) {
    // The hello reply counts too: fill the rest of 256 KiB with short lines.
    const std::string hello = DaemonScript::helloLine(5) + "\n";
    // For example, a hello line of 40 bytes would leave 262,104: the loop adds 262 lines of 1,000
    // bytes, and the last line is 103 times y plus a newline, which brings the total to exactly
    // 262,144.
    const std::size_t rest = 262'144 - hello.size();
    const std::string line = std::string(999, 'x') + "\n";
    std::string filler;
    while (filler.size() + line.size() <= rest) {
        filler += line;
    }
    filler += std::string(rest - filler.size() - 1, 'y') + "\n";
    ASSERT_EQ(hello.size() + filler.size(), 262'144u);

    // The z is sent after a pause, so that it is not part of the bytes that fill the limit.
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().readLine().write(filler).pause(50ms).write("z").silence());
    UniqueFd descriptor;
    LineReader reader = connectAndHandshake(descriptor);
    std::size_t lines = 0;
    // Reaching the total is not enough to stop, since complete lines may still be waiting in the
    // buffer; they must all be delivered even though the limit has been reached.
    while (reader.totalRead < 262'144 || !reader.buffer.empty()) {
        reader.readLine();
        ++lines;
    }
    EXPECT_GT(lines, 200u);
    EXPECT_EQ(reader.totalRead, 262'144);
    // Exactly 262,144 bytes were accepted. The next read must fail because of the limit, not wait
    // on the silent daemon.
    test::expectError([&] { reader.readLine(); }, ControlError::transport("response exceeds 262144 bytes"));
}

TEST_F(ControlChannelTest, ChannelCarriesAConversation) {
    // The two invite steps go out in one write, so the channel must split them and give one to
    // each readResponse. The last reply waits for the client's next request, which is the decision
    // sent below.
    StandInDaemon daemon(socketPath(),
                         DaemonScript()
                             .handshake()
                             .reply(R"({"kind":"invite_ready","uri":"zendrova://i","expires_secs":60})")
                             .write(R"({"kind":"invite","step":"scanned"})"
                                    "\n"
                                    R"({"kind":"invite","step":"approval_requested","peer_id":"p"})"
                                    "\n")
                             .reply(R"({"kind":"invite","step":"ended","reason":"revoked"})")
                             .silence());
    auto channel = ControlChannel::connect(socketPath().string(), 2.0, 2.0);
    channel->send(ControlRequest::Invite{60, true});
    using R = ControlResponse;
    EXPECT_EQ(channel->readResponse(), (R{R::InviteReady{"zendrova://i", 60}}));
    EXPECT_EQ(channel->readResponse(), (R{R::Invite{{InviteProgress::Scanned{}}}}));
    // The message carries only peer_id; the field missing from it decodes as an empty string.
    EXPECT_EQ(channel->readResponse(), (R{R::Invite{{InviteProgress::ApprovalRequested{"p", ""}}}}));
    channel->send(ControlRequest::InviteDecision{true});
    EXPECT_EQ(channel->readResponse(), (R{R::Invite{{InviteProgress::Ended{InviteEnd::revoked}}}}));
    channel->close();
    ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
    // The expected lines have their keys in alphabetical order, whatever the order of the
    // request's fields: ttl_secs comes last although 60 is the first value given.
    EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"method":"hello"})",
                                                           R"({"method":"invite","require_approval":true,"ttl_secs":60})",
                                                           R"({"approve":true,"method":"invite_decision"})"}));
}

TEST_F(ControlChannelTest, ShutdownWakesBlockedReader) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().silence());
    // With an idle time-out of 30 seconds, a reader that wakes within 5 can only have been woken
    // by the shutdown.
    auto channel = ControlChannel::connect(socketPath().string(), 30.0, 2.0);
    // Written by the reader thread and looked at only after join, so it needs no lock.
    std::optional<ControlError> readerError;
    std::thread reader([&] {
        try {
            channel->readResponse();
        } catch (const ControlError& error) {
            readerError = error;
        }
    });
    // Gives the reader time to block in its read before the shutdown.
    std::this_thread::sleep_for(100ms);
    const auto started = std::chrono::steady_clock::now();
    channel->requestShutdown();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(readerError, ControlError::connectionClosed());
    // Writes fail after a shutdown, but the channel is still open until close.
    EXPECT_THROW(channel->send(ControlRequest::Status{}), ControlError);
    channel->close();
}

// close from another thread wakes a blocked reader at once (not at its idle time-out), and no
// read after close touches the closed number, even once a new socket has taken it.
TEST_F(ControlChannelTest, CloseWakesBlockedReaderAndLeavesAReusedNumberAlone) {
    // Kept in an optional so that the last callback below can destroy the daemon while the test
    // goes on.
    std::optional<StandInDaemon> daemon(std::in_place, socketPath(),
                                        DaemonScript().handshake().silence());
    auto channel = ControlChannel::connect(socketPath().string(), 30.0, 2.0);
    const auto outcome = test::closeWhileReading<ControlError>(
        [&] { channel->readResponse(); }, [&] { channel->close(); }, [&] { daemon.reset(); });
    ASSERT_TRUE(outcome.wokeByClose);
    EXPECT_EQ(outcome.thrown, ControlError::connectionClosed());

    // Must be created after the close, when the number is free to be taken. It holds a complete,
    // valid reply, so a stale read would succeed and be noticed.
    const test::ReusedNumber number(okLine + "\n");
    test::expectError([&] { channel->readResponse(); }, ControlError::connectionClosed());
    char first = 0;
    // MSG_DONTWAIT makes this return -1 instead of blocking if the line had been consumed.
    EXPECT_EQ(::recv(number.reused.get(), &first, 1, MSG_DONTWAIT), 1);  // the line was left where it was
}

TEST_F(ControlChannelTest, IdleTimeoutEndsRead) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().silence());
    // The first number is the idle time-out and the one that ends this read.
    auto channel = ControlChannel::connect(socketPath().string(), 0.2, 2.0);
    test::expectError([&] { channel->readResponse(); }, ControlError::timedOut());
}

TEST_F(ControlChannelTest, CloseIsFinalAndHappensOnce) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().silence());
    auto channel = ControlChannel::connect(socketPath().string(), 2.0, 2.0);
    channel->close();
    ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
    // A descriptor opened now may reuse the channel's number; later calls must not touch it.
    const UniqueFd other(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    channel->close();
    channel->requestShutdown();
    test::expectError([&] { channel->send(ControlRequest::Status{}); }, ControlError::connectionClosed());
    EXPECT_NE(::fcntl(other.get(), F_GETFD), -1);
    // Destroying a closed channel must not close again. If it did, it could hit the new
    // descriptor, and F_GETFD would then return -1.
    channel.reset();
    EXPECT_NE(::fcntl(other.get(), F_GETFD), -1);
}

TEST_F(ControlChannelTest, DestroyingAnOpenChannelClosesIt) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().silence());
    // Taken while the daemon is already listening, so its listening socket is in both sets and
    // only the connection makes a difference.
    const auto before = openSockets();
    {
        auto channel = ControlChannel::connect(socketPath().string(), 2.0, 2.0);
        EXPECT_EQ(openSockets().size(), before.size() + 2);  // both ends live in this process
    }
    // The daemon drops its end on its own schedule; comparing without this wait could still find
    // that socket open.
    ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
    EXPECT_EQ(openSockets(), before);
}

TEST(ControlSocketTimeout, RefusesUnusableTimeouts) {
    // The value 1e19 is finite but larger than a signed 64-bit count can hold, about 9.2e18. The
    // path does not exist, so a time-out that was let through would end in a different exception.
    for (const double timeout : {-1.0, std::numeric_limits<double>::infinity(), std::nan(""), 1e19}) {
        EXPECT_THROW(ControlSocket::connect("/nonexistent/control.sock", timeout), std::invalid_argument) << timeout;
    }
}

}  // namespace
}  // namespace zendrova
